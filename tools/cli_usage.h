// The --help text: sections of terms, each with its help wrapped beside it
// to the width of a terminal.
#pragma once

#include <string>
#include <vector>

namespace cli {

struct UsageRow {
  std::string Term;
  /// Wrapped at blanks; a line break starts a new line.
  std::string Help;
};

/// Prints the section `title` of `rows` on standard output.
void PrintUsageSection(const char* title, const std::vector<UsageRow>& rows);

} // namespace cli
