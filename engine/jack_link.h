// The engine's link to JACK, and to PipeWire's JACK: one client, named after
// the program, that owns the output port to the sampler, the thru's input
// port and the port that hears the sampler, and forwards the thru inside its own process cycle
// (JackCycle). A forwarded message leaves in the cycle, and at the frame, it arrived; a panel
// message goes out whole, after them.
//
// Connections are made by the ports' names and checked: the client knows at
// each message whether its output is still connected to the chosen port (the
// graph callbacks say so within a millisecond or two; jack_port_connected_to
// stands in where they may lag), a port that comes back under its name is
// connected again, and one whose number moves keeps its connection.
//
// Threads:
//  - the engine's thread calls the public operations; it alone reads and
//    writes the engine's port fields and posts to the cycle's outbox;
//  - JACK's realtime thread runs the cycle;
//  - JACK's notification thread runs the graph callbacks, which only note
//    what changed, and stop the cycle writing to a destination that went;
//  - the link's service thread takes the cycle's log into the monitor, words
//    the thru's losses and connects a wanted port that has appeared.
// Lock guards the link's own state between the engine's and the service
// thread; the callbacks never take it, and the cycle takes no lock at all.
// Every wait has a bound, and a server that stops ends it with an error.
#pragma once

#include <jack/jack.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "heard_messages.h"
#include "jack_cycle.h"
#include "midi_link.h"
#include "midi_monitor.h"
#include "port_choice.h"

class JackLink : public MidiLink {
public:
  /// A link over `client`, open and not yet active, which the link owns from
  /// now on; it keeps `fields` in line. Once `interrupted` is set, sending
  /// fails with an interruption. What the ports carry is shown to `monitor`.
  JackLink(jack_client_t* client, LinkFields fields, const std::atomic<bool>& interrupted,
           MidiMonitor& monitor, LinkReports reports);
  ~JackLink() override;
  JackLink(const JackLink&) = delete;
  JackLink& operator=(const JackLink&) = delete;

  /// The names of the link's ports, after the client's name.
  static const char* const OUTPUT_PORT;
  static const char* const INPUT_PORT;
  static const char* const FROM_SAMPLER_PORT;

  RtMidi::Api System() const override { return RtMidi::UNIX_JACK; }
  bool SystemGone() const override;

  std::vector<std::string> PortNames_Output() override;
  std::vector<std::string> PortNames_Input() override;
  std::string PortName_Output(int port) override;
  std::string PortName_Input(int port) override;
  bool IsOwn(const std::string& name) const override;

  void Open_Output() override;
  void Close_Output() override;
  LinkMove SetPort_Output(int port) override;
  LinkMove SetPortName_Output(const std::string& name, int hint) override;
  void Send(const Message& message, std::chrono::milliseconds pause) override;
  void Panic() override;
  void Confirm_Output() override;

  void SetPortName_Input(const std::string& name, int hint) override;
  void Open_Input(bool forward, bool everything) override;
  LinkMove Close_Input() override;

  void SetPortName_FromSampler(const std::string& name) override;
  bool Connected_FromSampler() override;
  bool Receive_FromSampler(Message& message,
                           std::chrono::steady_clock::time_point deadline) override;
  void Forget_FromSampler() override;

  bool Poll() override;
  void Catch_Up() override;

private:
  using Clock = std::chrono::steady_clock;
  struct Shared;

  // Messages that went out and are not yet known to have arrived: the
  // callbacks may still tell that their destination had gone by then. Looked
  // at before each message (without waiting), waited for by Confirm_Output
  // and Poll.
  struct Unconfirmed {
    uint64_t Drops; // the destination's losses before the first was written
    uint64_t Due;   // when a loss told later came after the last had arrived
  };

  // --- the server
  [[noreturn]] void FailStopped();
  void UsableLocked();
  // How a wait ended.
  enum class WaitEnd { DONE, TIMED_OUT, STALLED, GONE };
  // Waits until `done` holds, at most a second; touches nothing the lock
  // guards.
  template <class Done> WaitEnd WaitFor(Done done) const;
  // Answers whether the wait succeeded; fails when the server stopped, or
  // ran no cycle for a second meanwhile.
  bool EndedLocked(WaitEnd end);
  // WaitFor and EndedLocked, with the lock held.
  template <class Done> bool WaitLocked(Done done);

  // --- ports and connections
  std::vector<std::string> ListLocked(unsigned long flags);
  jack_port_t* OwnPortLocked(std::atomic<jack_port_t*>& port, const char* name,
                             unsigned long flags);
  void SetDestinationLocked(const std::string& name);
  void ConnectOutputLocked(const std::string& destination);
  void DisconnectOutputLocked();
  void OpenOutputLocked();
  void ReadyOutputLocked();
  void LoseOutputLocked();
  void FoldDropsLocked();
  // Whether messages that went out may not have arrived, their destination
  // having gone by then; `wait`: until that can be known.
  bool LostUnconfirmedLocked(bool wait);
  void ConfirmLocked(bool wait);
  void TransmitLocked(std::unique_lock<std::mutex>& lock, const std::vector<Message>& messages,
                      bool releaseThruNotes);
  uint64_t PostLocked(const Message* message);
  void ReleaseThruNotesLocked();
  LinkMove MoveLocked(int port, const std::string& name);
  EngineReport GoneReport() const;
  void TryWantedLocked(std::optional<EngineReport>& failure);

  // --- the thru
  void StartThruLocked();
  void OpenInputLocked(bool forward, bool everything);
  LinkMove StopInputLocked();
  void DisconnectSourceLocked();
  void FollowInputLocked(const std::vector<std::string>& inputs, std::size_t& dropped);
  std::size_t TakeThruDroppedLocked();
  void AccountThruLocked(std::vector<EngineReport>& errors, std::size_t& dropped);

  // --- the port from the sampler
  void ConnectHeardLocked();
  // Moves what the cycle heard into HeardQueue; answers how many messages
  // were lost on the way since the last call.
  std::size_t TakeHeard();

  // --- the service thread
  void Serve();
  void DrainLog();

  jack_client_t* Client;
  const std::string ClientName; // as JACK gave it: "Palomet", "Palomet-01", ...
  LinkFields Fields;
  const std::atomic<bool>& Interrupted;
  MidiMonitor& Monitor;
  LinkReports Reports;
  std::unique_ptr<Shared> S;
  JackCycle& Cycle;
  PortChoice OutputChoice;
  PortChoice InputChoice;

  // One operation of the engine's at a time, for the whole of it: the
  // outbox has one writer, also while a send waits for its cycle without
  // Lock. Taken before Lock; the service thread never takes it.
  std::mutex CallLock;
  // Guards what follows, up to the log's part.
  std::mutex Lock;
  // The output is connected to S->Destination and may be written to. The
  // engine's OutputPortOpen follows it on the engine's thread only, at the
  // end of each operation (Publish), so that a front end sees it change
  // together with OutputPort.
  bool Open = false;
  struct Publish {
    JackLink& Link;
    ~Publish();
  };
  // The destination's losses the link has taken in (Shared::Drops).
  uint64_t DropsSeen = 0;
  // The destination went and no message has said so yet.
  bool GoneUnreported = false;
  // A port to connect the output to as soon as it is listed: one that went,
  // or one named before it was there.
  std::string Wanted;
  std::optional<RefusedConnection> Refused;
  std::optional<Unconfirmed> Pending;
  // The port the thru's input is connected from; empty when none.
  std::string Source;
  // The thru forwards; why the output cannot be used while it does.
  bool ThruForwarding = false;
  std::optional<EngineReport> ThruBlocked;
  // The thru's losses: as far as they were taken from the cycle, whether
  // the current failure was reported, and how many were lost since.
  uint64_t ThruLostSeen = 0;
  bool ThruFailing = false;
  std::size_t ThruUnreported = 0;
  // The server ran no cycle for a second, and how many it had run.
  bool Stalled = false;
  uint64_t StalledAt = 0;
  // The service thread said that the server stopped.
  bool StopReported = false;
  // The port the sampler's messages are wanted from, and the one the port
  // from the sampler is connected to now (empty when none).
  std::string Heard;
  std::string HeardSource;
  // The sampler's messages, joined, taken from the cycle's inbox by the
  // engine's thread.
  HeardMessages HeardQueue;
  uint64_t HeardLostSeen = 0;
  // The lists as Poll last saw them.
  std::vector<std::string> SeenOutputs;
  std::vector<std::string> SeenInputs;

  // The monitor's side of the log: pieces of system-exclusive messages
  // waiting for their last one, per direction.
  std::mutex LogLock;
  struct Assembling {
    bool Open = false;
    std::vector<unsigned char> Bytes;
    std::size_t Size = 0;
    Clock::time_point Time;
  };
  Assembling Pieces[MONITOR_WARNING + 1];
  uint64_t LogLostSeen = 0;

  std::thread Service;
};
