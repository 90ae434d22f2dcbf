#include "thru_sender.h"

#include <utility>

ThruSender::ThruSender(Forward forward)
    : ForwardMessage(std::move(forward)), Worker([this] { Run(); }) {}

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

void ThruSender::Push(const Message& message) {
  {
    std::lock_guard<std::mutex> lock(Lock);
    if (!Accepting) {
      return;
    }
    Waiting.push_back(message);
  }
  Queued.notify_one();
}

std::size_t ThruSender::Stop(std::chrono::milliseconds limit) {
  std::unique_lock<std::mutex> lock(Lock);
  Accepting = false;
  Idle.wait_for(lock, limit, [this] { return Waiting.empty() && !Busy; });
  std::size_t dropped = Waiting.size();
  Waiting.clear();
  return dropped;
}

void ThruSender::Run() {
  std::unique_lock<std::mutex> lock(Lock);
  for (;;) {
    Queued.wait(lock, [this] { return Quit || !Waiting.empty(); });
    if (Waiting.empty()) {
      return; // Quit, and nothing left to forward
    }
    // One message at a time, so that the lock is held only for the pop and
    // the realtime side never waits behind a slow forward.
    Message message = std::move(Waiting.front());
    Waiting.pop_front();
    Busy = true;
    lock.unlock();
    ForwardMessage(message);
    lock.lock();
    Busy = false;
    if (Waiting.empty()) {
      Idle.notify_all();
    }
  }
}
