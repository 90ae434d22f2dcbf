// The output port that leads to the sampler, and the one lock that guards it.
//
// Two threads send on this port: the thread that runs the engine's
// operations (the window's or the console's) and the thru's sender thread.
// The rules, all kept in this class:
//  - Every call into the MIDI library's output object, and every read or
//    write of the port fields, happens under Lock.
//  - The port opens lazily, at the first message, on whichever thread sends
//    it. A new JACK connection carries nothing until the server has taken it
//    into its graph, so the first message waits a cycle or two for that,
//    without the lock.
//  - A panel message waits its pause without the lock, so the thru keeps
//    flowing; then it is handed to the library whole, under the lock.
//  - Closing (or moving) the port first switches off the notes the thru left
//    sounding on it.
//  - Errors are found under the lock but told only after it is let go: the
//    link throws them (LinkFailure) on the engine's thread and returns them
//    on the sender thread, which must never wait for a user.
#pragma once

#include <atomic>
#include <bitset>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <RtMidi.h>

#include "engine_report.h"
#include "midi_monitor.h"

namespace midi_system {
class JackWatch;
}

/// Waits `time`, or less when `interrupted` is set meanwhile; answers false
/// when it was.
bool SleepUnlessInterrupted(std::chrono::milliseconds time, const std::atomic<bool>& interrupted);

/// What moving the output port to another port found.
struct OutputLinkMove {
  /// Thru messages dropped while the old port could not be used.
  std::size_t Dropped = 0;
  /// Why the new port could not be opened for the thru.
  std::optional<EngineReport> Failure;
};

/// An error the link found; thrown once its lock has been let go.
struct LinkFailure {
  EngineReport Report;
};

class OutputLink {
public:
  using Message = std::vector<unsigned char>;

  /// The engine's public fields that describe the output port. The link
  /// reads and writes them, and calls the object, only under its lock.
  struct PortFields {
    std::unique_ptr<RtMidiOut>& Out;
    int32_t& Port;
    int32_t& PortCount;
    std::atomic<bool>& Open;
    /// The chosen port's name, which the port is followed by; empty while
    /// the number alone decides.
    std::string& Name;
  };

  /// A link over `fields`; `api` is the MIDI system the object belongs to.
  /// Once `interrupted` is set, sending fails with an interruption.
  /// Every message that leaves is shown to `monitor`.
  OutputLink(PortFields fields, RtMidi::Api api, const std::atomic<bool>& interrupted,
             MidiMonitor& monitor);
  ~OutputLink();
  OutputLink(const OutputLink&) = delete;
  OutputLink& operator=(const OutputLink&) = delete;

  /// Validates the port number and opens the port, whether open or not.
  void Open();
  /// Switches off the thru's notes and closes the port.
  void Close();
  /// Closes the port and makes `port` the one the next message opens, in one
  /// step, so that the thru cannot reopen the old port in between. While the
  /// thru runs, the new port is opened at once. From now on the port is
  /// followed by its name.
  OutputLinkMove SetPort(int port);
  /// The same for the port named `name` (see port_names::Find; `hint` tells
  /// equal names apart). A name that no port has leaves the port unset but
  /// remembered: it is connected when it appears.
  OutputLinkMove SetPortName(const std::string& name, int hint);
  /// The stable names of the ports listed now.
  std::vector<std::string> PortNames();
  /// Follows the chosen port by its name in the list as it is now: updates
  /// the port count and number, closes the port when its device has gone,
  /// and opens it again when a port that was lost is back. Answers a report
  /// when reopening failed.
  std::optional<EngineReport> Follow();
  /// The send step: opens the port if it is closed, waits `pause`, sends.
  void Send(const Message& message, std::chrono::milliseconds pause);
  /// Silences everything, without a pause between the messages: All Sound
  /// Off and All Notes Off on every channel, then a note-off for every note
  /// the thru switched on and has not switched off.
  void Panic();
  /// The name of port `port` as the MIDI library gives it.
  std::string PortName(int port);
  /// True once the JACK server the port belongs to has stopped.
  bool MidiSystemGone() const;
  /// True when the MIDI system tells when ports appear or vanish (JACK).
  bool TellsPortChanges() const { return Watch != nullptr; }
  /// True when it told of a change since the last call.
  bool TakePortsChanged();

  /// From now on Forward sends; opens the port at once if its number is
  /// valid, so that the first forwarded message need not wait for it.
  void StartThru();
  /// From now on Forward sends nothing; the thru's sounding notes are
  /// switched off. Answers how many messages were dropped while the port
  /// could not be used.
  std::size_t StopThru();
  /// Forwards one message for the thru, on the sender thread. Never throws
  /// and never waits for a user: what went wrong comes back as a report. A
  /// port that cannot be used is reported once, when it fails; the messages
  /// dropped after that are counted, and the count is reported as a warning
  /// when the port works again (or by StopThru and SetPort).
  std::optional<EngineReport> Forward(const Message& message);

private:
  // Resolves the port to open (by name when the number still belongs to it)
  // and opens it. `engineThread`: the caller may update the port fields.
  void OpenLocked(bool engineThread = true);
  void OpenIfClosedLocked();
  // The number of the port to open now; fails when there is none.
  int TargetLocked(const std::vector<std::string>& names, bool engineThread);
  std::vector<std::string> PortNamesLocked();
  int NumberedLocked(const std::vector<std::string>& names) const;
  OutputLinkMove MoveLocked(int port, const std::string& name);
  void CloseLocked();
  void TransmitLocked(const Message& message, MonitorDirection direction);
  void CheckMidiSystemLocked();
  void ReleaseThruNotesLocked();
  void TrackThruNoteLocked(const Message& message);

  [[noreturn]] void FailWithLibraryTextLocked();
  // Waits, without the lock, until a port opened since the last call
  // carries messages.
  void Settle();
  // The message is lost because the port cannot be used: the first such
  // loss of a failure is its report, the later ones are counted.
  std::optional<EngineReport> ThruUnavailable(const EngineReport& failure);
  std::size_t TakeThruDroppedLocked();
  std::size_t MaxMessageSize() const;

  PortFields Fields;
  const RtMidi::Api Api;
  const std::atomic<bool>& Interrupted;
  MidiMonitor& Monitor;
  std::mutex Lock;
  // The text RtMidi handed its error callback during the call just made.
  std::string MidiError;
  // Set by OpenLocked; Settle waits for the new connection once.
  bool JustOpened = false;
  std::chrono::steady_clock::time_point OpenedAt{};
  // The port number Fields.Name belongs to: while Fields.Port still holds
  // it, the port is found by its name; a number set directly decides alone.
  int32_t NameFor = -2;
  // The port could not be opened, or its device went away, while a name was
  // remembered: Follow connects it again when it is back.
  bool Lost = false;
  // While the thru runs, Forward sends.
  bool ThruForwarding = false;
  // The thru's port failed and has not worked since: later losses are
  // counted in ThruDropped instead of being reported one by one, and the port
  // is tried again only every THRU_RETRY.
  bool ThruFailed = false;
  std::size_t ThruDropped = 0;
  std::chrono::steady_clock::time_point LastThruAttempt{};
  // Notes the thru has switched on and not yet off, per channel.
  std::bitset<128> SoundingThruNotes[16];
  // Tells when the destination or the JACK server has gone (JACK only).
  std::unique_ptr<midi_system::JackWatch> Watch;
};
