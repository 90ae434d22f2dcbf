// The engine object, its MIDI ports, the send step and the MIDI thru.
#include "palomet.h"

#include "midi_system.h"
#include "thru_sender.h"

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <thread>

namespace {

// JACK shows these as "Palomet:to sampler" and "Palomet Thru:thru in".
const char* const OUTPUT_CLIENT_NAME = "Palomet";
const char* const INPUT_CLIENT_NAME = "Palomet Thru";
const char* const OUTPUT_PORT_NAME = "to sampler";
const char* const INPUT_PORT_NAME = "thru in";

// RtMidi calls this instead of printing a warning or throwing; the engine
// reads the text right after the call that raised it and reports it.
void KeepMidiError(RtMidiError::Type, const std::string& text, void* userData) {
  auto* pending = static_cast<std::string*>(userData);
  if (pending->empty()) {
    *pending = text;
  }
}

// The library's text as RtMidiError::printMessage() would write it.
std::string LibraryText(const std::string& message) {
  return "\n" + message + "\n\n";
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
  ClosePort_MidiOutput();
  ClosePort_MidiInput();
  if (MidiSystemGone()) {
    midi_system::KeepUnclosed(std::move(MidiOut));
    midi_system::KeepUnclosed(std::move(MidiIn));
  }
  MidiOut.reset();
  MidiIn.reset();
  // Only now, with no input left to call back, may the sender thread go.
  Sender.reset();
  CompatibilityList.clear();
}

bool Palomet::MidiSystemGone() const {
  return OutputWatch && OutputWatch->ServerGone();
}

void Palomet::WriteErrorText(const char* text) {
  std::fputs(text, stderr);
  std::fflush(stderr);
  std::cout.flush();
  std::fflush(stdout);
}

void Palomet::ReportError(const char* text) {
  WriteErrorText(text);
  // _Exit, not exit: the error may be found on the thru's sender thread,
  // where running the process's exit handlers could deadlock with it.
  std::_Exit(1);
}

void Palomet::Init_MidiOutput() {
  midi_system::OutputChoice choice = midi_system::Choose_MidiOutput(OUTPUT_CLIENT_NAME);
  if (!choice.AnyConstructed) {
    ReportError(LibraryText(choice.LastError).c_str());
  }
  MidiApi = choice.Api;
  MidiApiUsable = choice.Out != nullptr;
  MidiOut = std::move(choice.Out);
  OutputPortCount = MidiOut ? static_cast<int32_t>(MidiOut->getPortCount()) : 0;
  if (MidiOut) {
    MidiOut->setErrorCallback(KeepMidiError, &OutputMidiError);
    if (MidiApi == RtMidi::UNIX_JACK) {
      OutputWatch = midi_system::JackWatch::Start();
    }
  }
  if (OutputPortCount > 0) {
    OutputPort = 0;
  }
}

void Palomet::Init_MidiInput() {
  InputPortCount = 0;
  if (!MidiApiUsable) {
    // No MIDI system runs: the program starts without ports.
    return;
  }
  std::string error;
  MidiIn = midi_system::Create_MidiInput(MidiApi, INPUT_CLIENT_NAME, error);
  if (!MidiIn) {
    if (!error.empty()) {
      ReportError(LibraryText(error).c_str());
    }
    return;
  }
  MidiIn->setErrorCallback(KeepMidiError, &InputMidiError);
  InputPortCount = static_cast<int32_t>(MidiIn->getPortCount());
}

void Palomet::ReportPendingMidiError(std::string& pending) {
  if (pending.empty()) {
    return;
  }
  std::string text = LibraryText(pending);
  pending.clear();
  ReportError(text.c_str());
}

void Palomet::OpenOutput_Locked() {
  if (OutputPort < 0 || OutputPort >= OutputPortCount || !MidiOut) {
    ReportError("Wrong MIDI Output port");
  }
  CheckMidiSystem_Locked();
  OutputMidiError.clear();
  std::string destination;
  try {
    destination = MidiOut->getPortName(static_cast<unsigned>(OutputPort));
    MidiOut->openPort(static_cast<unsigned>(OutputPort), OUTPUT_PORT_NAME);
  } catch (const RtMidiError& e) {
    OutputMidiError = e.getMessage();
  }
  if (!OutputMidiError.empty() || !MidiOut->isPortOpen()) {
    if (OutputMidiError.empty()) {
      OutputMidiError = "The MIDI output port could not be opened.";
    }
    MidiOut->closePort();
    ReportPendingMidiError(OutputMidiError);
  }
  OutputPortOpen = true;
  OutputJustOpened = true;
  if (OutputWatch) {
    OutputWatch->Watch(destination);
  }
}

void Palomet::OpenOutputIfClosed_Locked() {
  if (!OutputPortOpen) {
    OpenOutput_Locked();
  }
}

void Palomet::CheckMidiSystem_Locked() {
  if (OutputWatch && OutputWatch->ServerGone()) {
    // Nothing drains RtMidi's buffer any more: a send would hang for good,
    // and every other call would only fail.
    OutputPortOpen = false;
    ReportError("Error: the MIDI system (JACK server) has stopped; restart Palomet to reconnect "
                "!!!");
  }
}

void Palomet::Transmit_Locked(const std::vector<unsigned char>& message) {
  CheckMidiSystem_Locked();
  if (OutputWatch && OutputWatch->WatchedPortGone()) {
    CloseOutput_Locked();
    ReportError("Error: the MIDI output port has gone !!!");
  }
  OutputMidiError.clear();
  try {
    MidiOut->sendMessage(&message);
  } catch (const RtMidiError& e) {
    OutputMidiError = e.getMessage();
  }
  ReportPendingMidiError(OutputMidiError);
}

void Palomet::OpenPort_MidiOutput() {
  std::lock_guard<std::mutex> lock(OutputLock);
  OpenOutput_Locked();
}

void Palomet::CloseOutput_Locked() {
  ReleaseThruNotes_Locked();
  if (MidiOut && !MidiSystemGone()) {
    MidiOut->closePort();
  }
  OutputPortOpen = false;
}

void Palomet::ClosePort_MidiOutput() {
  std::lock_guard<std::mutex> lock(OutputLock);
  CloseOutput_Locked();
}

void Palomet::SetPort_MidiOutput(int port) {
  {
    std::lock_guard<std::mutex> lock(OutputLock);
    CloseOutput_Locked();
    OutputPort = port;
    if (ThruForwarding) {
      OpenOutputForThru_Locked();
    }
  }
  SettleOutput();
}

void Palomet::OpenOutputForThru_Locked() {
  // An invalid index is left for the thru to report with its first message.
  if (!OutputPortOpen && OutputPort >= 0 && OutputPort < OutputPortCount && MidiOut) {
    OpenOutput_Locked();
  }
}

void Palomet::SettleOutput() {
  bool justOpened;
  {
    std::lock_guard<std::mutex> lock(OutputLock);
    justOpened = OutputJustOpened;
    OutputJustOpened = false;
  }
  // JACK carries nothing through a new connection until the server has taken
  // it into its graph, a cycle or two later; a message sent at once (with a
  // short pause, or on a busy machine) would be lost.
  if (justOpened && OutputWatch) {
    OutputWatch->WaitForCycles(2);
  }
}

void Palomet::SendMessage(std::vector<unsigned char>& message) {
  {
    std::lock_guard<std::mutex> lock(OutputLock);
    OpenOutputIfClosed_Locked();
  }
  SettleOutput();
  // The pause lets the sampler act on one switch before the next arrives.
  // It is taken without the lock, so the thru keeps flowing meanwhile.
  if (PauseTime > 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(PauseTime));
  }
  std::lock_guard<std::mutex> lock(OutputLock);
  OpenOutputIfClosed_Locked();
  Transmit_Locked(message);
}

void Palomet::OpenPort_MidiInput() {
  if (InputPort < 0 || InputPort >= InputPortCount || !MidiIn) {
    ReportError("Wrong MIDI Input port");
  }
  InputMidiError.clear();
  try {
    MidiIn->openPort(static_cast<unsigned>(InputPort), INPUT_PORT_NAME);
  } catch (const RtMidiError& e) {
    InputMidiError = e.getMessage();
  }
  if (!InputMidiError.empty()) {
    MidiIn->closePort();
    ReportPendingMidiError(InputMidiError);
  }
  {
    std::lock_guard<std::mutex> lock(OutputLock);
    ThruForwarding = true;
    OpenOutputForThru_Locked();
  }
  SettleOutput();
  Sender->Accept();
  MidiIn->setCallback(Palomet_Callback_MidiThru, this);
  ThruCallbackSet = true;
  // System exclusive and timing pass; active sensing is dropped.
  MidiIn->ignoreTypes(false, false, true);
  InputPortOpen = true;
}

void Palomet::ClosePort_MidiInput() {
  // What arrived before the thru stopped still goes out; only an output that
  // takes nothing for a whole second leaves messages behind.
  std::size_t dropped = Sender->Stop(std::chrono::seconds(1));
  if (dropped > 0) {
    std::fprintf(stderr,
                 "Error: %zu MIDI thru messages could not be forwarded before the thru stopped; "
                 "they were dropped !!!\n",
                 dropped);
    std::fflush(stderr);
  }
  {
    std::lock_guard<std::mutex> lock(OutputLock);
    ThruForwarding = false;
    ReleaseThruNotes_Locked();
  }
  if (MidiIn) {
    if (ThruCallbackSet) {
      MidiIn->cancelCallback();
      ThruCallbackSet = false;
    }
    if (!MidiSystemGone()) {
      MidiIn->closePort();
    }
  }
  InputPortOpen = false;
}

std::string Palomet::NamePort(RtMidi* midi, int port, std::string& pending, const char* system) {
  if (midi == nullptr) {
    ReportError(LibraryText(std::string("No MIDI ") + system + " system is available.").c_str());
  }
  pending.clear();
  std::string name;
  try {
    name = midi->getPortName(static_cast<unsigned>(port));
  } catch (const RtMidiError& e) {
    pending = e.getMessage();
  }
  ReportPendingMidiError(pending);
  return name;
}

std::string Palomet::GetPortname_MidiOutput(int port) {
  std::lock_guard<std::mutex> lock(OutputLock);
  return NamePort(MidiOut.get(), port, OutputMidiError, "output");
}

std::string Palomet::GetPortname_MidiInput(int port) {
  return NamePort(MidiIn.get(), port, InputMidiError, "input");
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
