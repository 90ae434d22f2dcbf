// Choosing the MIDI system that the engine's two port objects use.
//
// RtMidi's default constructors stop at the first compiled system (ALSA) when
// it cannot be opened, even where another compiled one (JACK) works. The
// helpers here try each compiled system in turn, never keep a JACK client
// that did not reach a server (RtMidi's send would spin for ever once its
// buffer fills), and keep the libraries' start-up noise off standard error
// without hiding real errors.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include <RtMidi.h>

namespace midi_system {

/// The output object of the chosen MIDI system, or why there is none.
struct OutputChoice {
  std::unique_ptr<RtMidiOut> Out; ///< null when no system is usable
  RtMidi::Api Api = RtMidi::UNSPECIFIED;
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

/// Tries the default system, then every compiled one, preferring one that
/// reports ports. Quick, and starts no server.
OutputChoice Choose_MidiOutput(const std::string& clientName);

/// Creates the input object for `api`; null when it cannot be used. Sets
/// `error` to the library's text when the constructor threw.
std::unique_ptr<RtMidiIn> Create_MidiInput(RtMidi::Api api, const std::string& clientName,
                                           std::string& error);

/// The names of `midi`'s ports in the order listed, each without the parts
/// that change from session to session (port_names::Stable).
std::vector<std::string> StableNames_MidiPorts(RtMidi& midi);

/// Keeps a JACK client (or a MIDI object built on one) whose server has gone,
/// unclosed, for the rest of the process: closing it talks to the server it
/// belonged to and crashes if another one now runs under that name. Kept
/// reachable, so leak checkers do not count it.
template <class Object> void KeepUnclosed(std::unique_ptr<Object> object) {
  static auto* unclosed = new std::vector<std::unique_ptr<Object>>;
  unclosed->push_back(std::move(object));
}

/// Watches the JACK graph for the port the output is connected to and for
/// the server itself. RtMidi says nothing when either goes: messages would
/// vanish into an unconnected port, and once the server has stopped its send
/// spins for ever when its buffer fills.
class JackWatch {
public:
  /// A watch on the running server; null when none answers.
  static std::unique_ptr<JackWatch> Start();
  ~JackWatch();
  JackWatch(const JackWatch&) = delete;
  JackWatch& operator=(const JackWatch&) = delete;

  /// The port to watch from now on ("client:port"); empty for none.
  void Watch(const std::string& port);
  /// Waits until the server has run `cycles` more process cycles (at most a
  /// second; at once when it has shut down).
  void WaitForCycles(int cycles);
  /// True once the server has shut down.
  bool ServerGone() const { return Shutdown.load(); }
  /// True when the watched port no longer exists. Not for two threads at
  /// once (the engine asks under its output lock).
  bool WatchedPortGone();
  /// True when a port appeared or vanished since the last call.
  bool TakePortsChanged() { return PortsChanged.exchange(false); }

private:
  JackWatch() = default;
  static void OnShutdown(void* self);
  static void OnPortRegistration(unsigned port, int registered, void* self);

  struct Client;
  std::unique_ptr<Client> Jack;
  std::atomic<bool> Shutdown{false};
  std::atomic<bool> GraphChanged{false};
  std::atomic<bool> PortsChanged{false};
  std::string Port;
  bool PortGone = false;
};

} // namespace midi_system
