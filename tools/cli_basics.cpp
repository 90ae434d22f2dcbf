/*
 * Reads whole decimal numbers and reports command-line mistakes on standard error; UsageError
 * leaves by throwing EndOfProgram, so ParseIntIn returns only values within its range.
 */
#include "cli_basics.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <iostream>

namespace cli {

void PrintUsageError(const std::string& text) {
  std::cerr << PROGRAM << ": " << text << "\nTry '" << PROGRAM << " --help'.\n";
}

void UsageError(const std::string& text) {
  PrintUsageError(text);
  throw EndOfProgram{EXIT_USAGE};
}

bool ParseInt(const std::string& word, long& value) {
  if (word.empty()) {
    return false;
  }
  char* end = nullptr;
  errno = 0;
  value = std::strtol(word.c_str(), &end, 10);
  // strtol skips leading blanks and stops at the first non-digit, so " 12" and "12x" are refused
  // here; errno catches numbers too large for a long.
  return errno == 0 && *end == '\0' && !std::isspace(static_cast<unsigned char>(word[0]));
}

long ParseIntIn(const std::string& word, long low, long high, const std::string& what) {
  long value;
  if (!ParseInt(word, value) || value < low || value > high) {
    UsageError(what + " must be a number from " + std::to_string(low) + " to " +
               std::to_string(high) + ": '" + word + "'");
  }
  return value;
}

} // namespace cli
