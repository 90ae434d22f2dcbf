// MIDI messages in words: the sampler's own for its switch-remote messages,
// MIDI's names for the rest. For the monitor, in the window and on the
// console.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

#include "midi_monitor.h"

/// What one message means: "Edit (device 1)", "Knob3 +5 (device 1)",
/// "Note On ch 1 C3 vel 100", "Clock", "SysEx 1,024 bytes". Texts are UTF-8
/// (a knob turned backward shows a true minus sign).
std::string Describe_MidiMessage(const std::vector<unsigned char>& message);

/// "1,024": a long count in groups of three, as people read it.
std::string Text_Grouped(std::size_t number);

/// The name of note `note` as the sampler shows it: middle C (60) is C3.
std::string Name_MidiNote(int note);

/// True for the messages that arrive many times a second whether anything
/// happens or not (clock and active sensing), which a monitor hides unless
/// asked to show them.
bool IsTiming_MidiMessage(const std::vector<unsigned char>& message);

/// The bytes in upper-case hex, one blank between each two; at most
/// `limit` bytes, then "…" and nothing more.
std::string Hex_MidiMessage(const std::vector<unsigned char>& message, std::size_t limit);

/// The bytes of a message the monitor shows: a switch-remote message whole,
/// and the start of a longer dump.
constexpr std::size_t MONITOR_HEX_BYTES = 16;

/// One event of the monitor as its front ends show it, a column each.
struct MonitorLine {
  std::string Time; ///< milliseconds since the monitor opened: "1234"
  /// "out", "in", "thru", "from sampler", "error" or "warning"
  std::string Direction;
  std::string Hex;     ///< the bytes, at most MONITOR_HEX_BYTES, then "…"
  std::string Meaning; ///< the message in words; an error's or warning's text
};

/// `event` in words, its time counted from `opened`.
MonitorLine Words_MonitorEvent(const MonitorEvent& event,
                               std::chrono::steady_clock::time_point opened);

/// The line as one line of text in fixed columns (time, direction, bytes,
/// meaning), without a line break: what the console prints and what a copy
/// of the window's list holds.
std::string Text_MonitorLine(const MonitorLine& line);

/// True for an event the monitor hides unless asked (IsTiming_MidiMessage).
bool IsTiming_MonitorEvent(const MonitorEvent& event);
