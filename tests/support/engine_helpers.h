// Engines for tests that need the messages or the errors, not a port.
#pragma once

#include "jack_fixture.h"
#include "palomet.h"

#include <stdexcept>
#include <string>
#include <vector>

namespace palomet_test {

/// What a front end that shows errors instead of exiting throws.
struct EngineError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

/// Reports errors by throwing, as the desktop program does, and otherwise
/// sends for real.
class ThrowingEngine : public Palomet {
public:
  [[noreturn]] void ReportError(const char* text) override { throw EngineError(text); }
};

/// Keeps every message the engine would send instead of sending it; the
/// messages are still built and validated by the engine itself.
class RecordingEngine : public ThrowingEngine {
public:
  void SendMessage(std::vector<unsigned char>& message) override { Sent.push_back(message); }
  std::vector<std::vector<unsigned char>> Sent;
};

/// Index of the engine's output port whose name contains `name`, or -1.
inline int OutputPortNamed(Palomet& engine, const std::string& name) {
  return FindPort(
      engine.OutputPortCount, [&](int i) { return engine.GetPortname_MidiOutput(i); }, name);
}

/// Index of the engine's input port whose name contains `name`, or -1.
inline int InputPortNamed(Palomet& engine, const std::string& name) {
  return FindPort(
      engine.InputPortCount, [&](int i) { return engine.GetPortname_MidiInput(i); }, name);
}

} // namespace palomet_test
