// What the sampler sends back on the port from it, as whole messages for the
// engine's thread: a system-exclusive message that arrives in pieces (a
// bridge from a cable hands them on as they come) is joined first, and a
// realtime byte in the middle of it stays a message of its own.
//
// A link's own thread (or the engine's, for JACK's cycle ring) hands every
// event in; the engine takes the messages out, waiting a bounded time. Only
// the newest messages are kept when nobody takes them.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <vector>

class HeardMessages {
public:
  using Message = std::vector<unsigned char>;

  /// Messages kept until they are taken: far more than a dump's handshake
  /// leaves waiting.
  static constexpr std::size_t CAPACITY = 4096;

  /// Takes in one event as the MIDI system delivered it.
  void Event(const unsigned char* bytes, std::size_t size);
  /// Moves the oldest whole message into `message`, waiting until `deadline`
  /// for one; false when none came.
  bool Take(Message& message, std::chrono::steady_clock::time_point deadline);
  /// Forgets every message and an unfinished one.
  void Clear();
  /// The messages dropped since the last call (or Clear) because nobody
  /// took them in time.
  std::size_t TakeLost();

private:
  void KeepLocked(Message message);

  std::mutex Lock;
  std::condition_variable Arrived;
  std::deque<Message> Whole;
  Message Open; // a system-exclusive message still coming in pieces
  bool Opened = false;
  std::size_t Lost = 0;
};
