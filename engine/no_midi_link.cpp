/*
 * Stands in for a real link: calls that need a port end in Fail, which throws a LinkFailure for
 * the caller to report, while the setters only record the choice and closing only clears flags.
 */
#include "no_midi_link.h"

namespace {

[[noreturn]] void Fail(EngineReport report) {
  throw LinkFailure{std::move(report)};
}

} // namespace

std::string NoMidiLink::PortName_Output(int) {
  Fail(EngineReport::LibraryError("No MIDI output system is available."));
}

std::string NoMidiLink::PortName_Input(int) {
  Fail(EngineReport::LibraryError("No MIDI input system is available."));
}

void NoMidiLink::Open_Output() {
  Fail(EngineReport::Error("Wrong MIDI Output port"));
}

LinkMove NoMidiLink::SetPort_Output(int port) {
  OutputChoice.Set(port, "");
  return {};
}

LinkMove NoMidiLink::SetPortName_Output(const std::string& name, int) {
  // With no list to search, the name has no number yet, hence -1.
  OutputChoice.Set(-1, name);
  return {};
}

void NoMidiLink::SetPortName_Input(const std::string& name, int) {
  InputChoice.Set(-1, name);
}

void NoMidiLink::Open_Input(bool, bool) {
  // Resolving against an empty list finds no port, so the report is worded from the remembered
  // choice.
  Fail(InputChoice.Unusable(InputChoice.Resolve({}, 0)));
}

LinkMove NoMidiLink::Close_Input() {
  Fields.InputPortOpen = false;
  Fields.ThruCallbackSet = false;
  return {};
}

bool NoMidiLink::Receive_FromSampler(Message&, std::chrono::steady_clock::time_point) {
  Fail(EngineReport::LibraryError("No MIDI input system is available."));
}
