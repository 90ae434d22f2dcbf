// The part of the JACK link that runs inside JACK's process cycle.
//
// JACK calls Process once a cycle on its realtime thread, and a cycle that
// runs late makes every client of the server drop data. So nothing here
// takes a lock, allocates, makes a system call or waits. Other threads reach
// the cycle only through atomics and two lock-free rings of one writer and
// one reader each, made (and brought into memory) before the client runs:
//  - the outbox: whole messages from the engine's sending thread, and
//    requests to switch off the notes the thru left sounding, taken whole or
//    not at all and numbered, so that the sender knows when each went out;
//  - the log: what the cycle read and wrote, for the monitor, read by the
//    link's service thread;
//  - the inbox: the events that came from the sampler, read by the engine's
//    thread while it waits for an answer.
//
// One cycle: the thru's messages first, each at the frame it arrived (active
// sensing dropped, nothing changed), then what the outbox holds, after the
// last of them. While a system-exclusive message that the thru forwards in
// pieces is open, the outbox waits, so that nothing lands inside it.
#pragma once

#include <jack/jack.h>
#include <jack/midiport.h>
#include <jack/ringbuffer.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "held_notes.h"
#include "midi_link.h"

class MidiMonitor;

class JackCycle {
public:
  /// How an event belongs to a system-exclusive message sent in pieces.
  enum Piece : uint8_t { PIECE_WHOLE, PIECE_FIRST, PIECE_MIDDLE, PIECE_LAST };

  /// One record of the log; KEPT bytes of the event at most follow it.
  struct Seen {
    uint64_t Usecs;    ///< when, on JACK's clock (the system's monotonic clock)
    uint32_t Size;     ///< the event's whole size
    uint16_t Kept;     ///< bytes of it that follow the record
    uint8_t Direction; ///< a MonitorDirection
    uint8_t Part;      ///< a Piece
  };
  static constexpr std::size_t KEPT = 64;

  /// `monitor` says whether anyone looks at the log.
  explicit JackCycle(const MidiMonitor& monitor);
  /// From now on the cycle logs nothing and never looks at the monitor
  /// again (which may then go); returns once a cycle under way has ended,
  /// a second at most.
  void Detach();
  ~JackCycle();
  JackCycle(const JackCycle&) = delete;
  JackCycle& operator=(const JackCycle&) = delete;

  /// The process callback's work for one cycle of `frames` frames.
  void Process(jack_client_t* client, jack_nframes_t frames);

  // The ports, registered by the link before it uses them and kept for the
  // client's life; null until then.
  std::atomic<jack_port_t*> Out{nullptr};
  std::atomic<jack_port_t*> In{nullptr};
  std::atomic<jack_port_t*> FromSampler{nullptr};
  /// The output leads to the chosen port: the cycle may write to it.
  /// Otherwise the thru's messages are dropped and counted, and the
  /// outbox's messages refused.
  std::atomic<bool> OutputLive{false};
  /// An InputUse.
  std::atomic<int> Input{INPUT_OFF};

  /// Queues a whole message; answers its number, or 0 when the outbox has
  /// no room for it now. For one thread at a time.
  uint64_t Post(const unsigned char* bytes, std::size_t size);
  /// Queues a request to switch off the thru's sounding notes (on the
  /// output while it is live; forgotten in any case); answers its number.
  uint64_t PostRelease();
  /// The number of the last outbox entry the cycle took.
  uint64_t Taken() const { return TakenNumber.load(std::memory_order_acquire); }
  /// The cycle (counted as Cycles counts, from 0) that took the last entry,
  /// when it began (on JACK's clock) and how long it was, in microseconds.
  uint64_t TakenCycle() const { return TakenInCycle.load(std::memory_order_acquire); }
  uint64_t TakenUsecs() const { return TakenAtUsecs.load(std::memory_order_acquire); }
  uint64_t PeriodUsecs() const { return CyclePeriodUsecs.load(std::memory_order_relaxed); }
  /// Gives up the entries up to number `last` that the cycle has not taken
  /// yet: it refuses them when it comes to them, also while the thru holds
  /// the outbox back.
  void Cancel(uint64_t last) { CancelledNumber.store(last, std::memory_order_release); }
  /// The number of the last message the cycle refused (the output was not
  /// live); 0 while none was.
  uint64_t LastRefused() const { return RefusedNumber.load(std::memory_order_acquire); }
  /// The largest message the outbox takes.
  std::size_t OutboxLimit() const;
  /// Cycles run so far.
  uint64_t Cycles() const { return CycleCount.load(std::memory_order_acquire); }
  /// The largest message one cycle carries (0 until the first cycle ran).
  std::size_t MaxMessage() const { return MaxEvent.load(std::memory_order_relaxed); }
  /// Thru messages dropped so far because the output was not live.
  uint64_t ThruLost() const { return ThruDropped.load(std::memory_order_relaxed); }
  /// Note-offs the cycle wrote so far to release the thru's notes.
  uint64_t Released() const { return ReleasedCount.load(std::memory_order_acquire); }
  /// Log records dropped so far because the log was full.
  uint64_t LogLost() const { return LogDropped.load(std::memory_order_relaxed); }
  /// Events from the sampler dropped so far because the inbox was full.
  uint64_t HeardLost() const { return HeardDropped.load(std::memory_order_relaxed); }

  /// Takes the next event from the sampler into `event`; false when there is
  /// none. For one thread at a time.
  bool TakeHeard(std::vector<unsigned char>& event);

  /// Takes the next log record and its bytes (KEPT at most); false when
  /// there is none. For one thread at a time.
  bool TakeSeen(Seen& record, unsigned char* bytes);

private:
  struct Entry;
  // How `event` belongs to a system-exclusive message, given whether one
  // is `open` on its port (which it then updates).
  static uint8_t PieceOf(const jack_midi_event_t& event, bool& open);
  void ForwardThru(void* out, void* in, bool live, jack_nframes_t& at);
  void Hear(void* in);
  void SendOutbox(void* out, bool live, jack_nframes_t at);
  bool ReleaseNotes(void* out, bool live, jack_nframes_t at);
  bool Logging() const;
  void Log(uint8_t direction, const unsigned char* bytes, std::size_t size, jack_nframes_t at,
           uint8_t part);

  std::atomic<const MidiMonitor*> Monitor;
  // Cycles under way (0 or 1): Detach waits for the one that may still
  // hold the monitor it had looked up.
  std::atomic<int> Inside{0};
  jack_ringbuffer_t* Outbox;
  jack_ringbuffer_t* Seen_;
  jack_ringbuffer_t* Inbox;
  // Written by the posting thread only.
  uint64_t PostedNumber = 0;
  std::atomic<uint64_t> TakenNumber{0};
  std::atomic<uint64_t> RefusedNumber{0};
  std::atomic<uint64_t> TakenInCycle{0};
  std::atomic<uint64_t> TakenAtUsecs{0};
  std::atomic<uint64_t> CyclePeriodUsecs{0};
  std::atomic<uint64_t> CancelledNumber{0};
  std::atomic<uint64_t> CycleCount{0};
  std::atomic<std::size_t> MaxEvent{0};
  std::atomic<uint64_t> ThruDropped{0};
  std::atomic<uint64_t> LogDropped{0};
  std::atomic<uint64_t> ReleasedCount{0};
  std::atomic<uint64_t> HeardDropped{0};

  // The cycle's own state: touched by Process only.
  // This cycle's clock: its first frame's time and the microseconds a frame
  // takes (times 2^16).
  uint64_t CycleUsecs = 0;
  uint64_t UsecsPerFrame16 = 0;
  // A system-exclusive message the thru forwards in pieces has begun and
  // not ended; when its last piece came (microseconds, as CycleUsecs).
  bool SysexOpen = false;
  uint64_t SysexLastPiece = 0;
  // The same for the port from the sampler, for the log's pieces.
  bool HeardSysexOpen = false;
  // Notes the thru switched on and not off, per channel, and how far the
  // release of them has come.
  HeldNotes Sounding;
  int ReleaseCursor = 0;
};
