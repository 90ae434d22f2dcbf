// The MIDI thru: every message that arrives on the input port goes out on the
// output port unchanged and without the pause. RtMidi's input thread queues
// it; the thru's sender thread forwards it.
#include "palomet.h"

#include "midi_system.h"
#include "thru_sender.h"

#include <cstdio>
#include <limits>

namespace {

// RtMidi's JACK output passes a message through a 16384-byte ring buffer
// that also holds the message's length (an int) and keeps one byte free;
// anything larger is dropped without a word.
constexpr std::size_t JACK_MAX_MESSAGE =
    16384 - 1 - sizeof(int); // 16379, measured: 16380 never arrives

constexpr unsigned char NOTE_OFF = 0x80;
constexpr unsigned char NOTE_ON = 0x90;
constexpr unsigned char CONTROL_CHANGE = 0xB0;
constexpr unsigned char ALL_SOUND_OFF = 120;
constexpr unsigned char ALL_NOTES_OFF = 123;

} // namespace

std::size_t Palomet::MaxMessageSize() const {
  return MidiApi == RtMidi::UNIX_JACK ? JACK_MAX_MESSAGE : std::numeric_limits<std::size_t>::max();
}

void Palomet::Forward_Locked(const std::vector<unsigned char>& message) {
  if (message.size() > MaxMessageSize()) {
    // Half a system-exclusive dump is worse than none, and a dropped one
    // must not pass unnoticed: say so for each message.
    std::fprintf(stderr,
                 "Error: MIDI thru message of %zu bytes is too long to be forwarded whole (at most "
                 "%zu bytes); it was dropped !!!\n",
                 message.size(), MaxMessageSize());
    std::fflush(stderr);
    return;
  }
  if (!OutputPortOpen) {
    // Opening a port registers it with the MIDI system and waits until the
    // system carries it; the window's thread does that when the thru starts
    // and whenever it switches ports, so the thru never has to. The port is
    // closed here only for a moment while the program reconfigures or ends.
    if (OutputPort < 0 || OutputPort >= OutputPortCount || !MidiOut) {
      ReportError("Wrong MIDI Output port");
    }
    return;
  }
  Transmit_Locked(message);

  if (message.size() < 3) {
    return;
  }
  unsigned char kind = message[0] & 0xF0;
  std::bitset<128>& channel = SoundingThruNotes[message[0] & 0x0F];
  unsigned char note = message[1] & 0x7F;
  if (kind == NOTE_ON && message[2] != 0) {
    channel.set(note);
  } else if (kind == NOTE_OFF || kind == NOTE_ON) {
    channel.reset(note);
  } else if (kind == CONTROL_CHANGE &&
             (message[1] == ALL_NOTES_OFF || message[1] == ALL_SOUND_OFF)) {
    channel.reset();
  }
}

void Palomet::ReleaseThruNotes_Locked() {
  bool canSend = OutputPortOpen && MidiOut && !(OutputWatch && OutputWatch->ServerGone());
  for (int channel = 0; channel < 16; ++channel) {
    for (int note = 0; note < 128; ++note) {
      if (!SoundingThruNotes[channel].test(note)) {
        continue;
      }
      if (canSend) {
        std::vector<unsigned char> off{static_cast<unsigned char>(NOTE_OFF | channel),
                                       static_cast<unsigned char>(note), 0x00};
        try {
          MidiOut->sendMessage(&off);
        } catch (const RtMidiError&) {
          // The port is going away; nothing more can reach the sampler.
        }
      }
    }
    SoundingThruNotes[channel].reset();
  }
  OutputMidiError.clear();
}

void Palomet::ForwardFromThru(const std::vector<unsigned char>& message) {
  try {
    std::lock_guard<std::mutex> lock(OutputLock);
    if (ThruForwarding) {
      Forward_Locked(message);
    }
  } catch (...) {
    // A front end that reports errors by throwing has been told; the sender
    // thread goes on with the next message.
  }
}

void Palomet_Callback_MidiThru(double /*timeStamp*/, std::vector<unsigned char>* message,
                               void* userData) {
  if (message == nullptr || message->empty()) {
    return;
  }
  // This runs inside the MIDI system's processing cycle: queue the message
  // and return; the sender thread waits for the output port, never this one.
  static_cast<Palomet*>(userData)->Sender->Push(*message);
}
