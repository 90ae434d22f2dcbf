#include "rtmidi_output.h"

#include "held_notes.h"
#include "midi_system.h"
#include "palomet.h"
#include "port_names.h"

#include <algorithm>

namespace {

// How often the thru tries again a port that failed: often enough to pick
// up a sampler that is back within a moment, seldom enough that a flood of
// input does not register and drop a port for every message.
constexpr auto THRU_RETRY = std::chrono::milliseconds(500);

const char* const WRONG_OUTPUT_PORT = "Wrong MIDI Output port";

// RtMidi calls this instead of printing a warning or throwing; the link
// reads the text right after the call that raised it.
void KeepMidiError(RtMidiError::Type, const std::string& text, void* userData) {
  auto* pending = static_cast<std::string*>(userData);
  if (pending->empty()) {
    *pending = text;
  }
}

[[noreturn]] void Fail(EngineReport report) {
  throw LinkFailure{std::move(report)};
}

} // namespace

// ALSA shows the port as "Palomet:to sampler".
const char* const RtMidiOutput::PORT_NAME = "to sampler";

RtMidiOutput::RtMidiOutput(std::unique_ptr<RtMidiOut>& out, LinkFields fields, OwnTest own,
                           const std::atomic<bool>& interrupted, MidiMonitor& monitor)
    : Out(out), Fields(fields),
      Choice(PortChoice::OUTPUT, fields.OutputPort, fields.OutputPortName), Own(std::move(own)),
      Interrupted(interrupted), Monitor(monitor) {
  if (Out) {
    Out->setErrorCallback(KeepMidiError, &MidiError);
  }
}

void RtMidiOutput::FailWithLibraryTextLocked() {
  std::string text = MidiError;
  MidiError.clear();
  Fail(EngineReport::LibraryError(text));
}

std::vector<std::string> RtMidiOutput::PortNamesLocked() {
  std::vector<std::string> names;
  if (!Out) {
    return names;
  }
  MidiError.clear();
  for (std::string& name : midi_system::StableNames_MidiPorts(*Out)) {
    if (!Own(name)) {
      names.push_back(std::move(name));
    }
  }
  // A port that went between the count and its name only shows as an
  // empty name; the next look sees the list as it is.
  MidiError.clear();
  return names;
}

void RtMidiOutput::OpenLocked(bool engineThread) {
  if (!Out) {
    Fail(EngineReport::Error(WRONG_OUTPUT_PORT));
  }
  const PortChoice::Target target = Choice.Resolve(PortNamesLocked(), Fields.OutputPortCount);
  if (engineThread) {
    Choice.Take(target);
  }
  if (!target.Valid) {
    Lost = !target.Name.empty();
    Fail(Choice.Unusable(target));
  }
  // RtMidi opens by its own number: taken from a fresh list, by the name,
  // right before the opening.
  const int number = midi_system::LibraryNumber_MidiPort(*Out, target.Port, target.Name, Own);
  MidiError.clear();
  if (number < 0) {
    Lost = true;
    Fail(Choice.Unusable(target));
  }
  MidiError.clear();
  try {
    Out->openPort(static_cast<unsigned>(number), PORT_NAME);
  } catch (const RtMidiError& e) {
    MidiError = e.getMessage();
  }
  if (!MidiError.empty() || !Out->isPortOpen()) {
    if (MidiError.empty()) {
      MidiError = "The MIDI output port could not be opened.";
    }
    Out->closePort();
    FailWithLibraryTextLocked();
  }
  Fields.OutputPortOpen = true;
  Lost = false;
}

void RtMidiOutput::OpenIfClosedLocked() {
  if (!Fields.OutputPortOpen) {
    OpenLocked();
  }
}

void RtMidiOutput::CloseLocked() {
  ReleaseThruNotesLocked();
  if (Out) {
    Out->closePort();
  }
  Fields.OutputPortOpen = false;
}

void RtMidiOutput::TransmitLocked(const Message& message, MonitorDirection direction) {
  MidiError.clear();
  try {
    Out->sendMessage(&message);
  } catch (const RtMidiError& e) {
    MidiError = e.getMessage();
  }
  if (!MidiError.empty()) {
    FailWithLibraryTextLocked();
  }
  Monitor.Note(direction, message);
}

void RtMidiOutput::Open() {
  std::lock_guard<std::mutex> lock(Lock);
  OpenLocked();
}

void RtMidiOutput::Close() {
  std::lock_guard<std::mutex> lock(Lock);
  CloseLocked();
}

LinkMove RtMidiOutput::MoveLocked(int port, const std::string& name) {
  LinkMove result;
  CloseLocked();
  Choice.Set(port, name);
  Lost = false;
  result.Dropped = TakeThruDroppedLocked();
  // A port that is not there is left for the thru to report with its first
  // message; one that fails to open is reported now, to the user who chose
  // it, and not once more by the thru.
  if (ThruForwarding && port >= 0 && !name.empty()) {
    try {
      OpenLocked();
    } catch (const LinkFailure& failure) {
      ThruFailed = true;
      LastThruAttempt = std::chrono::steady_clock::now();
      result.Failure = failure.Report;
    }
  }
  return result;
}

LinkMove RtMidiOutput::SetPort(int port) {
  std::lock_guard<std::mutex> lock(Lock);
  const std::vector<std::string> names = PortNamesLocked();
  const bool listed =
      port >= 0 && port < std::min(static_cast<int>(names.size()), Fields.OutputPortCount);
  return MoveLocked(port, listed ? names[port] : std::string());
}

LinkMove RtMidiOutput::SetPortName(const std::string& name, int hint) {
  std::lock_guard<std::mutex> lock(Lock);
  LinkMove result = MoveLocked(port_names::Find(PortNamesLocked(), name, hint), name);
  Lost = Fields.OutputPort < 0 && !name.empty();
  return result;
}

std::vector<std::string> RtMidiOutput::PortNames() {
  std::lock_guard<std::mutex> lock(Lock);
  return PortNamesLocked();
}

std::optional<EngineReport> RtMidiOutput::Follow() {
  std::lock_guard<std::mutex> lock(Lock);
  const std::vector<std::string> names = PortNamesLocked();
  Fields.OutputPortCount = static_cast<int32_t>(names.size());
  if (!Choice.FollowsName()) {
    return std::nullopt; // the number alone decides
  }
  const int port = port_names::Find(names, Fields.OutputPortName, Fields.OutputPort);
  if (port < 0 && Fields.OutputPortOpen) {
    // The device has gone: close, and come back by name.
    CloseLocked();
    Lost = true;
  }
  // A port whose number moved keeps its connection; only the number
  // follows it.
  Choice.Set(port, Fields.OutputPortName);
  if (port >= 0 && Lost && !Fields.OutputPortOpen) {
    try {
      OpenLocked();
    } catch (const LinkFailure& failure) {
      // Said once; the next message tries again.
      Lost = false;
      return failure.Report;
    }
  }
  return std::nullopt;
}

void RtMidiOutput::Send(const Message& message, std::chrono::milliseconds pause) {
  if (Interrupted) {
    Fail(EngineReport::Interruption());
  }
  {
    std::lock_guard<std::mutex> lock(Lock);
    OpenIfClosedLocked();
  }
  // The pause lets the sampler act on one switch before the next arrives.
  if (!SleepUnlessInterrupted(pause, Interrupted)) {
    Fail(EngineReport::Interruption());
  }
  std::lock_guard<std::mutex> lock(Lock);
  OpenIfClosedLocked();
  TransmitLocked(message, MONITOR_OUT);
}

void RtMidiOutput::Panic() {
  std::lock_guard<std::mutex> lock(Lock);
  OpenIfClosedLocked();
  for (const Message& message : Messages_Panic()) {
    TransmitLocked(message, MONITOR_OUT);
  }
  ReleaseThruNotesLocked();
}

std::string RtMidiOutput::PortName(int port) {
  std::lock_guard<std::mutex> lock(Lock);
  if (!Out) {
    Fail(EngineReport::LibraryError("No MIDI output system is available."));
  }
  if (port < 0 || port >= Fields.OutputPortCount) {
    Fail(EngineReport::Error(WRONG_OUTPUT_PORT));
  }
  // The engine's own ports are not counted: the library's number is found
  // by skipping them. RtMidi reads past its list for a number it does not
  // have.
  MidiError.clear();
  std::string name;
  try {
    const std::vector<std::string> listed = PortNamesLocked();
    const int number = port < static_cast<int>(listed.size())
                           ? midi_system::LibraryNumber_MidiPort(*Out, port, listed[port], Own)
                           : -1;
    if (number >= 0) {
      name = Out->getPortName(static_cast<unsigned>(number)); // it may have gone since the count
    }
  } catch (const RtMidiError& e) {
    MidiError = e.getMessage();
  }
  if (!MidiError.empty()) {
    FailWithLibraryTextLocked();
  }
  return name;
}

void RtMidiOutput::StartThru() {
  std::lock_guard<std::mutex> lock(Lock);
  ThruForwarding = true;
  ThruFailed = false;
  ThruDropped = 0;
  // Opening registers a port with the MIDI system; done here, the first
  // forwarded message need not wait for it.
  if (!Fields.OutputPortOpen && Fields.OutputPort >= 0) {
    OpenLocked();
  }
}

std::size_t RtMidiOutput::StopThru() {
  std::lock_guard<std::mutex> lock(Lock);
  ThruForwarding = false;
  ReleaseThruNotesLocked();
  return TakeThruDroppedLocked();
}

std::size_t RtMidiOutput::TakeThruDroppedLocked() {
  const std::size_t dropped = ThruDropped;
  ThruDropped = 0;
  ThruFailed = false;
  return dropped;
}

std::optional<EngineReport> RtMidiOutput::ThruUnavailable(const EngineReport& failure) {
  if (!ThruFailed) {
    ThruFailed = true;
    return failure;
  }
  ++ThruDropped;
  return std::nullopt;
}

std::optional<EngineReport> RtMidiOutput::Forward(const Message& message,
                                                  std::size_t& droppedBefore) {
  std::lock_guard<std::mutex> lock(Lock);
  if (!ThruForwarding) {
    return std::nullopt;
  }
  if (!Fields.OutputPortOpen) {
    const auto now = std::chrono::steady_clock::now();
    if (ThruFailed && now - LastThruAttempt < THRU_RETRY) {
      ++ThruDropped;
      return std::nullopt;
    }
    LastThruAttempt = now;
    try {
      OpenLocked(false);
    } catch (const LinkFailure& failure) {
      return ThruUnavailable(failure.Report);
    }
  }
  try {
    TransmitLocked(message, MONITOR_THRU);
  } catch (const LinkFailure& failure) {
    return ThruUnavailable(failure.Report);
  }
  ThruNotes.Track(message.data(), message.size());
  if (ThruFailed) {
    droppedBefore = TakeThruDroppedLocked();
  }
  return std::nullopt;
}

void RtMidiOutput::ReleaseThruNotesLocked() {
  if (Fields.OutputPortOpen && Out) {
    for (int channel = 0; channel < MIDI_CHANNEL_COUNT; ++channel) {
      for (int note = 0; note < MIDI_NOTE_COUNT; ++note) {
        if (!ThruNotes.Held(channel, note)) {
          continue;
        }
        Message off(3);
        HeldNotes::NoteOff(channel, note, off.data());
        try {
          Out->sendMessage(&off);
          Monitor.Note(MONITOR_OUT, off);
        } catch (const RtMidiError&) {
          // The port is going away; nothing more can reach the sampler.
        }
      }
    }
  }
  ThruNotes.ForgetAll();
  MidiError.clear();
}
