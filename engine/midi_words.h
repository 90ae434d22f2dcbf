// MIDI messages in words: the sampler's own for its switch-remote messages,
// MIDI's names for the rest. For the monitor, in the window and on the
// console.
#pragma once

#include <string>
#include <vector>

/// What one message means: "Edit (device 1)", "Knob3 +5 (device 1)",
/// "Note On ch 1 C3 vel 100", "Clock", "SysEx 1,024 bytes". Texts are UTF-8
/// (a knob turned backward shows a true minus sign).
std::string Describe_MidiMessage(const std::vector<unsigned char>& message);

/// The name of note `note` as the sampler shows it: middle C (60) is C3.
std::string Name_MidiNote(int note);

/// True for the messages that arrive many times a second whether anything
/// happens or not (clock and active sensing), which a monitor hides unless
/// asked to show them.
bool IsTiming_MidiMessage(const std::vector<unsigned char>& message);

/// The bytes in upper-case hex, one blank between each two; at most
/// `limit` bytes, then "…" and nothing more.
std::string Hex_MidiMessage(const std::vector<unsigned char>& message, std::size_t limit);
