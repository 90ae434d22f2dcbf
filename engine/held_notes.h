// The notes the thru switched on and has not switched off, so that stopping
// or moving the thru (or Panic) can switch them off itself: a note-off that
// the player sends later would go nowhere, and the note would hang. Plain
// bits, with nothing to allocate: the JACK link keeps them in its realtime
// cycle.
#pragma once

#include <bitset>
#include <cstddef>

#include "midi_bytes.h"
#include "sampler.h"

class HeldNotes {
public:
  /// Follows one message that the thru forwarded.
  void Track(const unsigned char* message, std::size_t size) {
    if (size < 3) {
      return;
    }
    const unsigned char kind = message[0] & 0xF0;
    std::bitset<MIDI_NOTE_COUNT>& channel = Notes[message[0] & 0x0F];
    const unsigned char note = message[1] & 0x7F;
    if (kind == MIDI_NOTE_ON && message[2] != 0) {
      channel.set(note);
    } else if (kind == MIDI_NOTE_OFF || kind == MIDI_NOTE_ON) {
      channel.reset(note);
    } else if (kind == MIDI_CONTROL_CHANGE &&
               (message[1] == MIDI_ALL_NOTES_OFF || message[1] == MIDI_ALL_SOUND_OFF)) {
      channel.reset();
    }
  }
  bool Held(int channel, int note) const { return Notes[channel].test(note); }
  void Forget(int channel, int note) { Notes[channel].reset(note); }
  void ForgetAll() {
    for (std::bitset<MIDI_NOTE_COUNT>& channel : Notes) {
      channel.reset();
    }
  }
  /// The note-off that releases a held note, in three bytes.
  static void NoteOff(int channel, int note, unsigned char* bytes) {
    bytes[0] = static_cast<unsigned char>(MIDI_NOTE_OFF | channel);
    bytes[1] = static_cast<unsigned char>(note);
    bytes[2] = 0x00;
  }

private:
  std::bitset<MIDI_NOTE_COUNT> Notes[MIDI_CHANNEL_COUNT];
};
