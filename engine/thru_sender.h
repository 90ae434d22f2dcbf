// Carries the MIDI thru's messages from the MIDI library's realtime thread to
// a thread of our own, which is free to wait for the output port.
//
// Under JACK the thru callback runs inside the server's processing cycle. If
// it waited there for the output port (held by the window's thread while it
// sends, or full until the next cycle drains it), the whole cycle would run
// late and the server would drop data for every client. The callback only
// queues the message; the sender thread forwards it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class ThruSender {
public:
  using Message = std::vector<unsigned char>;
  /// Forwards one message; runs on the sender thread, in arrival order.
  using Forward = std::function<void(const Message&)>;

  explicit ThruSender(Forward forward);
  /// Forwards what is still queued, then ends the thread.
  ~ThruSender();
  ThruSender(const ThruSender&) = delete;
  ThruSender& operator=(const ThruSender&) = delete;

  /// From now on Push queues messages.
  void Accept();
  /// Queues a copy of `message` if accepting; never waits for the output.
  void Push(const Message& message);
  /// Stops accepting, then waits up to `limit` until everything queued has
  /// been forwarded. Answers how many queued messages were left unsent and
  /// dropped (not counting one the thread may be forwarding at that moment).
  std::size_t Stop(std::chrono::milliseconds limit);

private:
  void Run();

  Forward ForwardMessage;
  std::mutex Lock;
  std::condition_variable Queued;
  std::condition_variable Idle;
  std::deque<Message> Waiting;
  bool Accepting = false;
  bool Busy = false; // the thread is forwarding a message taken off Waiting
  bool Quit = false;
  std::thread Worker;
};
