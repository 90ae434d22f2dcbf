#include "rtmidi_link.h"

#include "midi_bytes.h"
#include "midi_system.h"
#include "palomet.h"
#include "port_names.h"

namespace {

// RtMidi calls this instead of printing a warning or throwing; the link
// reads the text right after the call that raised it and reports it.
void KeepMidiError(RtMidiError::Type, const std::string& text, void* userData) {
  auto* pending = static_cast<std::string*>(userData);
  if (pending->empty()) {
    *pending = text;
  }
}

[[noreturn]] void Fail(EngineReport report) {
  throw LinkFailure{std::move(report)};
}

// What arrived before the thru stopped still goes out; only an output that
// takes nothing for this long leaves messages behind.
constexpr auto THRU_DRAINS = std::chrono::seconds(1);

} // namespace

// ALSA shows them as "Palomet:to sampler" and "Palomet Thru:thru in".
const char* const RtMidiLink::OUTPUT_CLIENT = "Palomet";
const char* const RtMidiLink::INPUT_CLIENT = "Palomet Thru";
const char* const RtMidiLink::INPUT_PORT = "thru in";

RtMidiLink::RtMidiLink(RtMidi::Api api, std::unique_ptr<RtMidiOut>& out,
                       std::unique_ptr<RtMidiIn>& in, void* callbackOwner, LinkFields fields,
                       const std::atomic<bool>& interrupted, MidiMonitor& monitor,
                       LinkReports reports)
    : Api(api), In(in), CallbackOwner(callbackOwner), Fields(fields), Monitor(monitor),
      Reports(std::move(reports)),
      InputChoice(PortChoice::INPUT, fields.InputPort, fields.InputPortName),
      Output(out, fields, Own(), interrupted, monitor),
      Sender(std::make_unique<ThruSender>([this](const Message& m) { ForwardFromThru(m); })) {}

RtMidiLink::~RtMidiLink() {
  // Only with no input left to call back may the sender thread go.
  In.reset();
  Sender.reset();
}

std::string RtMidiLink::Init_Input() {
  std::string error;
  In = midi_system::Create_MidiInput(Api, INPUT_CLIENT, error);
  if (!In) {
    return error;
  }
  In->setErrorCallback(KeepMidiError, &InputMidiError);
  // Set once for the input's whole life, never taken back while the port is
  // open: RtMidi clears the callback's function before its flag, so a message
  // delivered at that moment would call a null function. Whether the thru
  // takes messages is the sender's to decide (ThruSender::Accept and Stop).
  In->setCallback(Palomet_Callback_MidiThru, CallbackOwner);
  return "";
}

midi_system::OwnTest RtMidiLink::Own() const {
  return [this](const std::string& name) { return IsOwn(name); };
}

bool RtMidiLink::IsOwn(const std::string& name) const {
  // As ALSA names ports: "<client>:<port>".
  return name == std::string(OUTPUT_CLIENT) + ":" + RtMidiOutput::PORT_NAME ||
         name == std::string(INPUT_CLIENT) + ":" + INPUT_PORT;
}

std::vector<std::string> RtMidiLink::PortNames_Output() {
  return Output.PortNames();
}

std::vector<std::string> RtMidiLink::PortNames_Input() {
  std::vector<std::string> names;
  if (!In) {
    return names;
  }
  for (std::string& name : midi_system::StableNames_MidiPorts(*In)) {
    if (!IsOwn(name)) {
      names.push_back(std::move(name));
    }
  }
  InputMidiError.clear();
  return names;
}

std::string RtMidiLink::PortName_Output(int port) {
  return Output.PortName(port);
}

void RtMidiLink::FailWithInputText() {
  std::string text = InputMidiError;
  InputMidiError.clear();
  Fail(EngineReport::LibraryError(text));
}

std::string RtMidiLink::PortName_Input(int port) {
  if (!In) {
    Fail(EngineReport::LibraryError("No MIDI input system is available."));
  }
  // RtMidi reads past its list for a number it does not have.
  if (port < 0 || port >= Fields.InputPortCount) {
    Fail(EngineReport::Error("Wrong MIDI Input port"));
  }
  const std::vector<std::string> listed = PortNames_Input();
  InputMidiError.clear();
  std::string name;
  try {
    const int number = port < static_cast<int>(listed.size())
                           ? midi_system::LibraryNumber_MidiPort(*In, port, listed[port], Own())
                           : -1;
    if (number >= 0) {
      name = In->getPortName(static_cast<unsigned>(number)); // it may have gone since the count
    }
  } catch (const RtMidiError& e) {
    InputMidiError = e.getMessage();
  }
  if (!InputMidiError.empty()) {
    FailWithInputText();
  }
  return name;
}

LinkMove RtMidiLink::SetPortName_Output(const std::string& name, int hint) {
  if (IsOwn(name)) {
    Fail(PortChoice(PortChoice::OUTPUT, Fields.OutputPort, Fields.OutputPortName).Own(name));
  }
  return Output.SetPortName(name, hint);
}

void RtMidiLink::SetPortName_Input(const std::string& name, int hint) {
  if (IsOwn(name)) {
    Fail(InputChoice.Own(name));
  }
  InputChoice.Set(port_names::Find(PortNames_Input(), name, hint), name);
}

void RtMidiLink::Open_Input(bool forward, bool everything) {
  const std::vector<std::string> names = PortNames_Input();
  const PortChoice::Target target = InputChoice.Resolve(names, Fields.InputPortCount);
  InputChoice.Take(target);
  if (!target.Valid || !In) {
    Fail(InputChoice.Unusable(target));
  }
  // RtMidi opens by its own number, which counts the engine's own ports.
  const int number = midi_system::LibraryNumber_MidiPort(*In, target.Port, target.Name, Own());
  InputMidiError.clear();
  if (number < 0) {
    Fail(InputChoice.Unusable(target));
  }
  try {
    In->openPort(static_cast<unsigned>(number), INPUT_PORT);
  } catch (const RtMidiError& e) {
    InputMidiError = e.getMessage();
  }
  if (!InputMidiError.empty()) {
    In->closePort();
    FailWithInputText();
  }
  ListenOnly = !forward;
  if (forward) {
    try {
      Output.StartThru();
    } catch (const LinkFailure&) {
      Output.StopThru();
      In->closePort();
      throw;
    }
  }
  Sender->Accept();
  Fields.ThruCallbackSet = true;
  // System exclusive and timing pass; active sensing only where someone
  // looks at it: the monitor sees it, the thru never forwards it.
  In->ignoreTypes(false, false, !(forward || everything));
  Fields.InputPortOpen = true;
}

LinkMove RtMidiLink::Close_Input() {
  LinkMove result;
  result.Unsent = Sender->Stop(THRU_DRAINS);
  result.Dropped = Output.StopThru();
  // The sender takes no more messages now (Stop above), which is what
  // removing the thru's callback means here.
  Fields.ThruCallbackSet = false;
  if (In) {
    In->closePort();
  }
  Fields.InputPortOpen = false;
  return result;
}

void RtMidiLink::ForwardFromThru(const Message& message) {
  Monitor.Note(MONITOR_IN, message);
  if (ListenOnly || message == Message{MIDI_ACTIVE_SENSING}) {
    return;
  }
  std::size_t droppedBefore = 0;
  const std::optional<EngineReport> report = Output.Forward(message, droppedBefore);
  if (report && Reports.Report) {
    Reports.Report(*report);
  }
  if (droppedBefore > 0 && Reports.Dropped) {
    Reports.Dropped(THRU_DROPPED_OUTPUT_UNUSABLE, droppedBefore);
  }
  if (const std::size_t overflowed = Sender->TakeOverflowed(); overflowed > 0 && Reports.Dropped) {
    Reports.Dropped(THRU_DROPPED_OVERFLOW, overflowed);
  }
}

bool RtMidiLink::Poll() {
  if (Api == RtMidi::UNSPECIFIED) {
    return false;
  }
  // Nothing tells of changes: the lists are compared, at most once a second.
  const auto now = std::chrono::steady_clock::now();
  if (now - LastPortLook < std::chrono::seconds(1)) {
    return false;
  }
  LastPortLook = now;
  std::vector<std::string> outputs = PortNames_Output();
  std::vector<std::string> inputs = PortNames_Input();
  if (outputs == SeenOutputs && inputs == SeenInputs) {
    return false;
  }
  SeenOutputs = std::move(outputs);
  SeenInputs = std::move(inputs);
  Fields.InputPortCount = static_cast<int32_t>(SeenInputs.size());

  std::optional<EngineReport> outputReport = Output.Follow();
  if (InputChoice.FollowsName()) {
    const int port = port_names::Find(SeenInputs, Fields.InputPortName, Fields.InputPort);
    if (Fields.InputPortOpen && port < 0) {
      // Its device has gone: follow it.
      const LinkMove stopped = Close_Input();
      if (stopped.Dropped > 0 && Reports.Dropped) {
        Reports.Dropped(THRU_DROPPED_OUTPUT_UNUSABLE, stopped.Dropped);
      }
    }
    InputChoice.Set(port, Fields.InputPortName);
    if (port >= 0 && !Fields.InputPortOpen) {
      Open_Input(true, false);
    }
  }
  if (outputReport) {
    Fail(*outputReport);
  }
  return true;
}
