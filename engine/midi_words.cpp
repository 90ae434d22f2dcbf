/*
 * Turns raw MIDI bytes and monitor events into readable text. Describe_MidiMessage sorts a message
 * by its first byte, after trying it as a switch-remote message, and hands it to the channel or
 * the system half. Words_MonitorEvent builds on that to fill the columns of a MonitorLine, which
 * Text_MonitorLine then pads into one line. Nothing here keeps state between calls.
 */
#include "midi_words.h"

#include "sample_dump.h"
#include "sampler.h"

#include <algorithm>
#include <cstdio>

namespace {

using Message = std::vector<unsigned char>;

// The low four bits hold the channel from 0, shown from 1: status 0x90 gives " ch 1", 0x9F " ch
// 16".
std::string Channel(const Message& m) {
  return " ch " + std::to_string((m[0] & 0x0F) + 1);
}

// Controllers a user of a sampler meets by name; the others by number.
const char* ControllerName(int controller) {
  // Null means no name, so callers must check before making a string of it. 120, 121 and 123 must
  // stay named: DescribeChannelMessage uses their names unchecked.
  switch (controller) {
  case 0:
    return "Bank Select";
  case 1:
    return "Modulation";
  case 7:
    return "Volume";
  case 10:
    return "Pan";
  case 11:
    return "Expression";
  case 64:
    return "Sustain";
  case 120:
    return "All Sound Off";
  case 121:
    return "Reset All Controllers";
  case 123:
    return "All Notes Off";
  default:
    return nullptr;
  }
}

// The length a channel message of this status has.
std::size_t ChannelMessageSize(unsigned char status) {
  // The status byte counts too: 0xC0 and 0xD0 carry one data byte, the other kinds two.
  const unsigned char kind = status & 0xF0;
  return kind == 0xC0 || kind == 0xD0 ? 2 : 3;
}

std::string DescribeChannelMessage(const Message& m) {
  // This check comes first because the cases below read m[1] and m[2] without looking at the size
  // again.
  if (m.size() != ChannelMessageSize(m[0])) {
    return "Message of " + std::to_string(m.size()) + " bytes";
  }
  switch (m[0] & 0xF0) {
  case 0x80:
    return "Note Off" + Channel(m) + " " + Name_MidiNote(m[1]) + " vel " + std::to_string(m[2]);
  case 0x90:
    return "Note On" + Channel(m) + " " + Name_MidiNote(m[1]) + " vel " + std::to_string(m[2]);
  case 0xA0:
    return "Aftertouch" + Channel(m) + " " + Name_MidiNote(m[1]) + " " + std::to_string(m[2]);
  case 0xB0: {
    const char* name = ControllerName(m[1]);
    // These three act on the whole channel, so their value byte is left out.
    if (m[1] == 120 || m[1] == 121 || m[1] == 123) {
      return name + Channel(m);
    }
    return "Control Change" + Channel(m) + " " +
           (name != nullptr ? std::string(name) : "#" + std::to_string(m[1])) + " " +
           std::to_string(m[2]);
  }
  case 0xC0:
    return "Program Change" + Channel(m) + " " + std::to_string(m[1] + 1);
  case 0xD0:
    return "Channel Pressure" + Channel(m) + " " + std::to_string(m[1]);
  default: { // 0xE0
    // Two 7-bit halves, low one first, centred on 8192: data bytes 0x00 0x50 give 80 * 128 - 8192
    // = 2048, shown as "+2048". The range is -8192 to 8191.
    const int bend = (m[1] | (m[2] << 7)) - 8192;
    return "Pitch Bend" + Channel(m) + " " + (bend > 0 ? "+" : "") + std::to_string(bend);
  }
  }
}

std::string SysExSize(std::size_t size) {
  return "SysEx " + Text_Grouped(size) + " bytes";
}

std::string DescribeSystemMessage(const Message& m) {
  switch (m[0]) {
  case 0xF0:
    // Empty words mean that it is no sample dump message, and only its size is told.
    if (std::string words = Describe_SampleDumpMessage(m, m.size()); !words.empty()) {
      return words;
    }
    return SysExSize(m.size());
  case 0xF1:
    return "MTC Quarter Frame";
  case 0xF2:
    // A message of the wrong length keeps its name but loses its number, as its data bytes may not
    // be there.
    return m.size() == 3 ? "Song Position " + std::to_string(m[1] | (m[2] << 7)) : "Song Position";
  case 0xF3:
    return m.size() == 2 ? "Song Select " + std::to_string(m[1]) : "Song Select";
  case 0xF6:
    return "Tune Request";
  case 0xF8:
    return "Clock";
  case 0xFA:
    return "Start";
  case 0xFB:
    return "Continue";
  case 0xFC:
    return "Stop";
  case 0xFE:
    return "Active Sensing";
  case 0xFF:
    return "Reset";
  default:
    return "Message of " + std::to_string(m.size()) + " bytes";
  }
}

const char* DirectionName(MonitorDirection direction) {
  switch (direction) {
  case MONITOR_OUT:
    return "out";
  case MONITOR_IN:
    return "in";
  case MONITOR_THRU:
    return "thru";
  case MONITOR_FROM_SAMPLER:
    return "from sampler";
  case MONITOR_ERROR:
    return "error";
  case MONITOR_WARNING:
    return "warning";
  }
  // Reached only by a value outside the listed directions.
  return "?";
}

// A report's text on one line: a library's message may come framed in line
// breaks or hold some.
std::string OneLine(const std::string& text) {
  std::string line;
  for (char c : text) {
    const bool lineBreak = c == '\n' || c == '\r';
    // Breaks at the start, or after a blank, add nothing, so "\nA\r\nB\n" becomes "A B " here and
    // "A B" after the trim below.
    if (lineBreak && (line.empty() || line.back() == ' ')) {
      continue;
    }
    line += lineBreak ? ' ' : c;
  }
  while (!line.empty() && line.back() == ' ') {
    line.pop_back();
  }
  return line;
}

} // namespace

std::string Text_Grouped(std::size_t number) {
  std::string digits = std::to_string(number);
  // Works from the right, so earlier positions stay valid: "1234567" gets a comma at 4, then at 1,
  // giving "1,234,567". The index is signed because it ends at or below zero.
  for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) {
    digits.insert(static_cast<std::size_t>(at), ",");
  }
  return digits;
}

std::string Name_MidiNote(int note) {
  static const char* const NAMES[] = {"C",  "C#", "D",  "D#", "E",  "F",
                                      "F#", "G",  "G#", "A",  "A#", "B"};
  // 60 / 12 - 2 = 3 makes note 60 "C3"; 0 is "C-2" and 127 "G8". The note must not be negative, or
  // the index would fall outside the table.
  return NAMES[note % 12] + std::to_string(note / 12 - 2);
}

std::string Describe_MidiMessage(const Message& message) {
  if (message.empty()) {
    return "Empty message";
  }
  if (const std::optional<SwitchRemote> remote = Read_SwitchRemote(message)) {
    return DescribeSwitch(remote->Switch, remote->Data) + " (device " +
           std::to_string(remote->Device + 1) + ")";
  }
  // Without a status byte the message must not reach DescribeChannelMessage, which takes every
  // kind it does not list for a pitch bend.
  if (message[0] < 0x80) {
    return "Message of " + std::to_string(message.size()) + " bytes";
  }
  return message[0] < 0xF0 ? DescribeChannelMessage(message) : DescribeSystemMessage(message);
}

bool IsTiming_MidiMessage(const Message& message) {
  return message.size() == 1 && (message[0] == 0xF8 || message[0] == 0xFE);
}

std::string Hex_MidiMessage(const Message& message, std::size_t limit) {
  std::string text;
  char hex[4];
  for (std::size_t i = 0; i < message.size(); ++i) {
    // Tested before a byte is written, so a message of exactly `limit` bytes gets no ellipsis.
    if (i == limit) {
      text += " \xE2\x80\xA6"; // U+2026 HORIZONTAL ELLIPSIS
      break;
    }
    std::snprintf(hex, sizeof hex, i == 0 ? "%02X" : " %02X", message[i]);
    text += hex;
  }
  return text;
}

MonitorLine Words_MonitorEvent(const MonitorEvent& event,
                               std::chrono::steady_clock::time_point opened) {
  MonitorLine line;
  const auto since = std::chrono::duration_cast<std::chrono::milliseconds>(event.Time - opened);
  // An event stamped before the monitor opened shows 0, not a negative time.
  line.Time = std::to_string(std::max<long long>(since.count(), 0));
  line.Direction = DirectionName(event.Direction);
  if (event.Direction == MONITOR_ERROR || event.Direction == MONITOR_WARNING) {
    line.Meaning = OneLine(event.Text);
    return line;
  }
  line.Hex = Hex_MidiMessage(event.Bytes, MONITOR_HEX_BYTES);
  const bool cut = event.Size > event.Bytes.size();
  // With more bytes kept than are shown, Hex_MidiMessage has already added the ellipsis.
  if (cut && event.Bytes.size() <= MONITOR_HEX_BYTES) {
    line.Hex += " \xE2\x80\xA6"; // U+2026 HORIZONTAL ELLIPSIS
  }
  // Only a dump is ever longer than the bytes kept of it.
  if (cut && !event.Bytes.empty() && event.Bytes[0] == 0xF0) {
    // The full size goes along because the kept bytes are only the start.
    line.Meaning = Describe_SampleDumpMessage(event.Bytes, event.Size);
    if (line.Meaning.empty()) {
      line.Meaning = SysExSize(event.Size);
    }
  } else {
    line.Meaning = Describe_MidiMessage(event.Bytes);
  }
  return line;
}

std::string Text_MonitorLine(const MonitorLine& line) {
  char columns[64];
  std::snprintf(columns, sizeof columns, "%8s  %-7s  ", line.Time.c_str(), line.Direction.c_str());
  std::string text = columns;
  text += line.Hex;
  // The widest hex column of a message shown whole.
  const std::size_t hexWidth = MONITOR_HEX_BYTES * 3 - 1;
  // Pads an error's empty column too, so that its text lines up with the other meanings: 16 * 3 -
  // 1 = 47 characters.
  if (line.Hex.size() < hexWidth) {
    text.append(hexWidth - line.Hex.size(), ' ');
  }
  text += "  " + line.Meaning;
  return text;
}

bool IsTiming_MonitorEvent(const MonitorEvent& event) {
  return event.Direction != MONITOR_ERROR && event.Direction != MONITOR_WARNING &&
         IsTiming_MidiMessage(event.Bytes);
}
