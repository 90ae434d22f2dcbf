// Choosing the MIDI system that the engine's link speaks to, and opening the
// engine's client there.
//
// The engine tries the systems in RtMidi's order (the ALSA sequencer, then
// JACK), or the one its user chose, and takes the first that has a port to
// send to. Both are reached with a client of the engine's own, named after
// the program and told apart from another one of the same name, as jackd
// does ("Palomet-01"). The libraries' start-up noise stays off standard
// error without hiding real errors.
#pragma once

#include <alsa/asoundlib.h>
#include <jack/jack.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <RtMidi.h>

namespace midi_system {

/// The MIDI system the engine takes, or why there is none.
struct SystemChoice {
  RtMidi::Api Api = RtMidi::UNSPECIFIED;
  /// The engine's own client, open, for ALSA or for JACK (not yet active).
  snd_seq_t* Alsa = nullptr;
  jack_client_t* Jack = nullptr;
  /// Each system that was tried and did not answer, and why ("its
  /// sequencer cannot be opened").
  struct Refusal {
    RtMidi::Api Api;
    std::string Reason;
  };
  std::vector<Refusal> Unusable;
};

/// What to tell a user when no MIDI system answers: which ones were tried
/// and what to start. `wanted` is the system the user chose, UNSPECIFIED for
/// the automatic choice.
std::string Hint_NoMidiSystem(RtMidi::Api wanted,
                              const std::vector<SystemChoice::Refusal>& unusable);

/// Tries every system in turn (or only `wanted`), preferring one that has a
/// port to send to (the engine's own not counted), and opens the engine's
/// client there under `clientName`. Quick, and starts no server.
SystemChoice Choose_MidiSystem(const std::string& clientName,
                               RtMidi::Api wanted = RtMidi::UNSPECIFIED);

/// The name users know a MIDI system by: "ALSA", "JACK".
std::string SystemName(RtMidi::Api api);

/// Calls `each` for every port of the ALSA sequencer, with its client.
void ForEach_AlsaPort(
    snd_seq_t* sequencer,
    const std::function<void(snd_seq_client_info_t*, snd_seq_port_info_t*)>& each);
/// Whether the engine lists `port`: a port of a MIDI device or program that
/// takes messages (`to`, a port to send to) or sends them.
bool IsListed_AlsaPort(snd_seq_port_info_t* port, bool to);

/// Keeps a JACK client (or what its threads use) whose server has gone,
/// unclosed, for the rest of the process: closing it talks to the server it
/// belonged to and crashes if another one now runs under that name. Kept
/// reachable, so leak checkers do not count it.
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
