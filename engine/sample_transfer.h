// Moving one sample between the program and the sampler with the Sample
// Dump Standard: sending a sample read from a file, and receiving one into
// a file.
//
// A transfer is a machine that a front end drives in steps (Step), each
// taking a bounded time, so that a window stays live and shows its progress
// while a dump of minutes goes on, and the console tool runs the same
// machine in a loop. It speaks through the engine: the output port to the
// sampler and the port from it.
//
// The handshake, as the standard lays it out: the receiving side answers
// the header and each packet with ACK, or NAK for one to be sent again; WAIT
// holds the sender until the next message; CANCEL ends the dump, from
// either side. A sender whose header gets no answer within two seconds
// goes on without the handshake (the open loop), pausing between packets so
// that a MIDI cable keeps up. However a transfer ends short of its last
// packet (a Cancel, an error, a port that went), CANCEL goes to the sampler
// where it can, so that it is never left waiting in the middle of a dump.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

#include "sample_dump.h"
#include "sample_file.h"

class Palomet;

/// How long each side waits for the other: for an answer to a header, to
/// a request or to a packet, and while the sampler said WAIT.
constexpr int SDS_ANSWER_WAIT_MS = 2000;
constexpr int SDS_WAIT_LIMIT_MS = 30000;
/// The pause between packets without the handshake: a packet of 127 bytes
/// takes 41 ms on a cable at 3125 bytes a second.
constexpr int SDS_OPEN_LOOP_PAUSE_MS = 45;
/// How often one packet is sent again (NAK) before the transfer gives up.
constexpr int SDS_RETRIES = 5;

class SampleTransfer {
public:
  enum State { RUNNING, DONE, CANCELLED, FAILED };

  virtual ~SampleTransfer() = default;
  SampleTransfer(const SampleTransfer&) = delete;
  SampleTransfer& operator=(const SampleTransfer&) = delete;

  /// Goes on for `budget` at most; answers false once the transfer has
  /// ended (State says how, Text in words). An engine error is reported as
  /// the engine reports it, after CANCEL went to the sampler where it could.
  bool Step(std::chrono::milliseconds budget);
  /// The user's Cancel: the next step sends CANCEL and ends the transfer.
  /// Safe from any thread (a flag).
  void Cancel() { CancelAsked = true; }

  State Now() const { return Current; }
  /// Ended by Cancel, rather than by the sampler's CANCEL.
  bool CancelledHere() const { return Current == CANCELLED && ByCancel; }
  /// Ended by an engine error, which the engine has reported; Text then
  /// says no more than how the transfer had ended before it, if it had.
  bool EndedByError() const { return ByError; }
  /// How the transfer ended, or a notice while it runs ("no handshake").
  const std::string& Text() const { return Words; }
  /// Bytes on the wire so far and in all (header and packets).
  std::size_t BytesDone() const;
  std::size_t BytesTotal() const;
  /// The packets done and in all.
  std::size_t PacketsDone() const { return Packet; }
  std::size_t PacketsTotal() const { return Packets; }
  /// Whether the other side answers the handshake.
  bool Handshake() const { return Handshaking; }
  /// The time the rest will take at the pace so far; zero until a packet
  /// went.
  std::chrono::seconds TimeLeft() const;
  /// "12,345 of 100,000 bytes, 0:42 left", for a progress line.
  std::string Text_Progress() const;

protected:
  using Clock = std::chrono::steady_clock;
  SampleTransfer(Palomet& engine, int number);

  virtual void Go(Clock::time_point until) = 0;
  void End(State state, std::string text);
  // Ends so, and sends CANCEL.
  void Abort(State state, std::string text);
  // Sends CANCEL where the output can still be used.
  void TellCancel();
  // The next message from the sampler until `deadline` (and at most
  // `until`), after a WAIT: false when none came by then.
  bool Next(MidiMessage& message, Clock::time_point deadline, Clock::time_point until);
  void Send(const MidiMessage& message);

  Palomet& Engine;
  const int Number;
  const int Channel;
  State Current = RUNNING;
  std::string Words;
  bool Handshaking = true;
  std::size_t Packet = 0;  // packets done
  std::size_t Packets = 0; // in all
  bool Begun = false;
  Clock::time_point Started;
  // When the current wait for an answer ends.
  Clock::time_point Deadline;
  int Retries = 0;

private:
  std::atomic<bool> CancelAsked{false};
  bool ByCancel = false;
  bool ByError = false;
};

/// Sends `sample` to the sampler as its sample `number`.
class SampleSend : public SampleTransfer {
public:
  SampleSend(Palomet& engine, SampleData sample, int number);

private:
  void Go(Clock::time_point until) override;
  void SendPacket();
  bool Answered(const MidiMessage& message);

  SampleData Sample;
  SdsHeader Header;
  std::vector<unsigned char> Bytes;
  enum Phase { HEADER, PACKETS } Stage = HEADER;
  // Waiting for the answer to the header or the packet just sent; and
  // when the open loop may send the next.
  bool Waiting = false;
  Clock::time_point NextPacketAt;
};

/// Asks the sampler for its sample `number` and writes it to `path`, only
/// once the whole sample has come.
class SampleReceive : public SampleTransfer {
public:
  SampleReceive(Palomet& engine, int number, std::string path);
  /// The sample as it came, once the transfer is DONE.
  const SampleData& Received() const { return Sample; }

private:
  void Go(Clock::time_point until) override;
  void Heard(const MidiMessage& message);
  void Finish();

  const std::string Path;
  bool Headed = false;
  SdsHeader Header;
  std::vector<unsigned char> Bytes;
  SampleData Sample;
};
