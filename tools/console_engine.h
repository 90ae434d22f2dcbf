// The engine as the console program uses it, and the session that makes it
// when a command first needs it.
#pragma once

#include "palomet.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace cli {

// In a dry run messages are printed instead of sent; otherwise the engine
// remembers when the last byte will have left the port, so that closing the
// port never cuts a message off.
class ConsoleEngine : public Palomet {
public:
  explicit ConsoleEngine(RtMidi::Api system) : Palomet(system) {}

  bool DryRun = false;
  bool StoppedByQuestion = false;

  void SendMessage(std::vector<unsigned char>& message) override;
  int ProcessMacroCommand(MacroCommand& command) override;
  // The engine's own text and status; only the way out differs (above).
  // A stop signal ends the program without a word.
  [[noreturn]] void ReportError(const EngineReport& error) override;

  /// What to start when no MIDI system answers, as a line of its own on
  /// standard error; nothing while one does.
  void PrintMidiSystemHint();
  void WaitUntilSent();
  /// A message that went out just before its port went is told here, not
  /// passed over as sent.
  void ConfirmSent();
  /// Panic goes straight to the port, past SendMessage and its pause.
  void PanicNow();

private:
  std::chrono::steady_clock::time_point DrainedAt{};
};

struct Options {
  std::string Port;
  // --from: the input port the sampler's MIDI OUT reaches.
  std::string From;
  // --midi; without it, the desktop program's choice.
  std::optional<RtMidi::Api> Midi;
  int32_t Device = DEFAULT_DEVICE_ID;
  uint32_t Pause = DEFAULT_PAUSE_TIME_MS;
  AxkSamplerType Model = DEFAULT_SAMPLER_TYPE;
  bool DryRun = false;
  // The monitor's own --port (an input port) and --all.
  std::string MonitorPort;
  bool MonitorAll = false;
};

// The options, and the engine made with them when a command first needs it:
// --help and --version never start the MIDI system.
class Session {
public:
  Options Settings;

  ConsoleEngine& Engine();
  void WaitUntilSent();
  void ConfirmSent();
  /// Closes the MIDI clients.
  void Close();

private:
  std::unique_ptr<ConsoleEngine> Made;
};

} // namespace cli
