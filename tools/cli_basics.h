// What every part of palomet-cli shares: its name, its exit statuses, the
// way out of the program, and the reading of the numbers and words users
// type.
#pragma once

#include "letter_case.h"
#include "sampler.h"

#include <string>

namespace cli {

inline const char* const PROGRAM = "palomet-cli";

// Exit statuses; 1 is the engine's own for every error it reports. A stop
// signal ends the program with 128 and the signal's number, as the shell
// reports a program that the signal killed.
constexpr int EXIT_USAGE = 2;
constexpr int EXIT_STOPPED_BY_QUESTION = 3;
constexpr int EXIT_SIGNAL_BASE = 128;

// Ends the program with `Status`. Thrown rather than exiting on the spot, so
// that the engine is destroyed on the way out and closes its MIDI clients: a
// process that vanishes with them open leaves a JACK server with clients it
// can neither run nor remove, and every other program on it then misses
// cycles.
struct EndOfProgram {
  int Status;
};

/// Says what was wrong with the command line, and where help is.
void PrintUsageError(const std::string& text);
/// The same, then ends the program with EXIT_USAGE.
[[noreturn]] void UsageError(const std::string& text);

/// Whole-word decimal integer, so that "12x" is refused rather than read as
/// 12.
bool ParseInt(const std::string& word, long& value);
/// A number from `low` to `high`, or a usage error naming `what`.
long ParseIntIn(const std::string& word, long low, long high, const std::string& what);

/// A control as users type it and as --dry-run labels name it: "play",
/// "cmd+assignable", "fn2", "knob3".
inline std::string TypedName(const PanelControl& control) {
  return letter_case::Lower(control.Name);
}

} // namespace cli
