// The engine's link to the ALSA sequencer, on alsa-lib's sequencer API: one
// client, "Palomet" (or "Palomet-01" and on, where another client has that
// name: ALSA lets two share one), with the output port to the sampler, the
// thru's input port, the port that hears the sampler, and a private port that hears the sequencer's
// announce port (ports and clients that come, change and go).
//
// The sequencer delivers an event to its subscribers when it is written, so
// the link needs no cycle of its own: the thru forwards each event as it
// reads it, the event itself (a system-exclusive message in the pieces it
// came in), and a panel message goes out when it is sent. Ports are kept by
// their names and connected by their addresses, checked: a destination that
// goes is told by the announce port, and a send after it fails naming the
// port; a port that comes back under its name is connected again.
//
// Threads: the engine's thread calls the public operations; the link's
// reader thread reads what arrives (the thru's input and the announcements),
// forwards the thru and keeps the monitor. SeqLock lets one of them use the
// handle at a time, so that a panel message and a forwarded one never mix;
// Lock guards the link's state. Lock is taken before SeqLock. Every wait has
// a bound.
#pragma once

#include <alsa/asoundlib.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "heard_messages.h"
#include "held_notes.h"
#include "midi_link.h"
#include "midi_monitor.h"
#include "port_choice.h"

class AlsaLink : public MidiLink {
public:
  /// A link over `sequencer`, open (and named) already, which the link owns
  /// from now on; see JackLink for the other arguments.
  AlsaLink(snd_seq_t* sequencer, LinkFields fields, const std::atomic<bool>& interrupted,
           MidiMonitor& monitor, LinkReports reports);
  ~AlsaLink() override;
  AlsaLink(const AlsaLink&) = delete;
  AlsaLink& operator=(const AlsaLink&) = delete;

  RtMidi::Api System() const override { return RtMidi::LINUX_ALSA; }
  bool SystemGone() const override { return false; }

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

  void SetPortName_Input(const std::string& name, int hint) override;
  void Open_Input(bool forward, bool everything) override;
  LinkMove Close_Input() override;

  void SetPortName_FromSampler(const std::string& name) override;
  bool Connected_FromSampler() override;
  bool Receive_FromSampler(Message& message,
                           std::chrono::steady_clock::time_point deadline) override;
  void Forget_FromSampler() override;

  bool Poll() override;

private:
  using Clock = std::chrono::steady_clock;

  // A port as the sequencer lists it.
  struct Listed {
    std::string Name; // "<client>:<port>", as remembered
    snd_seq_addr_t Address;
  };
  enum Direction { TO_PORT, FROM_PORT };

  // --- the sequencer
  std::vector<Listed> ListLocked(Direction direction);
  std::vector<std::string> NamesLocked(Direction direction);
  int OwnPortLocked(int& port, const char* name, unsigned capabilities);
  // Writes `event` at once, waiting a second at most for room; answers
  // whether it went.
  bool WriteLocked(snd_seq_event_t& event);
  bool WriteMessageLocked(const Message& message);
  bool Subscribed(const snd_seq_addr_t& from, const snd_seq_addr_t& to);

  // --- the output
  void ConnectOutputLocked(const Listed& destination);
  void DisconnectOutputLocked();
  void OpenOutputLocked();
  void ReadyOutputLocked();
  void LoseOutputLocked();
  void ReleaseThruNotesLocked();
  void TransmitLocked(const std::vector<Message>& messages, bool releaseThruNotes);
  LinkMove MoveLocked(int port, const std::string& name);
  EngineReport GoneReport() const;
  void TryWantedLocked(std::optional<EngineReport>& failure);

  // --- the thru
  void StartThruLocked();
  void OpenInputLocked(bool forward, bool everything);
  LinkMove StopInputLocked();
  void DisconnectSourceLocked();
  std::size_t TakeThruDroppedLocked();
  void AccountThruLocked(std::vector<EngineReport>& errors, std::size_t& dropped);

  // --- the port from the sampler
  void ConnectHeardLocked();
  void Heard_(const snd_seq_event_t& event);

  // --- the reader thread
  void Read();
  void Arrived(snd_seq_event_t& event);
  void Announced(const snd_seq_event_t& event);
  void Forward(snd_seq_event_t& event);
  void Show(MonitorDirection direction, const snd_seq_event_t& event);
  // A channel or system event as its bytes, at most `room` of them; 0 for
  // one that has none.
  std::size_t Decode(const snd_seq_event_t& event, unsigned char* bytes, std::size_t room);
  void Serve();

  snd_seq_t* Sequencer;
  const int Client;
  std::string ClientName;
  LinkFields Fields;
  const std::atomic<bool>& Interrupted;
  MidiMonitor& Monitor;
  LinkReports Reports;
  PortChoice OutputChoice;
  PortChoice InputChoice;
  // The link's four ports; -1 until made.
  int OutPort = -1;
  int InPort = -1;
  int WatchPort = -1;
  std::atomic<int> FromPort{-1};

  // One operation of the engine's at a time, as in JackLink.
  std::mutex CallLock;
  // Guards what follows, up to SeqLock.
  std::mutex Lock;
  bool Open = false;
  struct Publish {
    AlsaLink& Link;
    ~Publish();
  };
  // The port the output is connected to (or was, until it went).
  std::string Destination;
  snd_seq_addr_t DestinationAddress{};
  bool GoneUnreported = false;
  std::string Wanted;
  std::optional<RefusedConnection> Refused;
  std::string Source;
  snd_seq_addr_t SourceAddress{};
  bool ThruForwarding = false;
  std::optional<EngineReport> ThruBlocked;
  uint64_t ThruLostSeen = 0;
  bool ThruFailing = false;
  std::size_t ThruUnreported = 0;
  std::vector<std::string> SeenOutputs;
  std::vector<std::string> SeenInputs;
  // The port the sampler's messages are wanted from, and the one the port
  // from the sampler is connected to (empty when none).
  std::string Heard;
  std::string HeardSource;
  snd_seq_addr_t HeardAddress{};
  // What the reader thread heard from the sampler, joined.
  HeardMessages HeardQueue;

  // The handle, for one thread at a time; and what the reader thread keeps
  // under it: the thru's sounding notes, its open system-exclusive message,
  // the monitor's decoder and a message it assembles.
  std::mutex SeqLock;
  HeldNotes ThruNotes;
  snd_midi_event_t* Encoder = nullptr;
  snd_midi_event_t* Decoder = nullptr;
  std::vector<unsigned char> Assembling[MONITOR_WARNING + 1];

  // Between the threads without a lock.
  std::atomic<bool> OutputLive{false};
  std::atomic<int> Input{0};
  std::atomic<bool> SysexOpen{false};
  std::atomic<uint64_t> ThruLost{0};
  std::atomic<uint64_t> Drops{0};
  // The destination's address (client << 8 | port), or -1; and the
  // unsubscriptions the link made itself and the reader has not seen yet.
  std::atomic<int> DestinationKey{-1};
  std::atomic<int> OwnUnsubscriptions{0};
  std::atomic<bool> PortsChanged{true};
  std::atomic<uint64_t> PortChanges{0};
  std::atomic<bool> Quit{false};
  std::thread Reader;
};
