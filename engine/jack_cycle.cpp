#include "jack_cycle.h"

#include "midi_monitor.h"

#include <jack/midiport.h>

#include <algorithm>
#include <chrono>
#include <new>
#include <thread>
#include <vector>

namespace {

// Far more than the engine queues: it waits for each message to go out.
constexpr std::size_t OUTBOX_BYTES = 64 * 1024;
// What the monitor may fall behind by, taken every few milliseconds.
constexpr std::size_t LOG_BYTES = 128 * 1024;
// A sampler answers a handshake's message at a time, or sends a dump at the
// cable's pace; the engine takes it every millisecond while it waits.
constexpr std::size_t INBOX_BYTES = 64 * 1024;

// A system-exclusive message the thru forwards in pieces holds the outbox
// back while it is open. One whose next piece has not come within a second
// was abandoned (its sender went away in the middle of it).
constexpr uint64_t ABANDONED_SYSEX_USECS = 1000 * 1000;

jack_ringbuffer_t* MakeRing(std::size_t bytes) {
  jack_ringbuffer_t* ring = jack_ringbuffer_create(bytes);
  if (ring == nullptr) {
    throw std::bad_alloc();
  }
  // Brought into memory (and kept there where the system allows it) now,
  // so that the realtime thread never waits for a page.
  jack_ringbuffer_mlock(ring);
  const std::vector<char> zeros(jack_ringbuffer_write_space(ring));
  jack_ringbuffer_write(ring, zeros.data(), zeros.size());
  jack_ringbuffer_reset(ring);
  return ring;
}

} // namespace

struct JackCycle::Entry {
  enum Kinds : uint32_t { MESSAGE, RELEASE };
  uint64_t Number;
  uint32_t Size; // the message's bytes, which follow the entry
  uint32_t Kind;
};

JackCycle::JackCycle(const MidiMonitor& monitor)
    : Monitor(&monitor), Outbox(MakeRing(OUTBOX_BYTES)), Seen_(MakeRing(LOG_BYTES)),
      Inbox(MakeRing(INBOX_BYTES)) {}

JackCycle::~JackCycle() {
  jack_ringbuffer_free(Outbox);
  jack_ringbuffer_free(Seen_);
  jack_ringbuffer_free(Inbox);
}

void JackCycle::Detach() {
  // Both sides in sequential order: either the cycle finds no monitor, or
  // this finds the cycle inside and waits for it to leave.
  Monitor.store(nullptr);
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  while (Inside.load() != 0 && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

bool JackCycle::Logging() const {
  const MidiMonitor* monitor = Monitor.load();
  return monitor != nullptr && monitor->Running();
}

std::size_t JackCycle::OutboxLimit() const {
  return OUTBOX_BYTES - 1 - sizeof(Entry);
}

uint64_t JackCycle::Post(const unsigned char* bytes, std::size_t size) {
  if (size > OutboxLimit() || jack_ringbuffer_write_space(Outbox) < sizeof(Entry) + size) {
    return 0;
  }
  // The entry first: the cycle takes it only once its bytes are all there.
  const Entry entry{PostedNumber + 1, static_cast<uint32_t>(size), Entry::MESSAGE};
  jack_ringbuffer_write(Outbox, reinterpret_cast<const char*>(&entry), sizeof entry);
  jack_ringbuffer_write(Outbox, reinterpret_cast<const char*>(bytes), size);
  return ++PostedNumber;
}

uint64_t JackCycle::PostRelease() {
  if (jack_ringbuffer_write_space(Outbox) < sizeof(Entry)) {
    return 0;
  }
  const Entry entry{PostedNumber + 1, 0, Entry::RELEASE};
  jack_ringbuffer_write(Outbox, reinterpret_cast<const char*>(&entry), sizeof entry);
  return ++PostedNumber;
}

void JackCycle::Process(jack_client_t* client, jack_nframes_t frames) {
  Inside.fetch_add(1);
  jack_port_t* outPort = Out.load(std::memory_order_acquire);
  jack_port_t* inPort = In.load(std::memory_order_acquire);
  jack_port_t* heardPort = FromSampler.load(std::memory_order_acquire);
  void* out = outPort != nullptr ? jack_port_get_buffer(outPort, frames) : nullptr;
  if (out != nullptr) {
    jack_midi_clear_buffer(out);
    MaxEvent.store(jack_midi_max_event_size(out), std::memory_order_relaxed);
  }
  jack_nframes_t first;
  jack_time_t now, next;
  float period;
  if (jack_get_cycle_times(client, &first, &now, &next, &period) == 0 && frames > 0 && next > now) {
    CycleUsecs = now;
    UsecsPerFrame16 = ((next - now) << 16) / frames;
    CyclePeriodUsecs.store(next - now, std::memory_order_relaxed);
  } else {
    CycleUsecs = jack_get_time();
    UsecsPerFrame16 = 0;
  }

  const bool live = out != nullptr && OutputLive.load(std::memory_order_acquire);
  jack_nframes_t at = 0;
  if (inPort != nullptr) {
    ForwardThru(out, jack_port_get_buffer(inPort, frames), live, at);
  }
  if (SysexOpen && CycleUsecs - SysexLastPiece > ABANDONED_SYSEX_USECS) {
    SysexOpen = false;
  }
  SendOutbox(out, live, at);
  if (heardPort != nullptr) {
    Hear(jack_port_get_buffer(heardPort, frames));
  }
  CycleCount.fetch_add(1, std::memory_order_release);
  Inside.fetch_sub(1);
}

uint8_t JackCycle::PieceOf(const jack_midi_event_t& event, bool& open) {
  const unsigned char first = event.buffer[0];
  const bool ends = event.buffer[event.size - 1] == MIDI_SYSEX_END;
  if (first == MIDI_SYSEX_START) {
    open = !ends;
    return ends ? PIECE_WHOLE : PIECE_FIRST;
  }
  if (first < MIDI_FIRST_STATUS && open) {
    open = !ends;
    return ends ? PIECE_LAST : PIECE_MIDDLE;
  }
  if (first < MIDI_FIRST_REALTIME) {
    // Any status but a realtime one ends an unfinished message.
    open = false;
  }
  return PIECE_WHOLE;
}

void JackCycle::ForwardThru(void* out, void* in, bool live, jack_nframes_t& at) {
  const int mode = Input.load(std::memory_order_acquire);
  if (mode == INPUT_OFF) {
    return;
  }
  const bool logging = Logging();
  const uint32_t count = jack_midi_get_event_count(in);
  for (uint32_t i = 0; i < count; ++i) {
    jack_midi_event_t event;
    if (jack_midi_event_get(&event, in, i) != 0 || event.size == 0) {
      continue;
    }
    const unsigned char first = event.buffer[0];
    const uint8_t part = PieceOf(event, SysexOpen);
    if (part != PIECE_WHOLE) {
      SysexLastPiece = CycleUsecs;
    }
    const bool sensing = event.size == 1 && first == MIDI_ACTIVE_SENSING;
    if (logging && !(sensing && mode == INPUT_LISTEN)) {
      Log(MONITOR_IN, event.buffer, event.size, event.time, part);
    }
    if (mode != INPUT_FORWARD || sensing) {
      continue;
    }
    const jack_nframes_t time = std::max(event.time, at);
    if (!live || jack_midi_event_write(out, time, event.buffer, event.size) != 0) {
      ThruDropped.fetch_add(1, std::memory_order_relaxed);
      continue;
    }
    at = time;
    Sounding.Track(event.buffer, event.size);
    if (logging) {
      Log(MONITOR_THRU, event.buffer, event.size, time, part);
    }
  }
}

void JackCycle::Hear(void* in) {
  const bool logging = Logging();
  const uint32_t count = jack_midi_get_event_count(in);
  for (uint32_t i = 0; i < count; ++i) {
    jack_midi_event_t event;
    if (jack_midi_event_get(&event, in, i) != 0 || event.size == 0) {
      continue;
    }
    const uint8_t part = PieceOf(event, HeardSysexOpen);
    if (logging) {
      Log(MONITOR_FROM_SAMPLER, event.buffer, event.size, event.time, part);
    }
    const uint32_t size = static_cast<uint32_t>(event.size);
    if (jack_ringbuffer_write_space(Inbox) < sizeof size + size) {
      HeardDropped.fetch_add(1, std::memory_order_relaxed);
      continue;
    }
    jack_ringbuffer_write(Inbox, reinterpret_cast<const char*>(&size), sizeof size);
    jack_ringbuffer_write(Inbox, reinterpret_cast<const char*>(event.buffer), size);
  }
}

bool JackCycle::TakeHeard(std::vector<unsigned char>& event) {
  uint32_t size = 0;
  const std::size_t queued = jack_ringbuffer_read_space(Inbox);
  if (queued < sizeof size) {
    return false;
  }
  jack_ringbuffer_peek(Inbox, reinterpret_cast<char*>(&size), sizeof size);
  if (queued < sizeof size + size) {
    return false;
  }
  jack_ringbuffer_read_advance(Inbox, sizeof size);
  event.resize(size);
  jack_ringbuffer_read(Inbox, reinterpret_cast<char*>(event.data()), size);
  return true;
}

void JackCycle::SendOutbox(void* out, bool live, jack_nframes_t at) {
  // Nothing may land inside the thru's open message: only what was given up
  // is taken meanwhile.
  const bool held = live && SysexOpen && Input.load(std::memory_order_relaxed) == INPUT_FORWARD;
  // A message larger than an empty buffer holds could never go; it is
  // refused rather than left to block everything behind it.
  const std::size_t largest = MaxMessage();
  const bool logging = Logging();
  for (;;) {
    const std::size_t queued = jack_ringbuffer_read_space(Outbox);
    Entry entry;
    if (queued < sizeof entry) {
      return;
    }
    jack_ringbuffer_peek(Outbox, reinterpret_cast<char*>(&entry), sizeof entry);
    if (queued < sizeof entry + entry.Size) {
      return; // its bytes are still being written
    }
    const bool cancelled = entry.Number <= CancelledNumber.load(std::memory_order_acquire);
    if (held && !cancelled) {
      return;
    }
    if (cancelled) {
      jack_ringbuffer_read_advance(Outbox, sizeof entry + entry.Size);
      RefusedNumber.store(entry.Number, std::memory_order_release);
    } else if (entry.Kind == Entry::RELEASE) {
      if (!ReleaseNotes(out, live, at)) {
        return; // this cycle is full: the rest in the next one
      }
      jack_ringbuffer_read_advance(Outbox, sizeof entry);
    } else if (!live || entry.Size > largest) {
      jack_ringbuffer_read_advance(Outbox, sizeof entry + entry.Size);
      RefusedNumber.store(entry.Number, std::memory_order_release);
    } else {
      jack_midi_data_t* bytes = jack_midi_event_reserve(out, at, entry.Size);
      if (bytes == nullptr) {
        return; // this cycle is full
      }
      jack_ringbuffer_read_advance(Outbox, sizeof entry);
      jack_ringbuffer_read(Outbox, reinterpret_cast<char*>(bytes), entry.Size);
      if (logging) {
        Log(MONITOR_OUT, bytes, entry.Size, at, PIECE_WHOLE);
      }
    }
    TakenInCycle.store(CycleCount.load(std::memory_order_relaxed), std::memory_order_relaxed);
    TakenAtUsecs.store(CycleUsecs, std::memory_order_relaxed);
    TakenNumber.store(entry.Number, std::memory_order_release);
  }
}

bool JackCycle::ReleaseNotes(void* out, bool live, jack_nframes_t at) {
  const bool logging = Logging();
  for (; ReleaseCursor < MIDI_CHANNEL_COUNT * MIDI_NOTE_COUNT; ++ReleaseCursor) {
    const int channel = ReleaseCursor / MIDI_NOTE_COUNT;
    const int note = ReleaseCursor % MIDI_NOTE_COUNT;
    if (!Sounding.Held(channel, note)) {
      continue;
    }
    if (live) {
      jack_midi_data_t* off = jack_midi_event_reserve(out, at, 3);
      if (off == nullptr) {
        return false;
      }
      HeldNotes::NoteOff(channel, note, off);
      ReleasedCount.fetch_add(1, std::memory_order_release);
      if (logging) {
        Log(MONITOR_OUT, off, 3, at, PIECE_WHOLE);
      }
    }
    Sounding.Forget(channel, note);
  }
  ReleaseCursor = 0;
  return true;
}

void JackCycle::Log(uint8_t direction, const unsigned char* bytes, std::size_t size,
                    jack_nframes_t at, uint8_t part) {
  Seen record;
  record.Usecs = CycleUsecs + ((static_cast<uint64_t>(at) * UsecsPerFrame16) >> 16);
  record.Size = static_cast<uint32_t>(size);
  record.Kept = static_cast<uint16_t>(std::min(size, KEPT));
  record.Direction = direction;
  record.Part = part;
  if (jack_ringbuffer_write_space(Seen_) < sizeof record + record.Kept) {
    LogDropped.fetch_add(1, std::memory_order_relaxed);
    return;
  }
  jack_ringbuffer_write(Seen_, reinterpret_cast<const char*>(&record), sizeof record);
  jack_ringbuffer_write(Seen_, reinterpret_cast<const char*>(bytes), record.Kept);
}

bool JackCycle::TakeSeen(Seen& record, unsigned char* bytes) {
  const std::size_t logged = jack_ringbuffer_read_space(Seen_);
  if (logged < sizeof record) {
    return false;
  }
  jack_ringbuffer_peek(Seen_, reinterpret_cast<char*>(&record), sizeof record);
  if (logged < sizeof record + record.Kept) {
    return false;
  }
  jack_ringbuffer_read_advance(Seen_, sizeof record);
  jack_ringbuffer_read(Seen_, reinterpret_cast<char*>(bytes), record.Kept);
  return true;
}
