// The tests' own JACK clients: a port that records what arrives and a port
// that plays messages, each one client on libjack.
//
// They are not RtMidi's: its JACK input checks "is there a callback" and
// then calls it without a lock, and unregisters its port while the process
// thread may be reading it, so a capture that closes while a message arrives
// can crash the test program. Here the process callback only copies bytes
// into and out of lock-free rings; a thread of the client's own joins the
// pieces and hands the messages on.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <jack/jack.h>
#include <jack/midiport.h>

namespace palomet_test::jack {

using Bytes = std::vector<unsigned char>;
using Clock = std::chrono::steady_clock;

/// A byte ring for one writer and one reader, neither of which ever waits.
/// Its positions are atomics of the tests' own, so ThreadSanitizer sees each
/// hand-over (it cannot see inside libjack's ring).
class ByteRing {
public:
  explicit ByteRing(std::size_t size) : Data(size) {}
  /// For the writer.
  std::size_t WriteSpace() const;
  void Write(const void* bytes, std::size_t size);
  /// For the reader.
  std::size_t ReadSpace() const;
  void Peek(void* bytes, std::size_t size) const;
  void Advance(std::size_t size);
  void Read(void* bytes, std::size_t size);

private:
  std::vector<unsigned char> Data;
  // Counted from the start, never wrapped: the bytes written and read.
  std::atomic<std::size_t> Written{0};
  std::atomic<std::size_t> Taken{0};
};

/// Copies `event` of an input port's buffer into `ring`.
void ReadPortEvent(ByteRing& ring, const jack_midi_event_t& event);

/// A client with one input port "in" that hands each whole message that
/// arrives to `arrived`, with the time its cycle read it (on a thread of its
/// own; a system-exclusive message joined from its pieces).
class Capture {
public:
  using Arrived = std::function<void(Bytes, Clock::time_point)>;
  Capture(const std::string& client, Arrived arrived);
  ~Capture();
  Capture(const Capture&) = delete;
  Capture& operator=(const Capture&) = delete;
  /// False when the client could not be made.
  bool Open() const { return Client != nullptr; }
  /// How the port goes: as a device that is unplugged (its bridge removes
  /// the port while it runs on), or as a program that quits in order
  /// (deactivated first: its connections end while the port is still
  /// listed, then the port goes).
  enum class Ending { UNPLUGGED, QUITS };
  /// Ends the client as `ending` says and hands on what its ring still
  /// holds; nothing arrives after.
  void Close(Ending ending = Ending::UNPLUGGED);

private:
  static int OnProcess(jack_nframes_t frames, void* self);
  void Drain();
  bool Take(Bytes& message);
  jack_client_t* Client = nullptr;
  jack_port_t* Port = nullptr;
  ByteRing Ring;
  Arrived Hand;
  Bytes Pending; // a system-exclusive message still open
  std::atomic<bool> Quit{false};
  std::atomic<bool> Overflowed{false};
  // The cycle leaves the port alone once it has seen Unplugging: only then
  // may the port be removed under a running client.
  std::atomic<bool> Unplugging{false};
  std::atomic<uint64_t> CyclesUnplugged{0};
  std::thread Reader;
};

/// A client with one output port "out" that plays the messages given to
/// Send, each whole, in the order given.
class Source {
public:
  explicit Source(const std::string& client);
  ~Source();
  Source(const Source&) = delete;
  Source& operator=(const Source&) = delete;
  bool Open() const { return Client != nullptr; }
  /// Queues `message` for the next cycle; false when it could not be queued
  /// within a few seconds (no cycles: the server has gone) or can never fit
  /// a cycle's buffer.
  bool Send(const Bytes& message);

private:
  static int OnProcess(jack_nframes_t frames, void* self);
  jack_client_t* Client = nullptr;
  jack_port_t* Port = nullptr;
  ByteRing Ring;
  Bytes Scratch;      // the cycle's copy of the message it writes
  std::mutex Senders; // the ring takes one writer
  std::atomic<bool> TooLarge{false};
};

} // namespace palomet_test::jack
