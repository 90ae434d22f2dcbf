// Real MIDI for tests: a private JACK server with the dummy backend, a
// capture port that records every message that reaches it, and a source port
// that plays messages into the program. Nothing here is a mock: the engine
// under test sees these as ordinary MIDI ports.
//
// The same tests run on the ALSA sequencer (inside a VM, tests/alsa) when
// PALOMET_TEST_MIDI is "alsa": then no server is started, and the capture
// and source ports are ALSA ports.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <sys/types.h>

#include <gtest/gtest.h>

#include <RtMidi.h>
#include <jack/jack.h>

#include "alsa_ports.h"
#include "jack_ports.h"

namespace palomet_test {

using Bytes = std::vector<unsigned char>;
using Clock = std::chrono::steady_clock;

/// True when the tests run on the ALSA sequencer rather than on JACK.
bool UnderAlsa();
/// The MIDI system the tests run on.
RtMidi::Api SystemUnderTest();

/// Skips a test of what only JACK has (a server that stops, its cycles).
#define PALOMET_SKIP_UNDER_ALSA(why)                                                               \
  if (::palomet_test::UnderAlsa())                                                                 \
  GTEST_SKIP() << "JACK only: " << (why)

/// Starts one JACK server (dummy backend, period 256) for the whole test
/// program, under the first free name of a small pool, and points
/// JACK_DEFAULT_SERVER at it. Under ALSA it only checks that the sequencer
/// is there.
/// When PALOMET_TEST_JACK_SERVER names a server, that one is used instead and
/// must answer: one that runs already (PipeWire's, which its libjack calls
/// "pipewire-0"), or the parent's, which a death-test child inherits.
class JackServer : public ::testing::Environment {
public:
  void SetUp() override;
  void TearDown() override;
  /// The server's name, for clients that need it.
  static const std::string& Name();
  /// The file that collects the server's output (empty in a death-test
  /// child, which did not start the server).
  static const std::string& LogPath();
  /// Ends the server now, in order (SIGTERM), for tests of a vanished
  /// server. Stop, Kill and Restart act on a server that this fixture
  /// started, or on the PipeWire server whose process the launcher names
  /// (PALOMET_TEST_PIPEWIRE_PID).
  static void Stop();
  /// Kills the server now (SIGKILL): no goodbye to its clients.
  static void Kill();
  /// Starts it again under the same name after Stop or Kill; false if it
  /// fails.
  static bool Restart();
  /// True when the server is PipeWire's.
  static bool IsPipeWire();

private:
  static bool Start(const std::string& name);
  static bool StartPipeWire();
  static void End(int signal);
};

/// Registers JackServer with GoogleTest; call once before RUN_ALL_TESTS.
void UseJackServer();

/// One message as it arrived on a capture port.
struct Received {
  Bytes Message;
  Clock::time_point Arrival;
};

/// A JACK client with one MIDI input port that records what arrives.
/// Create it before the engine: the engine counts ports when it is built.
class MidiCapture {
public:
  /// Called with each message as it arrives, on the capture's own thread.
  using Hook = std::function<void(const Bytes&)>;
  /// Registers "<client>:in", the client named after `tag` and the process.
  explicit MidiCapture(const std::string& tag = "capture", Hook hook = {});
  ~MidiCapture();
  /// The JACK name of the port ("client:in").
  const std::string& PortName() const { return Port; }
  /// The name the port of a capture made with `tag` has, also before it
  /// exists (for a program told to wait for it).
  static std::string PortNameFor(const std::string& tag);
  /// Waits until `count` messages have arrived or `timeout` passed; returns
  /// what arrived so far.
  std::vector<Received> WaitFor(std::size_t count,
                                std::chrono::milliseconds timeout = std::chrono::seconds(5));
  /// The messages only, after waiting as WaitFor does.
  std::vector<Bytes> WaitForBytes(std::size_t count,
                                  std::chrono::milliseconds timeout = std::chrono::seconds(5));
  /// Everything that arrived so far.
  std::vector<Received> Snapshot();
  /// Forgets what arrived so far.
  void Clear();
  /// How the port goes, on JACK (on ALSA the client simply ends).
  using Ending = jack::Capture::Ending;
  /// Closes the port, as a device that is unplugged unless `ending` says
  /// otherwise, and answers everything that arrived before; nothing arrives
  /// after.
  std::vector<Bytes> CloseAndTake(Ending ending = Ending::UNPLUGGED);

private:
  void Keep(Bytes message, Clock::time_point arrival);
  std::unique_ptr<jack::Capture> In;
  std::unique_ptr<alsa::Capture> AlsaIn;
  std::string Port;
  Hook OnArrival;
  std::mutex Lock;
  std::condition_variable Arrived;
  // A deque, not a vector: growing must never copy what arrived so far
  // inside the JACK callback, or a long run misses its cycles.
  std::deque<Received> Messages;
};

/// A JACK client with one MIDI output port that plays messages.
class MidiSource {
public:
  explicit MidiSource(const std::string& tag = "source");
  const std::string& PortName() const { return Port; }
  /// The name the port of a source made with `tag` has, also before it
  /// exists.
  static std::string PortNameFor(const std::string& tag);
  void Send(const Bytes& message);
  /// Waits until a port is connected to this one (a program under test has
  /// opened it) and the server has had a few cycles to carry it; false when
  /// none is within `timeout`.
  bool WaitForConnection(std::chrono::milliseconds timeout = std::chrono::seconds(10));
  /// Waits until no port is connected to this one (JACK's graph shows a
  /// disconnection a cycle or two late); false when one still is after
  /// `timeout`.
  bool WaitForDisconnection(std::chrono::milliseconds timeout = std::chrono::seconds(1));

private:
  // Waits until the port is read by some port (`connected`) or by none.
  bool WaitForReaders(bool connected, std::chrono::milliseconds timeout);
  std::unique_ptr<jack::Source> Out;
  std::unique_ptr<alsa::Source> AlsaOut;
  std::string Port;
};

/// A JACK client of its own that writes one whole system-exclusive message
/// of `size` bytes to its output port in every cycle while flooding: more
/// than a MIDI cable carries, for tests of a link under load. It uses
/// libjack directly, as the source does, and writes without a queue.
class SysexFlood {
public:
  SysexFlood(const std::string& tag, std::size_t size);
  ~SysexFlood();
  SysexFlood(const SysexFlood&) = delete;
  SysexFlood& operator=(const SysexFlood&) = delete;
  /// The JACK name of its port ("client:out").
  const std::string& PortName() const { return Port; }
  void Flood(bool on) { On = on; }
  /// The messages written so far.
  long Written() const { return Count.load(); }

private:
  static int OnProcess(jack_nframes_t frames, void* self);
  jack_client_t* Client = nullptr;
  jack_port_t* Out = nullptr;
  std::string Port;
  Bytes Message;
  std::atomic<bool> On{false};
  std::atomic<long> Count{0};
};

/// Another program on the server that registers ports and removes them
/// again, as fast as it can while it lives, so that the numbers of the other
/// ports keep moving in both lists (ports to send to, ports to read from).
class PortChurn {
public:
  PortChurn();
  ~PortChurn();
  PortChurn(const PortChurn&) = delete;
  PortChurn& operator=(const PortChurn&) = delete;
  /// Ends the churn; answers how many ports it registered.
  long Stop();

private:
  pid_t Pid = -1;
  int Out = -1;
};

/// Every JACK MIDI port there is now, the engine's own included.
std::vector<std::string> AllMidiPorts();

/// Counts the cycles the JACK server reports as missed (XRuns) while it
/// lives. In a missed cycle the server itself drops or repeats MIDI data, so
/// a delivery check over such a stretch says nothing about the program.
class XrunCounter {
public:
  XrunCounter();
  ~XrunCounter();
  XrunCounter(const XrunCounter&) = delete;
  XrunCounter& operator=(const XrunCounter&) = delete;
  int Count() const { return Xruns.load(); }

private:
  static int OnXrun(void* self);
  jack_client_t* Client = nullptr;
  std::atomic<int> Xruns{0};
};

/// Index of the port whose name contains `name` in a listing of `count`
/// names given by `nameOf`; -1 when none does.
template <class NameOf> int FindPort(int count, NameOf nameOf, const std::string& name) {
  for (int i = 0; i < count; ++i) {
    if (nameOf(i).find(name) != std::string::npos) {
      return i;
    }
  }
  return -1;
}

/// `message` as the JACK server in use delivers it: PipeWire's JACK (0.3.65)
/// hands on a note-on with velocity 0 as a note-off with velocity 64, where
/// jackd passes it unchanged. The server's rewrite, not the program's.
Bytes AsDelivered(const Bytes& message);

/// A switch-remote message as the sampler expects it.
Bytes SwitchMessage(int device, int sw, int data);

/// All Sound Off and All Notes Off on each of the 16 channels, channel by
/// channel: what a panic sends before it releases any note.
std::vector<Bytes> PanicMessages();

/// Hex dump "F0 43 ..." for readable failure messages.
std::string Hex(const Bytes& message);

} // namespace palomet_test
