// The engine object: a thin front over the link to the MIDI system, which
// owns the ports, their lock and the thru (midi_link.h); the send step; the
// console listings.
#include "palomet.h"

#include "alsa_link.h"
#include "jack_link.h"
#include "midi_monitor.h"
#include "midi_system.h"
#include "no_midi_link.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>

Palomet::Palomet(RtMidi::Api system) : ChosenSystem(system) {
  Init_MidiOutput();
  Init_MidiInput();
}

Palomet::~Palomet() {
  // The parts of a subclass are gone already: from here on nothing that the
  // thru still forwards may reach a front end.
  TearingDown = true;
  ClosePort_MidiOutput();
  ClosePort_MidiInput();
  Link.reset();
  CompatibilityList.clear();
}

void Palomet::WriteErrorText(const std::string& text) {
  std::fputs(text.c_str(), stderr);
  std::fflush(stderr);
  std::cout.flush();
  std::fflush(stdout);
}

void Palomet::ReportError(const EngineReport& error) {
  WriteErrorText(error.ConsoleText());
  // _Exit, not exit: the link's threads end the process this way too, where
  // running the process's exit handlers could deadlock with them.
  std::_Exit(1);
}

void Palomet::ReportWarning(const EngineReport& warning) {
  std::fputs(warning.ConsoleText().c_str(), stderr);
  std::fflush(stderr);
}

void Palomet::Fail(const std::string& text) {
  Fail(EngineReport::Error(text));
}

void Palomet::Fail(const EngineReport& error) {
  // What the link has seen so far comes before the error in the monitor.
  if (Link) {
    Link->Catch_Up();
  }
  Monitor.Note(error);
  FailShown(error);
}

void Palomet::FailShown(const EngineReport& error) {
  ReportError(error);
  // An override that returned broke its promise; going on could send
  // whatever the failed check was there to stop.
  std::abort();
}

void Palomet::WaitUnlessInterrupted(std::chrono::milliseconds time) {
  if (!SleepUnlessInterrupted(time, Interrupted)) {
    Fail(EngineReport::Interruption());
  }
}

void Palomet::Warn(const std::string& text) {
  if (!TearingDown) {
    const EngineReport warning = EngineReport::Warning(text);
    if (Link) {
      Link->Catch_Up();
    }
    Monitor.Note(warning);
    ReportWarning(warning);
  }
}

LinkFields Palomet::Fields() {
  return {OutputPort,     OutputPortCount, OutputPortOpen,  OutputPortName, InputPort,
          InputPortCount, InputPortOpen,   ThruCallbackSet, InputPortName};
}

namespace {

// The client name under which the engine joins a MIDI system; a second
// engine gets "Palomet-01" and so on.
const char* const CLIENT_NAME = "Palomet";

} // namespace

void Palomet::Init_MidiOutput() {
  midi_system::SystemChoice choice = midi_system::Choose_MidiSystem(CLIENT_NAME, ChosenSystem);
  // The link's threads tell what they find here, never through a virtual
  // operation: they may run while the object is being destroyed.
  LinkReports reports{[this](const EngineReport& report) { ThruReport(report); },
                      [this](ThruDropKind kind, std::size_t count) { ThruDropped(kind, count); }};
  if (choice.Alsa != nullptr) {
    Link =
        std::make_unique<AlsaLink>(choice.Alsa, Fields(), Interrupted, Monitor, std::move(reports));
  } else if (choice.Jack != nullptr) {
    Link =
        std::make_unique<JackLink>(choice.Jack, Fields(), Interrupted, Monitor, std::move(reports));
  } else {
    Link = std::make_unique<NoMidiLink>(Fields());
    NoMidiSystemHint = midi_system::Hint_NoMidiSystem(ChosenSystem, choice.Unusable);
  }
  LastSystemLook = std::chrono::steady_clock::now();
  OutputPortCount = static_cast<int32_t>(Link->PortNames_Output().size());
  if (OutputPortCount > 0) {
    OutputPort = 0;
  }
}

void Palomet::Init_MidiInput() {
  InputPortCount = static_cast<int32_t>(Link->PortNames_Input().size());
}

RtMidi::Api Palomet::MidiSystem() const {
  return Link->System();
}

void Palomet::Use_MidiSystem(RtMidi::Api system) {
  if (system == ChosenSystem && Link->System() != RtMidi::UNSPECIFIED) {
    return;
  }
  ChosenSystem = system;
  Relink();
  if (Link->System() == RtMidi::UNSPECIFIED) {
    Fail(NoMidiSystemHint);
  }
}

void Palomet::Relink() {
  // The thru stops first, so that nothing it forwards reaches the old output
  // between its close and the link's end.
  ClosePort_MidiInput();
  ClosePort_MidiOutput();
  Link.reset();
  NoMidiSystemHint.clear();
  // Numbers mean nothing in another system; names are looked for there, and
  // a name no port has there stays, shown as not connected, so that going
  // back to the old system finds its port again.
  const std::string output = OutputPortName;
  const std::string input = InputPortName;
  OutputPort = -1;
  InputPort = -1;
  Init_MidiOutput();
  Init_MidiInput();
  if (!FromSamplerPortName.empty()) {
    SetPortName_FromSampler(FromSamplerPortName);
  }
  if (!output.empty()) {
    SetPortName_MidiOutput(output);
  }
  if (!input.empty()) {
    SetPortName_MidiInput(input);
    // As at start: a thru kept by name runs whenever its port is there.
    if (InputPort >= 0) {
      OpenPort_MidiInput();
    }
  }
}

void Palomet::OpenPort_MidiOutput() {
  try {
    Link->Open_Output();
  } catch (const LinkFailure& failure) {
    Fail(failure);
  }
}

void Palomet::ClosePort_MidiOutput() {
  Link->Close_Output();
}

void Palomet::SetPort_MidiOutput(int port) {
  try {
    Moved_MidiOutput(Link->SetPort_Output(port));
  } catch (const LinkFailure& failure) {
    Fail(failure);
  }
}

void Palomet::SetPortName_MidiOutput(const std::string& name, int hint) {
  try {
    Moved_MidiOutput(Link->SetPortName_Output(name, hint));
  } catch (const LinkFailure& failure) {
    Fail(failure);
  }
}

void Palomet::Moved_MidiOutput(const LinkMove& result) {
  if (result.Dropped > 0) {
    Warn(Text_ThruDropped(THRU_DROPPED_OUTPUT_UNUSABLE, result.Dropped));
  }
  if (result.Failure) {
    Fail(*result.Failure);
  }
}

std::vector<std::string> Palomet::PortNames_MidiOutput() {
  return Link->PortNames_Output();
}

std::vector<std::string> Palomet::PortNames_MidiInput() {
  return Link->PortNames_Input();
}

bool Palomet::IsOwn_MidiPort(const std::string& name) const {
  return Link->IsOwn(name);
}

void Palomet::SetPortName_MidiInput(const std::string& name, int hint) {
  try {
    Link->SetPortName_Input(name, hint);
  } catch (const LinkFailure& failure) {
    Fail(failure);
  }
}

bool Palomet::Poll_MidiPorts() {
  // A system that did not answer may have started since (a JACK server
  // launched after the program): looked for once a second, quietly, and
  // joined with the ports chosen by name.
  if (Link->System() == RtMidi::UNSPECIFIED) {
    const auto now = std::chrono::steady_clock::now();
    if (now - LastSystemLook < std::chrono::seconds(1)) {
      return false;
    }
    Relink();
    return Link->System() != RtMidi::UNSPECIFIED;
  }
  try {
    return Link->Poll();
  } catch (const LinkFailure& failure) {
    Fail(failure);
  }
}

void Palomet::SendMessage(std::vector<unsigned char>& message) {
  try {
    Link->Send(message, std::chrono::milliseconds(PauseTime));
  } catch (const LinkFailure& failure) {
    Fail(failure);
  }
}

void Palomet::SendMessage_Unpaused(const std::vector<unsigned char>& message) {
  try {
    Link->Send(message, std::chrono::milliseconds(0));
  } catch (const LinkFailure& failure) {
    Fail(failure);
  }
}

void Palomet::Confirm_MidiOutput() {
  try {
    Link->Confirm_Output();
  } catch (const LinkFailure& failure) {
    Fail(failure);
  }
}

void Palomet::OpenPort_MidiInput() {
  try {
    Link->Open_Input(true, false);
  } catch (const LinkFailure& failure) {
    Fail(failure);
  }
}

void Palomet::ListenPort_MidiInput(bool everything) {
  try {
    Link->Open_Input(false, everything);
  } catch (const LinkFailure& failure) {
    Fail(failure);
  }
}

void Palomet::ClosePort_MidiInput() {
  Moved_MidiOutput(Link->Close_Input());
}

void Palomet::Panic() {
  try {
    Link->Panic();
  } catch (const LinkFailure& failure) {
    Fail(failure);
  }
}

std::string Palomet::GetPortname_MidiOutput(int port) {
  try {
    return Link->PortName_Output(port);
  } catch (const LinkFailure& failure) {
    Fail(failure);
  }
}

std::string Palomet::GetPortname_MidiInput(int port) {
  try {
    return Link->PortName_Input(port);
  } catch (const LinkFailure& failure) {
    Fail(failure);
  }
}

void Palomet::Print_MidiInputPorts() {
  std::cout << "\nThere are " << InputPortCount << " MIDI input ports available.\n";
  for (int i = 0; i < InputPortCount; ++i) {
    std::cout << "> Input Port #" << i << ": " << GetPortname_MidiInput(i) << "\n";
  }
  std::cout.flush();
}

void Palomet::Print_MidiOutputPorts() {
  std::cout << "\nThere are " << OutputPortCount << " MIDI output ports available.\n";
  for (int i = 0; i < OutputPortCount; ++i) {
    std::cout << "> Output Port #" << i << ": " << GetPortname_MidiOutput(i) << "\n";
  }
  std::cout.flush();
}

void Palomet::PrintMessage(const char* label, std::vector<unsigned char>& message) {
  std::string line = label;
  char hex[4];
  for (unsigned char byte : message) {
    std::snprintf(hex, sizeof hex, "%02X ", byte);
    line += hex;
  }
  std::cout << line << "\n";
  std::cout.flush();
}
