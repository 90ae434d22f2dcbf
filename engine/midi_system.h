// Choosing the MIDI system that the engine's link speaks to.
//
// RtMidi's default constructors stop at the first compiled system (ALSA) when
// it cannot be opened, even where another compiled one (JACK) works. The
// helpers here try each compiled system in turn, reach JACK with a client of
// the engine's own (never through RtMidi, whose JACK send spins for ever once
// the server has gone), and keep the libraries' start-up noise off standard
// error without hiding real errors.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <RtMidi.h>
#include <jack/jack.h>

namespace midi_system {

/// The MIDI system the engine takes, or why there is none.
struct SystemChoice {
  RtMidi::Api Api = RtMidi::UNSPECIFIED;
  /// The output object, for a system reached through RtMidi (ALSA).
  std::unique_ptr<RtMidiOut> Out;
  /// The engine's own client, open and not yet active, for JACK.
  jack_client_t* Jack = nullptr;
  /// True when at least one system could be constructed, usable or not.
  bool AnyConstructed = false;
  /// The library's text of the last construction error (for the case that
  /// no system could be constructed at all).
  std::string LastError;
  /// Each compiled system that was tried and could not be used, and why:
  /// "ALSA: its sequencer cannot be opened".
  std::vector<std::string> Unusable;
};

/// What to tell a user when no MIDI system answers: which ones were tried
/// and what to start.
std::string Hint_NoMidiSystem(const std::vector<std::string>& unusable);

/// Tries every compiled system in RtMidi's order, preferring one that has a
/// port to send to (the engine's own not counted); JACK is opened as the
/// engine's own client named `clientName`, the others through RtMidi. Quick,
/// and starts no server.
SystemChoice Choose_MidiSystem(const std::string& clientName);

/// Creates the input object for `api`; null when it cannot be used. Sets
/// `error` to the library's text when the constructor threw.
std::unique_ptr<RtMidiIn> Create_MidiInput(RtMidi::Api api, const std::string& clientName,
                                           std::string& error);

/// The names of `midi`'s ports in the order listed, each without the parts
/// that change from session to session (port_names::Stable).
std::vector<std::string> StableNames_MidiPorts(RtMidi& midi);

/// Whether a port's stable name is one of the engine's own.
using OwnTest = std::function<bool(const std::string&)>;

/// RtMidi's number of the port that the engine lists as `listed` and names
/// `name` (the engine's lists leave its own ports out, RtMidi's do not):
/// taken from RtMidi's list as it is now, the `listed`-th port that is not
/// the engine's own while it still has that name, else the first of that
/// name; -1 when none has it.
int LibraryNumber_MidiPort(RtMidi& midi, int listed, const std::string& name, const OwnTest& own);

/// Keeps a JACK client (or a MIDI object built on one, or what its threads
/// use) whose server has gone, unclosed, for the rest of the process:
/// closing it talks to the server it belonged to and crashes if another one
/// now runs under that name. Kept reachable, so leak checkers do not count
/// it.
template <class Object> void KeepUnclosed(std::unique_ptr<Object> object) {
  static auto* unclosed = new std::vector<std::unique_ptr<Object>>;
  unclosed->push_back(std::move(object));
}
void KeepUnclosed(jack_client_t* client);

/// While one lives, libjack's complaints are dropped: for calls whose
/// failure the caller words itself (a connection to a port that went).
class QuietJack {
public:
  QuietJack();
  ~QuietJack();
  QuietJack(const QuietJack&) = delete;
  QuietJack& operator=(const QuietJack&) = delete;
};

} // namespace midi_system
