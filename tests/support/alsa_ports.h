// The tests' own clients of the ALSA sequencer, and what it knows of its
// ports: for the tests that run on ALSA (PALOMET_TEST_MIDI=alsa), where JACK's
// clients and graph queries have their twins here. Ports are named as the
// fixture and the engine name them: "<client>:<port>", without ALSA's
// numbers.
//
// The capture and the source are clients of their own rather than RtMidi's:
// RtMidi's ALSA output drops a message when the receiver's pool is full and
// cannot send a large system-exclusive message at all, and its input keeps
// the sequencer's default pool, which a test's traffic overruns.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

typedef struct _snd_seq snd_seq_t;
typedef struct snd_midi_event snd_midi_event_t;

namespace palomet_test::alsa {

/// Every port that a program can connect to now.
std::vector<std::string> AllPorts();
/// How many subscriptions read from the port named `port` (0 when it is not
/// there).
int Readers(const std::string& port);

/// A client with one port that takes messages, and hands each whole message
/// that arrives to `arrived` (on a thread of its own; a system-exclusive
/// message joined from its pieces).
class Capture {
public:
  Capture(const std::string& client, std::function<void(std::vector<unsigned char>)> arrived);
  ~Capture();
  Capture(const Capture&) = delete;
  Capture& operator=(const Capture&) = delete;

private:
  void Read();
  snd_seq_t* Sequencer = nullptr;
  snd_midi_event_t* Decoder = nullptr;
  int Port = -1;
  std::function<void(std::vector<unsigned char>)> Arrived;
  std::atomic<bool> Quit{false};
  std::thread Reader;
};

/// A client with one port that sends messages, a system-exclusive message in
/// pieces of 256 bytes, as a MIDI interface hands it on.
class Source {
public:
  explicit Source(const std::string& client);
  ~Source();
  Source(const Source&) = delete;
  Source& operator=(const Source&) = delete;
  void Send(const std::vector<unsigned char>& message);

private:
  snd_seq_t* Sequencer = nullptr;
  snd_midi_event_t* Encoder = nullptr;
  int Port = -1;
};

} // namespace palomet_test::alsa
