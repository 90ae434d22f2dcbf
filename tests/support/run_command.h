// Runs a program of ours as a user would from a terminal: arguments, text on
// standard input, and what it writes and answers.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace palomet_test {

struct CommandResult {
  int ExitCode = -1; ///< -1 when it did not exit normally (signal, time-out)
  int Signal = 0;    ///< the signal that ended it, if one did
  std::string Out;
  std::string Err;
};

/// What a test does while the program runs (for instance, send it a signal
/// once it has done something), given its process id.
using WhileRunning = std::function<void(pid_t)>;

/// Runs `argv` (argv[0] a path), feeds `input` to its standard input and
/// closes it, and collects both output streams. Kills it after `timeout`.
/// Runs `whileRunning`, if given, on a thread of its own meanwhile, and
/// waits for it before the program is reaped, so that the process id it was
/// given never names another process.
CommandResult RunCommand(const std::vector<std::string>& argv, const std::string& input = "",
                         std::chrono::milliseconds timeout = std::chrono::seconds(60),
                         const WhileRunning& whileRunning = nullptr);

} // namespace palomet_test
