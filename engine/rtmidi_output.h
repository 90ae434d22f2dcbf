// The output port that leads to the sampler, reached through RtMidi (ALSA),
// and the one lock that guards it.
//
// Two threads send on this port: the thread that runs the engine's
// operations (the window's or the console's) and the thru's sender thread.
// The rules, all kept in this class:
//  - Every call into the MIDI library's output object, and every read or
//    write of the port fields, happens under Lock.
//  - The port opens lazily, at the first message, on whichever thread sends
//    it.
//  - A panel message waits its pause without the lock, so the thru keeps
//    flowing; then it is handed to the library whole, under the lock.
//  - Closing (or moving) the port first switches off the notes the thru left
//    sounding on it.
//  - Errors are found under the lock but told only after it is let go: the
//    output throws them (LinkFailure) on the engine's thread and returns them
//    on the sender thread, which must never wait for a user.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <RtMidi.h>

#include "engine_report.h"
#include "held_notes.h"
#include "midi_link.h"
#include "midi_monitor.h"
#include "midi_system.h"
#include "port_choice.h"

class RtMidiOutput {
public:
  using Message = std::vector<unsigned char>;
  using OwnTest = midi_system::OwnTest;

  /// The name the output gives its port in the MIDI system.
  static const char* const PORT_NAME;

  /// The output over the engine's `out` object (null: no MIDI system) and
  /// port `fields`. Once `interrupted` is set, sending fails with an
  /// interruption. Every message that leaves is shown to `monitor`.
  RtMidiOutput(std::unique_ptr<RtMidiOut>& out, LinkFields fields, OwnTest own,
               const std::atomic<bool>& interrupted, MidiMonitor& monitor);
  RtMidiOutput(const RtMidiOutput&) = delete;
  RtMidiOutput& operator=(const RtMidiOutput&) = delete;

  /// Validates the port number and opens the port, whether open or not.
  void Open();
  /// Switches off the thru's notes and closes the port.
  void Close();
  /// See MidiLink::SetPort_Output and SetPortName_Output.
  LinkMove SetPort(int port);
  LinkMove SetPortName(const std::string& name, int hint);
  /// The stable names of the ports listed now, the engine's own left out.
  std::vector<std::string> PortNames();
  /// Follows the chosen port by its name in the list as it is now: updates
  /// the port count and number, closes the port when its device has gone,
  /// and opens it again when a port that was lost is back. Answers a report
  /// when reopening failed.
  std::optional<EngineReport> Follow();
  /// The send step: opens the port if it is closed, waits `pause`, sends.
  void Send(const Message& message, std::chrono::milliseconds pause);
  /// See MidiLink::Panic.
  void Panic();
  /// The name of port `port` as the MIDI library lists it.
  std::string PortName(int port);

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
  std::optional<EngineReport> Forward(const Message& message, std::size_t& droppedBefore);

private:
  // Resolves the port to open (by name when the number still belongs to it)
  // and opens it. `engineThread`: the caller may update the port fields.
  void OpenLocked(bool engineThread = true);
  void OpenIfClosedLocked();
  std::vector<std::string> PortNamesLocked();
  LinkMove MoveLocked(int port, const std::string& name);
  void CloseLocked();
  void TransmitLocked(const Message& message, MonitorDirection direction);
  void ReleaseThruNotesLocked();

  [[noreturn]] void FailWithLibraryTextLocked();
  // The message is lost because the port cannot be used: the first such
  // loss of a failure is its report, the later ones are counted.
  std::optional<EngineReport> ThruUnavailable(const EngineReport& failure);
  std::size_t TakeThruDroppedLocked();

  std::unique_ptr<RtMidiOut>& Out;
  LinkFields Fields;
  PortChoice Choice;
  OwnTest Own;
  const std::atomic<bool>& Interrupted;
  MidiMonitor& Monitor;
  std::mutex Lock;
  // The text RtMidi handed its error callback during the call just made.
  std::string MidiError;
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
  HeldNotes ThruNotes;
};
