// The engine object, its MIDI ports and the send step. The output port's
// machinery and its lock live in OutputLink; the thru in thru.cpp.
#include "palomet.h"

#include "midi_monitor.h"
#include "midi_system.h"
#include "output_link.h"
#include "port_names.h"
#include "thru_sender.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>

namespace {

// JACK shows these as "Palomet:to sampler" and "Palomet Thru:thru in".
const char* const OUTPUT_CLIENT_NAME = "Palomet";
const char* const INPUT_CLIENT_NAME = "Palomet Thru";
const char* const INPUT_PORT_NAME = "thru in";

// RtMidi calls this instead of printing a warning or throwing; the engine
// reads the text right after the call that raised it and reports it.
void KeepMidiError(RtMidiError::Type, const std::string& text, void* userData) {
  auto* pending = static_cast<std::string*>(userData);
  if (pending->empty()) {
    *pending = text;
  }
}

} // namespace

Palomet::Palomet() {
  // Made before the input port object, whose MIDI thread will call into it:
  // that thread then starts after the sender exists and sees it whole.
  Sender = std::make_unique<ThruSender>(
      [this](const std::vector<unsigned char>& message) { ForwardFromThru(message); });
  Init_MidiOutput();
  Init_MidiInput();
}

Palomet::~Palomet() {
  // The parts of a subclass are gone already: from here on nothing that the
  // thru still forwards may reach a front end.
  TearingDown = true;
  ClosePort_MidiOutput();
  ClosePort_MidiInput();
  const bool systemGone = Output && Output->MidiSystemGone();
  if (systemGone) {
    // No server runs to call it any more; the input outlives this engine.
    if (MidiIn) {
      MidiIn->cancelCallback();
    }
    midi_system::KeepUnclosed(std::move(MidiOut));
    midi_system::KeepUnclosed(std::move(MidiIn));
  }
  MidiOut.reset();
  MidiIn.reset();
  // Only now, with no input left to call back, may the sender thread go.
  Sender.reset();
  Output.reset();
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
  // _Exit, not exit: the thru's sender thread ends the process this way too,
  // where running the process's exit handlers could deadlock with it.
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
    Monitor.Note(warning);
    ReportWarning(warning);
  }
}

void Palomet::Init_MidiOutput() {
  midi_system::OutputChoice choice = midi_system::Choose_MidiOutput(OUTPUT_CLIENT_NAME);
  if (!choice.AnyConstructed) {
    Fail(EngineReport::LibraryError(choice.LastError));
  }
  MidiApi = choice.Api;
  MidiOut = std::move(choice.Out);
  OutputPortCount = MidiOut ? static_cast<int32_t>(MidiOut->getPortCount()) : 0;
  Output = std::make_unique<OutputLink>(
      OutputLink::PortFields{MidiOut, OutputPort, OutputPortCount, OutputPortOpen, OutputPortName},
      MidiApi, Interrupted, Monitor);
  if (!MidiOut) {
    NoMidiSystemHint = midi_system::Hint_NoMidiSystem(choice.Unusable);
  }
  if (OutputPortCount > 0) {
    OutputPort = 0;
  }
}

void Palomet::Init_MidiInput() {
  InputPortCount = 0;
  if (!MidiOut) {
    // No MIDI system runs: the program starts without ports.
    return;
  }
  std::string error;
  MidiIn = midi_system::Create_MidiInput(MidiApi, INPUT_CLIENT_NAME, error);
  if (!MidiIn) {
    if (!error.empty()) {
      Fail(EngineReport::LibraryError(error));
    }
    return;
  }
  MidiIn->setErrorCallback(KeepMidiError, &InputMidiError);
  // Set once for the input's whole life, never taken back while the port is
  // open: RtMidi clears the callback's function before its flag, so a message
  // that JACK delivers at that moment calls a null function. Whether the thru
  // takes messages is the sender's to decide (ThruSender::Accept and Stop).
  MidiIn->setCallback(Palomet_Callback_MidiThru, this);
  InputPortCount = static_cast<int32_t>(MidiIn->getPortCount());
}

void Palomet::OpenPort_MidiOutput() {
  try {
    Output->Open();
  } catch (const LinkFailure& failure) {
    Fail(failure.Report);
  }
}

void Palomet::ClosePort_MidiOutput() {
  Output->Close();
}

void Palomet::SetPort_MidiOutput(int port) {
  Moved_MidiOutput(Output->SetPort(port));
}

void Palomet::SetPortName_MidiOutput(const std::string& name, int hint) {
  Moved_MidiOutput(Output->SetPortName(name, hint));
}

void Palomet::Moved_MidiOutput(const OutputLinkMove& result) {
  if (result.Dropped > 0) {
    Warn("Error: " + std::to_string(result.Dropped) +
         " MIDI thru messages were dropped while the MIDI output port could not be used !!!");
  }
  if (result.Failure) {
    Fail(*result.Failure);
  }
}

std::vector<std::string> Palomet::PortNames_MidiOutput() {
  return Output->PortNames();
}

std::vector<std::string> Palomet::PortNames_MidiInput() {
  if (!MidiIn || Output->MidiSystemGone()) {
    return {};
  }
  std::vector<std::string> names = midi_system::StableNames_MidiPorts(*MidiIn);
  InputMidiError.clear();
  return names;
}

bool Palomet::IsOwn_MidiPort(const std::string& name) const {
  // As the MIDI systems name ports: "<client>:<port>".
  return name == std::string(OUTPUT_CLIENT_NAME) + ":" + OutputLink::PORT_NAME ||
         name == std::string(INPUT_CLIENT_NAME) + ":" + INPUT_PORT_NAME;
}

void Palomet::SetPortName_MidiInput(const std::string& name, int hint) {
  InputPortName = name;
  InputPort = port_names::Find(PortNames_MidiInput(), name, hint);
  InputNameFor = InputPort;
}

int Palomet::InputTarget() {
  const std::vector<std::string> names = PortNames_MidiInput();
  const int count = static_cast<int>(names.size());
  if (InputPort != InputNameFor) {
    // The number was set directly: it decides, and names the port.
    InputPortName = InputPort >= 0 && InputPort < count ? names[InputPort] : std::string();
  } else if (!InputPortName.empty()) {
    InputPort = port_names::Find(names, InputPortName, InputPort);
  }
  InputNameFor = InputPort;
  if (InputPort < 0 || InputPort >= count || !MidiIn) {
    if (!InputPortName.empty()) {
      Fail("Error: the MIDI thru port '" + InputPortName + "' is not connected !!!");
    }
    Fail("Wrong MIDI Input port");
  }
  return InputPort;
}

bool Palomet::Poll_MidiPorts() {
  if (!MidiOut) {
    return false;
  }
  // JACK tells of every change at once; elsewhere the lists are compared,
  // at most once a second.
  const auto now = std::chrono::steady_clock::now();
  if (!Output->TakePortsChanged() &&
      (Output->TellsPortChanges() || now - LastPortLook < std::chrono::seconds(1))) {
    return false;
  }
  LastPortLook = now;
  std::vector<std::string> outputs = PortNames_MidiOutput();
  std::vector<std::string> inputs = PortNames_MidiInput();
  if (outputs == SeenOutputs && inputs == SeenInputs) {
    return false;
  }
  SeenOutputs = std::move(outputs);
  SeenInputs = std::move(inputs);
  InputPortCount = static_cast<int32_t>(SeenInputs.size());

  std::optional<EngineReport> outputReport = Output->Follow();
  if (!InputPortName.empty() && InputPort == InputNameFor) {
    const int port = port_names::Find(SeenInputs, InputPortName, InputPort);
    if (InputPortOpen && port != InputPort) {
      ClosePort_MidiInput(); // its device has gone (or moved): follow it
    }
    InputPort = port;
    InputNameFor = port;
    if (port >= 0 && !InputPortOpen) {
      OpenPort_MidiInput();
    }
  }
  if (outputReport) {
    Fail(*outputReport);
  }
  return true;
}

void Palomet::SendMessage(std::vector<unsigned char>& message) {
  try {
    Output->Send(message, std::chrono::milliseconds(PauseTime));
  } catch (const LinkFailure& failure) {
    Fail(failure.Report);
  }
}

void Palomet::OpenPort_MidiInput() {
  OpenInput(true, false);
}

void Palomet::ListenPort_MidiInput(bool everything) {
  OpenInput(false, everything);
}

void Palomet::Panic() {
  try {
    Output->Panic();
  } catch (const LinkFailure& failure) {
    Fail(failure.Report);
  }
}

void Palomet::OpenInput(bool forward, bool everything) {
  const int port = InputTarget();
  InputMidiError.clear();
  try {
    MidiIn->openPort(static_cast<unsigned>(port), INPUT_PORT_NAME);
  } catch (const RtMidiError& e) {
    InputMidiError = e.getMessage();
  }
  if (!InputMidiError.empty()) {
    MidiIn->closePort();
    std::string text = InputMidiError;
    InputMidiError.clear();
    Fail(EngineReport::LibraryError(text));
  }
  ListenOnly = !forward;
  if (forward) {
    try {
      Output->StartThru();
    } catch (const LinkFailure& failure) {
      Output->StopThru();
      MidiIn->closePort();
      Fail(failure.Report);
    }
  }
  Sender->Accept();
  ThruCallbackSet = true;
  // System exclusive and timing pass; active sensing is dropped.
  MidiIn->ignoreTypes(false, false, !everything);
  InputPortOpen = true;
}

void Palomet::ClosePort_MidiInput() {
  // What arrived before the thru stopped still goes out; only an output that
  // takes nothing for a whole second leaves messages behind.
  const std::size_t unsent = Sender->Stop(std::chrono::seconds(1));
  const std::size_t dropped = Output->StopThru();
  // The sender takes no more messages now (Stop above), which is what
  // removing the thru's callback means here.
  ThruCallbackSet = false;
  if (MidiIn) {
    if (!Output->MidiSystemGone()) {
      MidiIn->closePort();
    }
  }
  InputPortOpen = false;
  if (unsent > 0) {
    Warn("Error: " + std::to_string(unsent) +
         " MIDI thru messages could not be forwarded before the thru stopped; they were dropped "
         "!!!");
  }
  if (dropped > 0) {
    Warn("Error: " + std::to_string(dropped) +
         " MIDI thru messages were dropped while the MIDI output port could not be used !!!");
  }
}

std::string Palomet::GetPortname_MidiOutput(int port) {
  if (!MidiOut) {
    Fail(EngineReport::LibraryError("No MIDI output system is available."));
  }
  try {
    return Output->PortName(port);
  } catch (const LinkFailure& failure) {
    Fail(failure.Report);
  }
}

std::string Palomet::GetPortname_MidiInput(int port) {
  if (!MidiIn) {
    Fail(EngineReport::LibraryError("No MIDI input system is available."));
  }
  // RtMidi reads past its list for a number it does not have.
  if (port < 0 || port >= InputPortCount) {
    Fail("Wrong MIDI Input port");
  }
  InputMidiError.clear();
  std::string name;
  try {
    name = MidiIn->getPortName(static_cast<unsigned>(port));
  } catch (const RtMidiError& e) {
    InputMidiError = e.getMessage();
  }
  if (!InputMidiError.empty()) {
    std::string text = InputMidiError;
    InputMidiError.clear();
    Fail(EngineReport::LibraryError(text));
  }
  return name;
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
