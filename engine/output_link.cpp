#include "output_link.h"

#include "midi_system.h"
#include "palomet.h"
#include "port_names.h"

#include <algorithm>
#include <limits>
#include <thread>

namespace {

// RtMidi's JACK output passes a message through a 16384-byte ring buffer
// that also holds the message's length (an int) and keeps one byte free;
// anything larger is dropped without a word.
constexpr std::size_t JACK_MAX_MESSAGE =
    16384 - 1 - sizeof(int); // 16379, measured: 16380 never arrives

// How often the thru tries again a port that failed: often enough to pick
// up a sampler that is back within a moment, seldom enough that a flood of
// input does not register and drop a port for every message.
constexpr auto THRU_RETRY = std::chrono::milliseconds(500);

// How long a new JACK connection may take to carry messages at least,
// whatever the server's cycle.
constexpr auto NEW_CONNECTION_SETTLES = std::chrono::milliseconds(25);

constexpr unsigned char NOTE_OFF = 0x80;
constexpr unsigned char NOTE_ON = 0x90;
constexpr unsigned char CONTROL_CHANGE = 0xB0;
constexpr unsigned char ALL_SOUND_OFF = 120;
constexpr unsigned char ALL_NOTES_OFF = 123;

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

// JACK shows the port as "Palomet:to sampler".
const char* const OutputLink::PORT_NAME = "to sampler";

bool SleepUnlessInterrupted(std::chrono::milliseconds time, const std::atomic<bool>& interrupted) {
  // A signal handler may only set the flag, so it is looked at every few
  // milliseconds rather than waited on.
  constexpr auto slice = std::chrono::milliseconds(5);
  const auto end = std::chrono::steady_clock::now() + time;
  for (auto now = std::chrono::steady_clock::now(); now < end && !interrupted;
       now = std::chrono::steady_clock::now()) {
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(slice, end - now));
  }
  return !interrupted;
}

OutputLink::OutputLink(PortFields fields, RtMidi::Api api, const std::atomic<bool>& interrupted,
                       MidiMonitor& monitor)
    : Fields(fields), Api(api), Interrupted(interrupted), Monitor(monitor) {
  if (Fields.Out) {
    Fields.Out->setErrorCallback(KeepMidiError, &MidiError);
    if (Api == RtMidi::UNIX_JACK) {
      Watch = midi_system::JackWatch::Start();
    }
  }
}

OutputLink::~OutputLink() = default;

bool OutputLink::MidiSystemGone() const {
  return Watch && Watch->ServerGone();
}

bool OutputLink::TakePortsChanged() {
  return Watch && Watch->TakePortsChanged();
}

std::size_t OutputLink::MaxMessageSize() const {
  return Api == RtMidi::UNIX_JACK ? JACK_MAX_MESSAGE : std::numeric_limits<std::size_t>::max();
}

void OutputLink::FailWithLibraryTextLocked() {
  std::string text = MidiError;
  MidiError.clear();
  Fail(EngineReport::LibraryError(text));
}

void OutputLink::CheckMidiSystemLocked() {
  if (MidiSystemGone()) {
    // Nothing drains RtMidi's buffer any more: a send would hang for good,
    // and every other call would only fail.
    Fields.Open = false;
    Fail(EngineReport::Error(
        "Error: the MIDI system (JACK server) has stopped; restart Palomet to reconnect !!!"));
  }
}

std::vector<std::string> OutputLink::PortNamesLocked() {
  if (!Fields.Out || MidiSystemGone()) {
    return {};
  }
  MidiError.clear();
  std::vector<std::string> names = midi_system::StableNames_MidiPorts(*Fields.Out);
  // A port that went between the count and its name only shows as an
  // empty name; the next look sees the list as it is.
  MidiError.clear();
  return names;
}

int OutputLink::NumberedLocked(const std::vector<std::string>& names) const {
  // A number counts only among the ports the engine has counted (and told
  // its user of), though more may have come since: the engine's own thru
  // input among them, which must never be taken for the sampler.
  return std::min(static_cast<int>(names.size()), static_cast<int>(Fields.PortCount));
}

int OutputLink::TargetLocked(const std::vector<std::string>& names, bool engineThread) {
  int32_t port = Fields.Port;
  std::string name = Fields.Name;
  int count = static_cast<int>(names.size());
  if (port != NameFor) {
    // The number was set directly: it decides, and names the port.
    count = NumberedLocked(names);
    name = port >= 0 && port < count ? names[port] : std::string();
  } else if (!name.empty()) {
    port = port_names::Find(names, name, port);
  } else {
    count = NumberedLocked(names);
  }
  if (engineThread) {
    Fields.Name = name;
    Fields.Port = port;
    NameFor = port;
  }
  if (port < 0 || port >= count || !Fields.Out) {
    if (!name.empty()) {
      Lost = true;
      Fail(EngineReport::Error("Error: the MIDI output port '" + name + "' is not connected !!!"));
    }
    Fail(EngineReport::Error(WRONG_OUTPUT_PORT));
  }
  return port;
}

void OutputLink::OpenLocked(bool engineThread) {
  if (!Fields.Out) {
    Fail(EngineReport::Error(WRONG_OUTPUT_PORT));
  }
  CheckMidiSystemLocked();
  const int port = TargetLocked(PortNamesLocked(), engineThread);
  MidiError.clear();
  std::string destination;
  try {
    destination = Fields.Out->getPortName(static_cast<unsigned>(port));
    Fields.Out->openPort(static_cast<unsigned>(port), PORT_NAME);
  } catch (const RtMidiError& e) {
    MidiError = e.getMessage();
  }
  if (!MidiError.empty() || !Fields.Out->isPortOpen()) {
    if (MidiError.empty()) {
      MidiError = "The MIDI output port could not be opened.";
    }
    Fields.Out->closePort();
    FailWithLibraryTextLocked();
  }
  Fields.Open = true;
  JustOpened = true;
  OpenedAt = std::chrono::steady_clock::now();
  Lost = false;
  if (Watch) {
    Watch->Watch(destination);
  }
}

void OutputLink::OpenIfClosedLocked() {
  if (!Fields.Open) {
    OpenLocked();
  }
}

void OutputLink::CloseLocked() {
  ReleaseThruNotesLocked();
  if (Fields.Out && !MidiSystemGone()) {
    Fields.Out->closePort();
  }
  Fields.Open = false;
}

void OutputLink::TransmitLocked(const Message& message, MonitorDirection direction) {
  CheckMidiSystemLocked();
  if (Watch && Watch->WatchedPortGone()) {
    CloseLocked();
    Lost = !Fields.Name.empty();
    Fail(EngineReport::Error("Error: the MIDI output port has gone !!!"));
  }
  MidiError.clear();
  try {
    Fields.Out->sendMessage(&message);
  } catch (const RtMidiError& e) {
    MidiError = e.getMessage();
  }
  if (!MidiError.empty()) {
    FailWithLibraryTextLocked();
  }
  Monitor.Note(direction, message);
}

void OutputLink::Settle() {
  bool justOpened;
  std::chrono::steady_clock::time_point openedAt;
  {
    std::lock_guard<std::mutex> lock(Lock);
    justOpened = JustOpened;
    JustOpened = false;
    openedAt = OpenedAt;
  }
  // JACK carries nothing through a new connection until the server has taken
  // it into its graph, a cycle or two later; a message sent at once (with a
  // short pause, or on a busy machine) would be lost. PipeWire's JACK takes
  // longer still, measured up to 19 ms, also when its cycle is short.
  if (justOpened && Watch) {
    Watch->WaitForCycles(2);
    std::this_thread::sleep_until(openedAt + NEW_CONNECTION_SETTLES);
  }
}

void OutputLink::Open() {
  std::lock_guard<std::mutex> lock(Lock);
  OpenLocked();
}

void OutputLink::Close() {
  std::lock_guard<std::mutex> lock(Lock);
  CloseLocked();
}

OutputLinkMove OutputLink::MoveLocked(int port, const std::string& name) {
  OutputLinkMove result;
  CloseLocked();
  Fields.Port = port;
  Fields.Name = name;
  NameFor = port;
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

OutputLinkMove OutputLink::SetPort(int port) {
  OutputLinkMove result;
  {
    std::lock_guard<std::mutex> lock(Lock);
    const std::vector<std::string> names = PortNamesLocked();
    const bool listed = port >= 0 && port < NumberedLocked(names);
    result = MoveLocked(port, listed ? names[port] : std::string());
  }
  Settle();
  return result;
}

OutputLinkMove OutputLink::SetPortName(const std::string& name, int hint) {
  OutputLinkMove result;
  {
    std::lock_guard<std::mutex> lock(Lock);
    result = MoveLocked(port_names::Find(PortNamesLocked(), name, hint), name);
    Lost = Fields.Port < 0 && !name.empty();
  }
  Settle();
  return result;
}

std::vector<std::string> OutputLink::PortNames() {
  std::lock_guard<std::mutex> lock(Lock);
  return PortNamesLocked();
}

std::optional<EngineReport> OutputLink::Follow() {
  std::optional<EngineReport> report;
  {
    std::lock_guard<std::mutex> lock(Lock);
    const std::vector<std::string> names = PortNamesLocked();
    Fields.PortCount = static_cast<int32_t>(names.size());
    if (Fields.Port != NameFor || Fields.Name.empty()) {
      return std::nullopt; // the number alone decides
    }
    const int port = port_names::Find(names, Fields.Name, Fields.Port);
    if (port != Fields.Port) {
      if (Fields.Open) {
        // The device has gone (or moved in the list): close, and come back
        // by name.
        CloseLocked();
        Lost = true;
      }
      Fields.Port = port;
      NameFor = port;
    }
    if (port >= 0 && Lost && !Fields.Open) {
      try {
        OpenLocked();
      } catch (const LinkFailure& failure) {
        // Said once; the next message tries again.
        Lost = false;
        report = failure.Report;
      }
    }
  }
  Settle();
  return report;
}

void OutputLink::Send(const Message& message, std::chrono::milliseconds pause) {
  if (Interrupted) {
    Fail(EngineReport::Interruption());
  }
  {
    std::lock_guard<std::mutex> lock(Lock);
    OpenIfClosedLocked();
  }
  Settle();
  // The pause lets the sampler act on one switch before the next arrives.
  if (!SleepUnlessInterrupted(pause, Interrupted)) {
    Fail(EngineReport::Interruption());
  }
  std::lock_guard<std::mutex> lock(Lock);
  OpenIfClosedLocked();
  TransmitLocked(message, MONITOR_OUT);
}

void OutputLink::Panic() {
  {
    std::lock_guard<std::mutex> lock(Lock);
    OpenIfClosedLocked();
  }
  Settle();
  std::lock_guard<std::mutex> lock(Lock);
  OpenIfClosedLocked();
  for (const Message& message : Messages_Panic()) {
    TransmitLocked(message, MONITOR_OUT);
  }
  ReleaseThruNotesLocked();
}

std::vector<std::vector<unsigned char>> Messages_Panic() {
  std::vector<std::vector<unsigned char>> messages;
  for (unsigned char channel = 0; channel < MIDI_CHANNEL_COUNT; ++channel) {
    messages.push_back({static_cast<unsigned char>(CONTROL_CHANGE | channel), ALL_SOUND_OFF, 0});
    messages.push_back({static_cast<unsigned char>(CONTROL_CHANGE | channel), ALL_NOTES_OFF, 0});
  }
  return messages;
}

std::string OutputLink::PortName(int port) {
  std::lock_guard<std::mutex> lock(Lock);
  // RtMidi reads past its list for a number it does not have.
  if (!Fields.Out || port < 0 || port >= Fields.PortCount) {
    Fail(EngineReport::Error(WRONG_OUTPUT_PORT));
  }
  MidiError.clear();
  std::string name;
  try {
    name = Fields.Out->getPortName(static_cast<unsigned>(port));
  } catch (const RtMidiError& e) {
    MidiError = e.getMessage();
  }
  if (!MidiError.empty()) {
    FailWithLibraryTextLocked();
  }
  return name;
}

void OutputLink::StartThru() {
  {
    std::lock_guard<std::mutex> lock(Lock);
    ThruForwarding = true;
    ThruFailed = false;
    ThruDropped = 0;
    // Opening registers a port with the MIDI system and waits until the
    // system carries it; done here, the first forwarded message need not.
    if (!Fields.Open && Fields.Port >= 0) {
      OpenLocked();
    }
  }
  Settle();
}

std::size_t OutputLink::StopThru() {
  std::lock_guard<std::mutex> lock(Lock);
  ThruForwarding = false;
  ReleaseThruNotesLocked();
  return TakeThruDroppedLocked();
}

std::size_t OutputLink::TakeThruDroppedLocked() {
  const std::size_t dropped = ThruDropped;
  ThruDropped = 0;
  ThruFailed = false;
  return dropped;
}

std::optional<EngineReport> OutputLink::ThruUnavailable(const EngineReport& failure) {
  if (!ThruFailed) {
    ThruFailed = true;
    return failure;
  }
  ++ThruDropped;
  return std::nullopt;
}

std::optional<EngineReport> OutputLink::Forward(const Message& message) {
  std::unique_lock<std::mutex> lock(Lock);
  if (!ThruForwarding) {
    return std::nullopt;
  }
  if (message.size() > MaxMessageSize()) {
    // Half a system-exclusive dump is worse than none, and a dropped one
    // must not pass unnoticed: say so for each message.
    return EngineReport::Warning("Error: MIDI thru message of " + std::to_string(message.size()) +
                                 " bytes is too long to be forwarded whole (at most " +
                                 std::to_string(MaxMessageSize()) + " bytes); it was dropped !!!");
  }
  if (!Fields.Open) {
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
    lock.unlock();
    Settle();
    lock.lock();
    if (!ThruForwarding || !Fields.Open) {
      return std::nullopt; // stopped or moved meanwhile: the new owner decides
    }
  }
  try {
    TransmitLocked(message, MONITOR_THRU);
  } catch (const LinkFailure& failure) {
    return ThruUnavailable(failure.Report);
  }
  TrackThruNoteLocked(message);
  if (ThruFailed) {
    const std::size_t dropped = TakeThruDroppedLocked();
    if (dropped > 0) {
      return EngineReport::Warning(
          "Error: " + std::to_string(dropped) +
          " MIDI thru messages were dropped while the MIDI output port could not be used !!!");
    }
  }
  return std::nullopt;
}

void OutputLink::TrackThruNoteLocked(const Message& message) {
  if (message.size() < 3) {
    return;
  }
  const unsigned char kind = message[0] & 0xF0;
  std::bitset<128>& channel = SoundingThruNotes[message[0] & 0x0F];
  const unsigned char note = message[1] & 0x7F;
  if (kind == NOTE_ON && message[2] != 0) {
    channel.set(note);
  } else if (kind == NOTE_OFF || kind == NOTE_ON) {
    channel.reset(note);
  } else if (kind == CONTROL_CHANGE &&
             (message[1] == ALL_NOTES_OFF || message[1] == ALL_SOUND_OFF)) {
    channel.reset();
  }
}

void OutputLink::ReleaseThruNotesLocked() {
  const bool canSend = Fields.Open && Fields.Out && !MidiSystemGone();
  for (int channel = 0; channel < 16; ++channel) {
    if (canSend) {
      for (int note = 0; note < 128; ++note) {
        if (!SoundingThruNotes[channel].test(note)) {
          continue;
        }
        Message off{static_cast<unsigned char>(NOTE_OFF | channel),
                    static_cast<unsigned char>(note), 0x00};
        try {
          Fields.Out->sendMessage(&off);
          Monitor.Note(MONITOR_OUT, off);
        } catch (const RtMidiError&) {
          // The port is going away; nothing more can reach the sampler.
        }
      }
    }
    SoundingThruNotes[channel].reset();
  }
  MidiError.clear();
}
