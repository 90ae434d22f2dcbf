#include "jack_ports.h"

#include <jack/midiport.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include <gtest/gtest.h>

namespace palomet_test::jack {
namespace {

// Big enough for a flood of system-exclusive messages between two looks of
// the reader (a millisecond apart), and for a sample dump queued at once.
constexpr std::size_t RING_BYTES = 4u << 20;
// How long a send waits for room in the ring: a second of cycles at the
// slowest period a sanitizer build asks for drains megabytes.
constexpr auto SEND_WAIT = std::chrono::seconds(5);

struct CaptureHeader {
  jack_time_t Time;
  std::uint32_t Size;
};

bool StartsSysex(const Bytes& bytes) {
  return !bytes.empty() && bytes.front() == 0xF0;
}

} // namespace

std::size_t ByteRing::WriteSpace() const {
  return Data.size() -
         (Written.load(std::memory_order_relaxed) - Taken.load(std::memory_order_acquire));
}

void ByteRing::Write(const void* bytes, std::size_t size) {
  const std::size_t at = Written.load(std::memory_order_relaxed) % Data.size();
  const std::size_t first = std::min(size, Data.size() - at);
  std::memcpy(Data.data() + at, bytes, first);
  std::memcpy(Data.data(), static_cast<const unsigned char*>(bytes) + first, size - first);
  Written.store(Written.load(std::memory_order_relaxed) + size, std::memory_order_release);
}

std::size_t ByteRing::ReadSpace() const {
  return Written.load(std::memory_order_acquire) - Taken.load(std::memory_order_relaxed);
}

void ByteRing::Peek(void* bytes, std::size_t size) const {
  const std::size_t at = Taken.load(std::memory_order_relaxed) % Data.size();
  const std::size_t first = std::min(size, Data.size() - at);
  std::memcpy(bytes, Data.data() + at, first);
  std::memcpy(static_cast<unsigned char*>(bytes) + first, Data.data(), size - first);
}

void ByteRing::Advance(std::size_t size) {
  Taken.store(Taken.load(std::memory_order_relaxed) + size, std::memory_order_release);
}

void ByteRing::Read(void* bytes, std::size_t size) {
  Peek(bytes, size);
  Advance(size);
}

Capture::Capture(const std::string& client, Arrived arrived)
    : Ring(RING_BYTES), Hand(std::move(arrived)) {
  Client = jack_client_open(
      client.c_str(), static_cast<jack_options_t>(JackNoStartServer | JackUseExactName), nullptr);
  if (Client == nullptr) {
    return;
  }
  Port = jack_port_register(Client, "in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
  if (Port == nullptr) {
    jack_client_close(Client);
    Client = nullptr;
    return;
  }
  Reader = std::thread([this] { Drain(); });
  jack_set_process_callback(Client, &Capture::OnProcess, this);
  jack_activate(Client);
}

Capture::~Capture() {
  Close();
}

void Capture::Close(Ending ending) {
  if (Client != nullptr) {
    if (ending == Ending::UNPLUGGED) {
      Unplugging = true;
      for (const auto end = Clock::now() + std::chrono::seconds(1);
           CyclesUnplugged.load() == 0 && Clock::now() < end;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      jack_port_unregister(Client, Port);
    }
    // Closed, the client runs no more cycles: only then may the ring's last
    // bytes be read and the reader end.
    jack_deactivate(Client);
    jack_client_close(Client);
    Client = nullptr;
  }
  Quit = true;
  if (Reader.joinable()) {
    Reader.join();
  }
  if (Overflowed.exchange(false)) {
    ADD_FAILURE() << "the capture's ring overflowed: messages were lost in the test, not in the "
                     "program";
  }
}

// Copies an event out of the port's buffer, which another client wrote in
// this cycle. JACK hands the buffer over by its server's synchronisation,
// which ThreadSanitizer cannot see; tests/tsan.supp names this function.
[[gnu::noinline]] void ReadPortEvent(ByteRing& ring, const jack_midi_event_t& event) {
  ring.Write(event.buffer, event.size);
}

int Capture::OnProcess(jack_nframes_t frames, void* self) {
  auto* capture = static_cast<Capture*>(self);
  if (capture->Unplugging.load()) {
    capture->CyclesUnplugged.fetch_add(1);
    return 0;
  }
  void* buffer = jack_port_get_buffer(capture->Port, frames);
  const jack_time_t now = jack_get_time();
  const jack_nframes_t count = jack_midi_get_event_count(buffer);
  for (jack_nframes_t i = 0; i < count; ++i) {
    jack_midi_event_t event;
    if (jack_midi_event_get(&event, buffer, i) != 0) {
      continue;
    }
    const CaptureHeader header{now, static_cast<std::uint32_t>(event.size)};
    if (capture->Ring.WriteSpace() < sizeof header + event.size) {
      capture->Overflowed = true;
      continue;
    }
    capture->Ring.Write(&header, sizeof header);
    ReadPortEvent(capture->Ring, event);
  }
  return 0;
}

bool Capture::Take(Bytes& piece) {
  CaptureHeader header;
  const std::size_t readable = Ring.ReadSpace();
  if (readable < sizeof header) {
    return false;
  }
  Ring.Peek(&header, sizeof header);
  // The writer puts the header in before the bytes: take neither until both
  // are there.
  if (readable < sizeof header + header.Size) {
    return false;
  }
  Ring.Advance(sizeof header);
  piece.resize(header.Size);
  Ring.Read(piece.data(), header.Size);
  // The cycle's time on JACK's clock, as a time on the tests' clock.
  const auto age = std::chrono::microseconds(jack_get_time() - header.Time);
  const Clock::time_point arrival = Clock::now() - age;
  // A system-exclusive message that came in pieces is handed on whole, and
  // whatever arrives while one is open joins it: a message written into the
  // middle of another shows as the damage it is.
  if (!Pending.empty() || StartsSysex(piece)) {
    Pending.insert(Pending.end(), piece.begin(), piece.end());
    if (Pending.back() != 0xF7) {
      return true;
    }
    piece.swap(Pending);
    Pending.clear();
  }
  if (!piece.empty()) {
    Hand(piece, arrival);
  }
  return true;
}

void Capture::Drain() {
  Bytes piece;
  for (;;) {
    const bool quitting = Quit.load();
    bool took = false;
    while (Take(piece)) {
      took = true;
    }
    if (quitting) {
      return; // read after the cycles stopped: nothing is left
    }
    if (!took) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
}

Source::Source(const std::string& client) : Ring(RING_BYTES), Scratch(RING_BYTES) {
  Client = jack_client_open(
      client.c_str(), static_cast<jack_options_t>(JackNoStartServer | JackUseExactName), nullptr);
  if (Client == nullptr) {
    return;
  }
  Port = jack_port_register(Client, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
  if (Port == nullptr) {
    jack_client_close(Client);
    Client = nullptr;
    return;
  }
  jack_set_process_callback(Client, &Source::OnProcess, this);
  jack_activate(Client);
}

Source::~Source() {
  if (Client != nullptr) {
    jack_deactivate(Client);
    jack_client_close(Client);
  }
}

bool Source::Send(const Bytes& message) {
  if (Client == nullptr || message.empty()) {
    return false;
  }
  const std::uint32_t size = static_cast<std::uint32_t>(message.size());
  std::lock_guard<std::mutex> lock(Senders);
  for (const auto end = Clock::now() + SEND_WAIT; Ring.WriteSpace() < sizeof size + size;) {
    if (Clock::now() > end || TooLarge) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  Ring.Write(&size, sizeof size);
  Ring.Write(message.data(), size);
  return !TooLarge;
}

int Source::OnProcess(jack_nframes_t frames, void* self) {
  auto* source = static_cast<Source*>(self);
  void* buffer = jack_port_get_buffer(source->Port, frames);
  jack_midi_clear_buffer(buffer);
  bool wrote = false;
  for (;;) {
    std::uint32_t size;
    const std::size_t readable = source->Ring.ReadSpace();
    if (readable < sizeof size) {
      break;
    }
    source->Ring.Peek(&size, sizeof size);
    if (readable < sizeof size + size) {
      break;
    }
    // Whole in a buffer of its own first: the ring may wrap inside it. Then
    // written by libjack, whose hand-over of a port's buffer the sanitizer
    // is told of by name.
    source->Ring.Peek(source->Scratch.data(), sizeof size + size);
    if (jack_midi_event_write(buffer, 0, source->Scratch.data() + sizeof size, size) != 0) {
      if (wrote) {
        break; // the next cycle has room
      }
      // Alone in an empty buffer it does not fit either: it never will.
      source->TooLarge = true;
      source->Ring.Advance(sizeof size + size);
      continue;
    }
    source->Ring.Advance(sizeof size + size);
    wrote = true;
  }
  return 0;
}

} // namespace palomet_test::jack
