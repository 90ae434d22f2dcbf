// Runs a program of ours as a user would from a terminal: arguments, text on
// standard input, and what it writes and answers.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace palomet_test {

struct CommandResult {
  int ExitCode = -1; ///< -1 when it did not exit normally (signal, time-out)
  std::string Out;
  std::string Err;
};

/// Runs `argv` (argv[0] a path), feeds `input` to its standard input and
/// closes it, and collects both output streams. Kills it after `timeout`.
CommandResult RunCommand(const std::vector<std::string>& argv, const std::string& input = "",
                         std::chrono::milliseconds timeout = std::chrono::seconds(60));

} // namespace palomet_test
