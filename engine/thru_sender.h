// Carries the MIDI thru's messages from the MIDI library's realtime thread to
// a thread of our own, which is free to wait for the output port.
//
// Under JACK the thru callback runs inside the server's processing cycle. If
// it waited there for the output port (held by the window's thread while it
// sends, or full until the next cycle drains it), or for the memory
// allocator, the whole cycle would run late and the server would drop data
// for every client. The callback only copies the message into a ring of
// bytes made once, under a lock that is never held for more than a copy; the
// sender thread forwards it.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class ThruSender {
public:
  using Message = std::vector<unsigned char>;
  /// Forwards one message; runs on the sender thread, in arrival order.
  using Forward = std::function<void(const Message&)>;

  /// Bytes the queue holds (each message takes its length and 4 more): far
  /// more than a MIDI cable carries in a minute.
  static constexpr std::size_t CAPACITY = 256 * 1024;

  explicit ThruSender(Forward forward);
  /// Forwards what is still queued, then ends the thread.
  ~ThruSender();
  ThruSender(const ThruSender&) = delete;
  ThruSender& operator=(const ThruSender&) = delete;

  /// From now on Push queues messages.
  void Accept();
  /// Queues a copy of `message` if accepting; never waits for the output and
  /// never allocates. A message that does not fit is dropped and counted.
  void Push(const Message& message);
  /// Stops accepting, then waits up to `limit` until everything queued has
  /// been forwarded. Answers how many queued messages were left unsent and
  /// dropped (not counting one the thread may be forwarding at that moment),
  /// together with those that found the queue full.
  std::size_t Stop(std::chrono::milliseconds limit);
  /// Messages dropped because the queue was full since the last call.
  std::size_t TakeOverflowed() { return Overflowed.exchange(0); }

private:
  void Run();
  void Write(const unsigned char* data, std::size_t size);
  void Read(unsigned char* data, std::size_t size);

  Forward ForwardMessage;
  std::mutex Lock;
  std::condition_variable Queued;
  std::condition_variable Idle;
  // CAPACITY bytes, made once and left unwritten until messages fill them.
  std::unique_ptr<unsigned char[]> Ring;
  std::size_t Head = 0;  // next byte to read
  std::size_t Used = 0;  // bytes queued
  std::size_t Count = 0; // messages queued
  std::atomic<std::size_t> Overflowed{0};
  bool Accepting = false;
  bool Busy = false; // the thread is forwarding a message taken off the ring
  bool Quit = false;
  std::thread Worker;
};
