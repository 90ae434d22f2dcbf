/*
 * Prints one help section in two columns, terms on the left and wrapped help on the right. The
 * longest term is measured first, then each row is built and printed line by line.
 */
#include "cli_usage.h"

#include <algorithm>
#include <iostream>

namespace cli {
namespace {

// Width of the --help text.
constexpr std::size_t USAGE_WIDTH = 78;

} // namespace

void PrintUsageSection(const char* title, const std::vector<UsageRow>& rows) {
  std::size_t column = 0;
  for (const UsageRow& row : rows) {
    // Two blanks of indent and two of gap: a longest term of 10 characters starts the help after
    // 14.
    column = std::max(column, row.Term.size() + 4);
  }
  std::cout << "\n" << title << ":\n";
  for (const UsageRow& row : rows) {
    std::string line = "  " + row.Term;
    bool lineHasWords = false;
    auto breakLine = [&] {
      std::cout << line << "\n";
      line.clear();
      lineHasWords = false;
    };
    std::size_t start = 0;
    while (start <= row.Help.size()) {
      std::size_t end = row.Help.find_first_of(" \n", start);
      if (end == std::string::npos) {
        end = row.Help.size();
      }
      const std::string word = row.Help.substr(start, end - start);
      // A word too long for the width still gets printed, since a line without words is not broken
      // here.
      if (lineHasWords && line.size() + 1 + word.size() > USAGE_WIDTH) {
        breakLine();
      }
      line.resize(std::max(line.size(), column), ' ');
      line += (lineHasWords ? " " : "") + word;
      lineHasWords = true;
      if (end < row.Help.size() && row.Help[end] == '\n') {
        breakLine();
      }
      start = end + 1;
    }
    breakLine();
  }
}

} // namespace cli
