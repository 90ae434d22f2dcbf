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
  std::deque<Message> batch;
  std::unique_lock<std::mutex> lock(Lock);
  for (;;) {
    Queued.wait(lock, [this] { return Quit || !Waiting.empty(); });
    if (Waiting.empty()) {
      return; // Quit, and nothing left to forward
    }
    // Take everything queued at once, so that the realtime side pushes
    // into an empty queue and never waits behind a slow forward.
    batch.swap(Waiting);
    Busy = true;
    lock.unlock();
    for (const Message& message : batch) {
      ForwardMessage(message);
    }
    batch.clear();
    lock.lock();
    Busy = false;
    if (Waiting.empty()) {
      Idle.notify_all();
    }
  }
}
