// The MIDI systems a user can choose between, as every front end names them:
// the settings file's "MIDISystem=" line, the console's --midi and the
// window's Settings menu all read this table.
#pragma once

#include "letter_case.h"

#include <string>

#include <RtMidi.h>

struct MidiSystemOption {
  /// UNSPECIFIED is the automatic choice: the ALSA sequencer where it
  /// answers with a port to send to, else JACK.
  RtMidi::Api Api;
  /// The word in the settings file and after --midi.
  const char* Word;
  /// The menu item's label.
  const char* Label;
  /// What the choice means, for menus and help.
  const char* Help;
};

inline constexpr MidiSystemOption MIDI_SYSTEM_OPTIONS[] = {
    {RtMidi::UNSPECIFIED, "auto", "Automatic",
     "the ALSA sequencer where it has a port to send to, else JACK"},
    {RtMidi::LINUX_ALSA, "alsa", "ALSA", "the ALSA sequencer: what MIDI interfaces show first"},
    {RtMidi::UNIX_JACK, "jack", "JACK",
     "a JACK server, or PipeWire's JACK: the graph audio programs use"},
};

/// The option of `api`; the automatic one for a system not in the table.
inline const MidiSystemOption& MidiSystemOptionOf(RtMidi::Api api) {
  for (const MidiSystemOption& option : MIDI_SYSTEM_OPTIONS) {
    if (option.Api == api) {
      return option;
    }
  }
  return MIDI_SYSTEM_OPTIONS[0];
}

/// The option named `word` in any letter case; null for none.
inline const MidiSystemOption* FindMidiSystemOption(const std::string& word) {
  for (const MidiSystemOption& option : MIDI_SYSTEM_OPTIONS) {
    if (letter_case::EqualIgnoringCase(word, option.Word)) {
      return &option;
    }
  }
  return nullptr;
}
