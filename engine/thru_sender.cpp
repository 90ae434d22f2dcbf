#include "thru_sender.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>

namespace {

// Each message is queued as its length, then its bytes.
using Length = std::uint32_t;

} // namespace

ThruSender::ThruSender(Forward forward)
    : ForwardMessage(std::move(forward)), Ring(new unsigned char[CAPACITY]),
      Worker([this] { Run(); }) {}

ThruSender::~ThruSender() {
  {
    std::lock_guard<std::mutex> lock(Lock);
    Accepting = false;
    Quit = true;
  }
  Queued.notify_all();
  Worker.join();
}

void ThruSender::Accept() {
  std::lock_guard<std::mutex> lock(Lock);
  Accepting = true;
}

void ThruSender::Write(const unsigned char* data, std::size_t size) {
  std::size_t at = (Head + Used) % CAPACITY;
  const std::size_t first = std::min(size, CAPACITY - at);
  std::memcpy(Ring.get() + at, data, first);
  std::memcpy(Ring.get(), data + first, size - first);
  Used += size;
}

void ThruSender::Read(unsigned char* data, std::size_t size) {
  const std::size_t first = std::min(size, CAPACITY - Head);
  std::memcpy(data, Ring.get() + Head, first);
  std::memcpy(data + first, Ring.get(), size - first);
  Head = (Head + size) % CAPACITY;
  Used -= size;
}

void ThruSender::Push(const Message& message) {
  {
    std::lock_guard<std::mutex> lock(Lock);
    if (!Accepting) {
      return;
    }
    const Length length = static_cast<Length>(message.size());
    if (message.size() > CAPACITY || CAPACITY - Used < sizeof length + message.size()) {
      Overflowed.fetch_add(1);
      return;
    }
    Write(reinterpret_cast<const unsigned char*>(&length), sizeof length);
    Write(message.data(), message.size());
    ++Count;
  }
  Queued.notify_one();
}

std::size_t ThruSender::Stop(std::chrono::milliseconds limit) {
  std::unique_lock<std::mutex> lock(Lock);
  Accepting = false;
  Idle.wait_for(lock, limit, [this] { return Count == 0 && !Busy; });
  const std::size_t dropped = Count + Overflowed.exchange(0);
  Head = Used = Count = 0;
  return dropped;
}

void ThruSender::Run() {
  Message message; // reused: this thread may allocate, the realtime one not
  std::unique_lock<std::mutex> lock(Lock);
  for (;;) {
    Queued.wait(lock, [this] { return Quit || Count > 0; });
    if (Count == 0) {
      return; // Quit, and nothing left to forward
    }
    // One message at a time, so that the lock is held only for the copy and
    // the realtime side never waits behind a slow forward.
    Length length = 0;
    Read(reinterpret_cast<unsigned char*>(&length), sizeof length);
    message.resize(length);
    Read(message.data(), length);
    --Count;
    Busy = true;
    lock.unlock();
    ForwardMessage(message);
    lock.lock();
    Busy = false;
    if (Count == 0) {
      Idle.notify_all();
    }
  }
}
