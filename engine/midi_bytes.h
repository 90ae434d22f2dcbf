// The MIDI status bytes and numbers that the links send, forward or follow.
#pragma once

constexpr unsigned char MIDI_NOTE_OFF = 0x80;
constexpr unsigned char MIDI_NOTE_ON = 0x90;
constexpr unsigned char MIDI_CONTROL_CHANGE = 0xB0;
constexpr unsigned char MIDI_ALL_SOUND_OFF = 120;
constexpr unsigned char MIDI_ALL_NOTES_OFF = 123;
constexpr int MIDI_NOTE_COUNT = 128;
/// A status byte has its top bit set; a data byte (and a continued piece of
/// a system-exclusive message) has not.
constexpr unsigned char MIDI_FIRST_STATUS = 0x80;
constexpr unsigned char MIDI_SYSEX_START = 0xF0;
constexpr unsigned char MIDI_SYSEX_END = 0xF7;
/// Realtime messages (clock and the like) may come inside a system-exclusive
/// message without ending it.
constexpr unsigned char MIDI_FIRST_REALTIME = 0xF8;
constexpr unsigned char MIDI_ACTIVE_SENSING = 0xFE;
