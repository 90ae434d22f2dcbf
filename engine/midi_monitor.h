// What went over the wire, for the monitor: every message the engine sends
// or forwards, every message the thru receives, and the engine's errors and
// warnings, with the time each happened.
//
// The send path must not slow down for it: while the monitor is closed a
// message costs one atomic load; while it is open, a copy of its first bytes
// into a ring made once, under a lock held for nothing longer. A full ring
// drops and counts. The front end takes what was kept on a timer of its own.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <type_traits>
#include <vector>

#include "engine_report.h"

/// Where a monitored message went, or what kind of report it is.
enum MonitorDirection {
  MONITOR_OUT,          ///< sent by the engine (panel, hotkey, text, macro, panic)
  MONITOR_IN,           ///< received on the input port
  MONITOR_THRU,         ///< forwarded by the thru to the output
  MONITOR_FROM_SAMPLER, ///< received on the port from the sampler
  MONITOR_ERROR,        ///< an error of the engine
  MONITOR_WARNING,      ///< a warning of the engine
};

/// One line of the monitor.
struct MonitorEvent {
  std::chrono::steady_clock::time_point Time;
  MonitorDirection Direction = MONITOR_OUT;
  /// The message's first bytes (at most MidiMonitor::BYTES_KEPT).
  std::vector<unsigned char> Bytes;
  /// The message's whole size.
  std::size_t Size = 0;
  /// An error's or warning's text.
  std::string Text;
};

class MidiMonitor {
public:
  /// Events kept until the front end takes them.
  static constexpr std::size_t CAPACITY = 8192;
  /// Bytes kept of a message: enough to name any message and show the start
  /// of a system-exclusive dump.
  static constexpr std::size_t BYTES_KEPT = 64;

  /// From now on messages are kept (and nothing kept before is).
  void Start();
  /// From now on nothing is kept.
  void Stop();
  bool Running() const { return On.load(std::memory_order_relaxed); }

  /// Keeps a message while running. Never allocates.
  void Note(MonitorDirection direction, const std::vector<unsigned char>& message);
  /// Keeps a message that was seen at `time`, of which `kept` bytes are at
  /// hand (at most BYTES_KEPT are kept) out of `size`.
  void Note(MonitorDirection direction, const unsigned char* bytes, std::size_t kept,
            std::size_t size, std::chrono::steady_clock::time_point time);
  /// Counts `count` messages that could not be kept elsewhere as dropped.
  void Lost(std::size_t count);
  /// Keeps an error or a warning while running.
  void Note(const EngineReport& report);
  /// Appends what was kept, oldest first, to `events`; answers how many
  /// events were dropped because the ring was full since the last call. For
  /// one thread only.
  std::size_t Take(std::vector<MonitorEvent>& events);

private:
  // A plain value throughout, so that the ring's slots need no construction
  // (the time as the clock's count since its epoch).
  struct Slot {
    std::chrono::steady_clock::duration Time;
    MonitorDirection Direction;
    uint32_t Size;
    uint8_t Kept;
    std::array<unsigned char, BYTES_KEPT> Bytes;
  };
  static_assert(std::is_trivially_default_constructible_v<Slot>, "slots need no construction");

  // The next free slot with its time and direction set, counted; null when
  // the ring is full (and the loss counted).
  Slot* ClaimLocked(std::chrono::steady_clock::time_point now, MonitorDirection direction);

  std::atomic<bool> On{false};
  std::mutex Lock;
  // Made once and left unwritten until messages claim its slots: a program
  // that never opens the monitor never brings its 700 KB into memory.
  std::unique_ptr<Slot[]> Ring{new Slot[CAPACITY]};
  std::size_t Head = 0;
  std::size_t Count = 0;
  std::size_t Dropped = 0;
  // The texts of the reports in the ring, in order.
  std::deque<std::string> Texts;
  // Take's copy of the ring, made once (one thread takes).
  std::vector<Slot> Taken = [] {
    std::vector<Slot> slots;
    slots.reserve(CAPACITY);
    return slots;
  }();
};
