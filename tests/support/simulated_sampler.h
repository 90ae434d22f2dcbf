// A sampler for the tests, written from the MIDI standard's identity and
// Sample Dump Standard pages: a client of the MIDI system under test with
// the sampler's MIDI IN (a capture port) and MIDI OUT (a source port). It
// answers identity requests as the model it is told to be, takes sample
// dumps and sends the ones it holds, with the handshake or without, and can
// be told to misbehave at a packet: NAK it, send WAIT, CANCEL, damage it, or
// fall silent. Everything it says goes over real ports.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "jack_fixture.h"
#include "sample_dump.h"

namespace palomet_test {

class SimulatedSampler {
public:
  struct Behaviour {
    /// The model its identity reply names; none: it does not answer.
    std::optional<AxkSamplerType> Model = SAMPLER_A5000;
    int Device = 0;
    /// Its reply's family and member codes most significant byte first.
    bool MostSignificantFirst = false;
    /// When set, sent instead of the model's identity reply.
    Bytes Reply;
    /// Answers a dump's header and packets (ACK, NAK), and waits for the
    /// answers while it sends one; otherwise silent (the open loop).
    bool Handshake = true;
    /// Packets counted from 0, as the dump numbers them; -1: none.
    int NakPacket = -1;      ///< receiving: NAKs it once
    int WaitAtPacket = -1;   ///< receiving: WAIT, then its ACK after a while
    int CancelAtPacket = -1; ///< either way: CANCEL there
    int DamagePacket = -1;   ///< sending: sends it once with a bad checksum
    int StopAtPacket = -1;   ///< either way: falls silent there
  };

  /// What it holds of one sample: the header and the packets' data bytes.
  struct Stored {
    SdsHeader Header;
    Bytes Data;
  };

  explicit SimulatedSampler(Behaviour behaviour, const std::string& tag = "sampler");
  ~SimulatedSampler();
  SimulatedSampler(const SimulatedSampler&) = delete;
  SimulatedSampler& operator=(const SimulatedSampler&) = delete;

  /// Its MIDI IN, where the program sends; and its MIDI OUT.
  const std::string& InPort() const { return In.PortName(); }
  const std::string& OutPort() const { return Out.PortName(); }
  /// Waits until its MIDI OUT is connected to a reader.
  bool WaitForListener() { return Out.WaitForConnection(); }

  /// Takes `stored` as its sample `number`, for a dump request.
  void Hold(int number, Stored stored);
  /// Waits until sample `number` has come whole, `timeout` at most.
  std::optional<Stored> WaitForSample(int number,
                                      std::chrono::milliseconds timeout = std::chrono::seconds(30));
  /// Waits until it has come to packet `packet` of a dump (received or
  /// sent), `timeout` at most.
  bool WaitForPacket(int packet, std::chrono::milliseconds timeout = std::chrono::seconds(30));
  /// Waits until it has heard a CANCEL from the program.
  bool WaitForCancel(std::chrono::milliseconds timeout = std::chrono::seconds(10));

  /// What it counted.
  int PacketsHeard(); ///< data packets that arrived, resent ones too
  int NaksHeard();    ///< NAKs from the program
  int HeadersHeard();
  /// Everything that arrived on its MIDI IN.
  std::vector<Bytes> Heard() { return In.WaitForBytes(0, std::chrono::milliseconds(0)); }

private:
  void Arrived(const Bytes& message);
  void Receive(const Bytes& message);
  void SendDump(Stored stored);
  bool AwaitAnswer(SdsHandshake& answer, std::chrono::milliseconds timeout);
  Bytes IdentityReplyBytes() const;

  const Behaviour Does;
  MidiSource Out;
  std::mutex Lock;
  std::condition_variable Changed;
  std::map<int, Stored> Samples;
  // A dump coming in: its header, its data, the next packet's number.
  std::optional<Stored> Incoming;
  std::size_t Expected = 0;
  bool Naked = false;
  bool Waited = false;
  bool Silent = false;
  int Reached = -1; // the furthest packet of a dump, either way
  int Packets = 0;
  int Naks = 0;
  int Headers = 0;
  int Cancels = 0;
  // Answers to the dump it sends, for its sending thread.
  std::deque<SdsHandshake> Answers;
  bool Quit = false;
  bool Sending = false;
  std::thread Sender;
  // Last: its thread calls Arrived, which uses everything above.
  MidiCapture In;
};

} // namespace palomet_test
