#include "console_engine.h"

#include "cli_basics.h"
#include "cli_signals.h"
#include "program_files.h"
#include "settings_file.h"

#include <algorithm>
#include <iostream>
#include <thread>

namespace cli {
namespace {

// MIDI's wire rate: 31250 baud, 10 bits a byte.
constexpr auto WIRE_TIME_PER_BYTE = std::chrono::microseconds(320);

// A short label naming what a message does, for --dry-run.
std::string LabelOf(const std::vector<unsigned char>& m) {
  if (const std::optional<SwitchRemote> remote = Read_SwitchRemote(m)) {
    const PanelControl* control = FindPanelControl(remote->Switch);
    if (control == nullptr) {
      return "switch " + std::to_string(remote->Switch);
    }
    const std::string name = TypedName(*control);
    if (control->Action == ACTION_TURN) {
      const int steps = remote->Data - control->Data;
      return name + " turn " + (steps >= 0 ? "+" : "") + std::to_string(steps);
    }
    return control->Knob != 0 ? name + " push" : name;
  }
  if (m.size() == 3 && (m[0] & 0xE0) == 0x80) {
    return std::string((m[0] & 0xF0) == 0x90 ? "note on" : "note off") + " ch" +
           std::to_string((m[0] & 0x0F) + 1);
  }
  return "message";
}

} // namespace

void ConsoleEngine::SendMessage(std::vector<unsigned char>& message) {
  if (DryRun) {
    if (StopSignal != 0) {
      Fail(EngineReport::Interruption());
    }
    PrintMessage((LabelOf(message) + ": ").c_str(), message);
    return;
  }
  if (!OutputPortOpen) {
    // Without a MIDI system the opening fails; say first what to start.
    PrintMidiSystemHint();
    StopSignalsHeld held;
    OpenPort_MidiOutput();
  }
  // Only the pause and the send are left, and the pause ends at a signal.
  Palomet::SendMessage(message);
  auto now = std::chrono::steady_clock::now();
  DrainedAt = std::max(DrainedAt, now) + WIRE_TIME_PER_BYTE * message.size();
}

int ConsoleEngine::ProcessMacroCommand(MacroCommand& command) {
  if (DryRun && command.Type == MACRO_PAUSE) {
    std::cout << "pause " << command.Value << " ms\n";
    return 1;
  }
  int answer = Palomet::ProcessMacroCommand(command);
  if (answer != 1 && command.Type == MACRO_BOX_OKCANCEL) {
    StoppedByQuestion = true;
  }
  return answer;
}

void ConsoleEngine::ReportError(const EngineReport& error) {
  if (error.What == EngineReport::REPORT_INTERRUPTED) {
    throw EndOfProgram{StoppedStatus()};
  }
  WriteErrorText(error.ConsoleText());
  throw EndOfProgram{1};
}

void ConsoleEngine::PrintMidiSystemHint() {
  if (!MidiSystemHint().empty()) {
    std::cerr << MidiSystemHint() << "\n";
  }
}

void ConsoleEngine::WaitUntilSent() {
  std::this_thread::sleep_until(DrainedAt);
}

void ConsoleEngine::ConfirmSent() {
  if (!DryRun && OutputPortOpen) {
    StopSignalsHeld held;
    Confirm_MidiOutput();
  }
}

void ConsoleEngine::PanicNow() {
  std::vector<std::vector<unsigned char>> messages = Messages_Panic();
  if (DryRun) {
    for (std::vector<unsigned char>& message : messages) {
      PrintMessage("panic: ", message);
    }
    return;
  }
  if (!OutputPortOpen) {
    PrintMidiSystemHint();
  }
  {
    // Over in a moment, with no pause for a signal to cut short.
    StopSignalsHeld held;
    Panic();
  }
  auto now = std::chrono::steady_clock::now();
  DrainedAt = std::max(DrainedAt, now);
  for (const std::vector<unsigned char>& message : messages) {
    DrainedAt += WIRE_TIME_PER_BYTE * message.size();
  }
}

ConsoleEngine& Session::Engine() {
  if (!Made) {
    StopSignalsHeld held;
    // The ports the desktop program remembers are ports of the system it
    // was told to use.
    const RtMidi::Api system =
        Settings.Midi ? *Settings.Midi : Remembered_MidiSystem(Locate_ProgramFiles().SettingsFile);
    Made = std::make_unique<ConsoleEngine>(system);
    Made->DryRun = Settings.DryRun;
    Made->DeviceID = Settings.Device;
    Made->PauseTime = Settings.Pause;
    Made->SamplerType = Settings.Model;
    Interruptible = Made.get();
    if (StopSignal != 0) {
      Made->Interrupt();
    }
    // A system chosen by name that does not answer is an error, where the
    // automatic choice leaves the engine without ports and the hint; the
    // engine has looked already and says what to start.
    if (system != RtMidi::UNSPECIFIED && Made->MidiSystem() == RtMidi::UNSPECIFIED) {
      Made->ReportError(EngineReport::Error(Made->MidiSystemHint()));
    }
  }
  return *Made;
}

void Session::WaitUntilSent() {
  if (Made) {
    Made->WaitUntilSent();
  }
}

void Session::ConfirmSent() {
  if (Made) {
    Made->ConfirmSent();
  }
}

void Session::Close() {
  StopSignalsHeld held;
  Interruptible = nullptr;
  Made.reset();
}

} // namespace cli
