// The engine's link to one MIDI system: the output port that leads to the
// sampler, the thru's input port, the thru between them, and the port that
// hears what the sampler sends back.
//
// The engine class is a thin front over one link, chosen when it is made:
// AlsaLink speaks to the ALSA sequencer, JackLink to JACK (and PipeWire's
// JACK), each as a client of the engine's own; NoMidiLink stands in when no
// MIDI system answers. They keep the engine's public port fields in line
// (LinkFields), throw what goes wrong on the engine's thread as a
// LinkFailure, and tell what their own threads find through LinkReports.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <RtMidi.h>

#include "engine_report.h"

/// The messages Panic sends first, in order: All Sound Off and All Notes Off
/// on each of the 16 channels.
std::vector<std::vector<unsigned char>> Messages_Panic();

/// Waits `time`, or less when `interrupted` is set meanwhile; answers false
/// when it was.
bool SleepUnlessInterrupted(std::chrono::milliseconds time, const std::atomic<bool>& interrupted);

/// An error a link found; thrown on the engine's thread once the link's
/// lock has been let go.
struct LinkFailure {
  EngineReport Report;
};

/// What moving the output port, or stopping the thru, left behind.
struct LinkMove {
  /// Thru messages dropped while the old port could not be used.
  std::size_t Dropped = 0;
  /// Why the new port could not be opened for the thru.
  std::optional<EngineReport> Failure;
};

/// Why the thru dropped messages that it counts rather than reports one by
/// one.
enum ThruDropKind {
  THRU_DROPPED_OUTPUT_UNUSABLE, ///< the output port could not be used
};

/// What a link's input port is for.
enum InputUse : int {
  INPUT_OFF,        ///< nothing: what arrives is ignored
  INPUT_FORWARD,    ///< the thru: forwarded to the output and shown
  INPUT_LISTEN,     ///< shown only, active sensing left out
  INPUT_LISTEN_ALL, ///< shown only, everything
};

/// The error for a message the outbox could not take because the thru held
/// the output (a system-exclusive message open) for longer than a call
/// waits.
EngineReport Report_OutputBusy();

/// The error for messages from the sampler that were lost because they came
/// faster than the engine took them.
EngineReport Report_FromSamplerLost(std::size_t count);

/// The words of a count of dropped thru messages.
std::string Text_ThruDropped(ThruDropKind kind, std::size_t count);

/// A connection to the wanted port that was refused, and how often the
/// ports had changed then: a link tries that port again only once a port
/// came, went or changed (a program that quits in order deactivates first,
/// and its port, still listed, refuses until it is gone and back).
struct RefusedConnection {
  std::string Name;
  uint64_t PortChanges = 0;
  bool Holds(const std::string& wanted, uint64_t portChanges) const {
    return Name == wanted && PortChanges == portChanges;
  }
};

/// The engine's public fields that describe its ports. A link reads and
/// writes them on the engine's thread only; its own threads keep copies.
struct LinkFields {
  int32_t& OutputPort;
  int32_t& OutputPortCount;
  /// Atomic: a link's own thread may find the port gone, or connect it again.
  std::atomic<bool>& OutputPortOpen;
  /// The chosen port's name, which the port is followed by; empty while
  /// the number alone decides.
  std::string& OutputPortName;
  int32_t& InputPort;
  int32_t& InputPortCount;
  bool& InputPortOpen;
  bool& ThruCallbackSet;
  std::string& InputPortName;
};

/// Where a link tells what its own threads find (the thru's failures, for
/// one): never while its lock is held, never on a realtime thread. An error
/// or warning goes to Report; dropped messages are counted to Dropped, so
/// that a flood of losses becomes one number.
struct LinkReports {
  std::function<void(const EngineReport&)> Report;
  std::function<void(ThruDropKind, std::size_t)> Dropped;
};

class MidiLink {
public:
  using Message = std::vector<unsigned char>;

  virtual ~MidiLink() = default;

  /// The MIDI system this link speaks to; UNSPECIFIED when none answers.
  virtual RtMidi::Api System() const = 0;
  /// True once the MIDI system has stopped under the link (a JACK server
  /// killed or ended); every later operation then fails at once.
  virtual bool SystemGone() const = 0;

  /// The stable names of the output ports (the ports a message can be sent
  /// to) listed now, the link's own left out.
  virtual std::vector<std::string> PortNames_Output() = 0;
  /// The same for the input ports.
  virtual std::vector<std::string> PortNames_Input() = 0;
  /// The name of output port `port` as the MIDI system lists it (ALSA's
  /// numbers included), counted as PortNames_Output counts.
  virtual std::string PortName_Output(int port) = 0;
  /// The same for input port `port`.
  virtual std::string PortName_Input(int port) = 0;
  /// Whether `name` (a stable name) is one of this link's own ports.
  virtual bool IsOwn(const std::string& name) const = 0;

  /// Validates the output port and opens (connects) it, whether open or not.
  virtual void Open_Output() = 0;
  /// Switches off the notes the thru left sounding and closes the port.
  virtual void Close_Output() = 0;
  /// Closes the output port and makes `port` the one the next message
  /// opens, in one step; while the thru runs, the new port opens at once.
  virtual LinkMove SetPort_Output(int port) = 0;
  /// The same for the port named `name`; a name that no port has leaves the
  /// port unset but remembered, and it is connected when it appears.
  virtual LinkMove SetPortName_Output(const std::string& name, int hint) = 0;
  /// The send step: opens the port if it is closed, waits `pause`, sends
  /// the whole message, and answers only once it has gone out.
  virtual void Send(const Message& message, std::chrono::milliseconds pause) = 0;
  /// All Sound Off and All Notes Off on every channel without a pause, then
  /// a note-off for every note the thru switched on and not off.
  virtual void Panic() = 0;
  /// Waits until the last message sent has had time to arrive, and fails
  /// when its port went meanwhile (see Palomet::Confirm_MidiOutput).
  virtual void Confirm_Output() {}

  /// Remembers the thru's input port by `name` (`hint` tells equal names
  /// apart) and sets the engine's InputPort to it; opens nothing.
  virtual void SetPortName_Input(const std::string& name, int hint) = 0;
  /// Opens the engine's InputPort: for the thru (`forward`), or for the
  /// monitor only (`everything`: active sensing too).
  virtual void Open_Input(bool forward, bool everything) = 0;
  /// Stops the thru and closes the input port; answers what it dropped.
  virtual LinkMove Close_Input() = 0;

  /// Connects the link's port from the sampler to the port with the stable
  /// name `name` (none while it is empty), now where it is listed, else as
  /// soon as it appears; it stays connected while the port is there.
  virtual void SetPortName_FromSampler(const std::string& name) = 0;
  /// Whether the port from the sampler is connected to the named port now.
  virtual bool Connected_FromSampler() = 0;
  /// Takes the oldest whole message from the sampler that the engine has not
  /// taken, waiting until `deadline` for one; false when none came. Fails
  /// when the MIDI system stopped, and with an interruption once
  /// `interrupted` (the link's) is set.
  virtual bool Receive_FromSampler(Message& message,
                                   std::chrono::steady_clock::time_point deadline) = 0;
  /// Forgets what the sampler sent and was not taken, before a request whose
  /// answer must not be mistaken for an older one.
  virtual void Forget_FromSampler() = 0;

  /// Keeps the ports in line with the MIDI system (see Palomet's
  /// Poll_MidiPorts); answers true when the lists changed.
  virtual bool Poll() = 0;
  /// Brings what the link's realtime side has seen so far into the monitor,
  /// so that a report noted next comes after it.
  virtual void Catch_Up() {}
};
