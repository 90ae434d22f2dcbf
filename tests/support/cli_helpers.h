// The console program run as a real process, for the test programs that
// define PALOMET_CLI as its path.
#pragma once

#include "jack_fixture.h"
#include "run_command.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace palomet_test {

/// Runs the console program with `args`.
inline CommandResult Cli(std::vector<std::string> args) {
  args.insert(args.begin(), PALOMET_CLI);
  return RunCommand(args);
}

/// A capture port for the console program to send to.
class CliOnCapture : public ::testing::Test {
protected:
  /// `args` sent to the capture port without a pause. The capture's client
  /// name is unique to the test process.
  std::vector<std::string> To(std::vector<std::string> args) {
    std::vector<std::string> all{"--port", Capture.PortName(), "--pause", "0"};
    all.insert(all.end(), args.begin(), args.end());
    return all;
  }
  MidiCapture Capture;
};

} // namespace palomet_test
