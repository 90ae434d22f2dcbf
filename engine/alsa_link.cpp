#include "alsa_link.h"

#include "midi_bytes.h"
#include "midi_system.h"
#include "port_names.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

using namespace std::chrono_literals;

// How long any one wait of the link may take: for room to write an event,
// for the thru's system-exclusive message to end.
constexpr auto CALL_LIMIT = 1s;
// How often the reader thread looks again when nothing arrives: the bound of
// its wait, and of the service it does between reads.
constexpr int READ_ROUND_MS = 20;
// A system-exclusive message goes out in pieces of this size: each piece is
// one event of the sequencer, and a large one would not fit the receiver's
// pool.
constexpr std::size_t SYSEX_PIECE = 256;
constexpr int INPUT_POOL = 2000;
// Bytes of one message the encoder holds (a system-exclusive message never
// goes through it).
constexpr std::size_t ENCODER_BYTES = 16;

[[noreturn]] void Fail(EngineReport report) {
  throw LinkFailure{std::move(report)};
}

std::string ClientNameOf(snd_seq_t* sequencer) {
  snd_seq_client_info_t* info;
  snd_seq_client_info_alloca(&info);
  if (snd_seq_get_client_info(sequencer, info) != 0) {
    return "";
  }
  return snd_seq_client_info_get_name(info);
}

// An address as one number, for the threads to share without a lock.
int Key(const snd_seq_addr_t& address) {
  return address.client << 8 | address.port;
}

// The three bytes of a note or controller event, for the thru's notes.
bool ChannelBytes(const snd_seq_event_t& event, unsigned char* bytes) {
  const snd_seq_ev_note_t& note = event.data.note;
  switch (event.type) {
  case SND_SEQ_EVENT_NOTEON:
    bytes[0] = static_cast<unsigned char>(MIDI_NOTE_ON | (note.channel & 0x0F));
    break;
  case SND_SEQ_EVENT_NOTEOFF:
    bytes[0] = static_cast<unsigned char>(MIDI_NOTE_OFF | (note.channel & 0x0F));
    break;
  case SND_SEQ_EVENT_CONTROLLER:
    bytes[0] =
        static_cast<unsigned char>(MIDI_CONTROL_CHANGE | (event.data.control.channel & 0x0F));
    bytes[1] = static_cast<unsigned char>(event.data.control.param & 0x7F);
    bytes[2] = static_cast<unsigned char>(event.data.control.value & 0x7F);
    return true;
  default:
    return false;
  }
  bytes[1] = note.note & 0x7F;
  bytes[2] = note.velocity & 0x7F;
  return true;
}

} // namespace

AlsaLink::AlsaLink(snd_seq_t* sequencer, LinkFields fields, const std::atomic<bool>& interrupted,
                   MidiMonitor& monitor, LinkReports reports)
    : Sequencer(sequencer), Client(snd_seq_client_id(sequencer)),
      ClientName(ClientNameOf(sequencer)), Fields(fields), Interrupted(interrupted),
      Monitor(monitor), Reports(std::move(reports)),
      OutputChoice(PortChoice::OUTPUT, fields.OutputPort, fields.OutputPortName),
      InputChoice(PortChoice::INPUT, fields.InputPort, fields.InputPortName) {
  snd_seq_nonblock(Sequencer, 1);
  // The largest pool the kernel grants: room for a system-exclusive message
  // that another program sends in one event, or a burst of the thru's
  // traffic while the reader thread is busy.
  snd_seq_set_client_pool_input(Sequencer, INPUT_POOL);
  snd_midi_event_new(ENCODER_BYTES, &Encoder);
  snd_midi_event_new(SYSEX_PIECE, &Decoder);
  // Each message as it stands, without running status, as the panel and
  // the monitor write it.
  snd_midi_event_no_status(Encoder, 1);
  snd_midi_event_no_status(Decoder, 1);
  // A private port for the sequencer's announcements: nobody may connect to
  // it, and nobody lists it.
  WatchPort = snd_seq_create_simple_port(Sequencer, "announcements", SND_SEQ_PORT_CAP_WRITE,
                                         SND_SEQ_PORT_TYPE_APPLICATION);
  if (WatchPort >= 0) {
    snd_seq_connect_from(Sequencer, WatchPort, SND_SEQ_CLIENT_SYSTEM, SND_SEQ_PORT_SYSTEM_ANNOUNCE);
  }
  Reader = std::thread([this] { Read(); });
}

AlsaLink::~AlsaLink() {
  Quit = true;
  Reader.join();
  snd_midi_event_free(Encoder);
  snd_midi_event_free(Decoder);
  snd_seq_close(Sequencer);
}

AlsaLink::Publish::~Publish() {
  Link.Fields.OutputPortOpen = Link.Open;
}

// --- the sequencer -------------------------------------------------------------

bool AlsaLink::IsOwn(const std::string& name) const {
  // "<client>:<port>"; the link took a client name of its own (see
  // midi_system::Choose_MidiSystem), so the name tells its ports apart.
  return name.size() > ClientName.size() && name.compare(0, ClientName.size(), ClientName) == 0 &&
         name[ClientName.size()] == ':';
}

std::vector<AlsaLink::Listed> AlsaLink::ListLocked(Direction direction) {
  std::vector<Listed> ports;
  std::lock_guard<std::mutex> seq(SeqLock);
  midi_system::ForEach_AlsaPort(
      Sequencer, [&](snd_seq_client_info_t* client, snd_seq_port_info_t* port) {
        // The engine's own ports by its client's number, whatever they are named.
        if (snd_seq_client_info_get_client(client) != Client &&
            midi_system::IsListed_AlsaPort(port, direction == TO_PORT)) {
          ports.push_back({std::string(snd_seq_client_info_get_name(client)) + ":" +
                               snd_seq_port_info_get_name(port),
                           *snd_seq_port_info_get_addr(port)});
        }
      });
  return ports;
}

std::vector<std::string> AlsaLink::NamesLocked(Direction direction) {
  std::vector<std::string> names;
  for (const Listed& port : ListLocked(direction)) {
    names.push_back(port.Name);
  }
  return names;
}

std::vector<std::string> AlsaLink::PortNames_Output() {
  std::lock_guard<std::mutex> lock(Lock);
  return NamesLocked(TO_PORT);
}

std::vector<std::string> AlsaLink::PortNames_Input() {
  std::lock_guard<std::mutex> lock(Lock);
  return NamesLocked(FROM_PORT);
}

std::string AlsaLink::PortName_Output(int port) {
  std::lock_guard<std::mutex> lock(Lock);
  if (port < 0 || port >= Fields.OutputPortCount) {
    Fail(EngineReport::Error("Wrong MIDI Output port"));
  }
  const std::vector<Listed> ports = ListLocked(TO_PORT);
  if (port >= static_cast<int>(ports.size())) {
    return ""; // it went since the count
  }
  // As ALSA's tools write it: the client's and the port's numbers after the
  // name, which tell two devices of the same name apart.
  const Listed& listed = ports[port];
  return listed.Name + " " + std::to_string(listed.Address.client) + ":" +
         std::to_string(listed.Address.port);
}

std::string AlsaLink::PortName_Input(int port) {
  std::lock_guard<std::mutex> lock(Lock);
  if (port < 0 || port >= Fields.InputPortCount) {
    Fail(EngineReport::Error("Wrong MIDI Input port"));
  }
  const std::vector<Listed> ports = ListLocked(FROM_PORT);
  if (port >= static_cast<int>(ports.size())) {
    return "";
  }
  const Listed& listed = ports[port];
  return listed.Name + " " + std::to_string(listed.Address.client) + ":" +
         std::to_string(listed.Address.port);
}

int AlsaLink::OwnPortLocked(int& port, const char* name, unsigned capabilities) {
  if (port >= 0) {
    return port;
  }
  std::lock_guard<std::mutex> seq(SeqLock);
  port = snd_seq_create_simple_port(Sequencer, name, capabilities,
                                    SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
  if (port < 0) {
    port = -1;
    Fail(EngineReport::Error("Error: the MIDI port '" + ClientName + ":" + name +
                             "' could not be made !!!"));
  }
  return port;
}

bool AlsaLink::WriteLocked(snd_seq_event_t& event) {
  // The sequencer takes an event at once unless a receiver's pool is full;
  // then it is offered again while the receiver reads, a second at most.
  const auto start = Clock::now();
  for (;;) {
    const int written = snd_seq_event_output_direct(Sequencer, &event);
    if (written >= 0) {
      return true;
    }
    if (written != -EAGAIN || Clock::now() - start >= CALL_LIMIT) {
      return false;
    }
    std::this_thread::sleep_for(1ms);
  }
}

bool AlsaLink::WriteMessageLocked(const Message& message) {
  snd_seq_event_t event;
  // A system-exclusive message, or a further piece of one the thru forwards.
  if (!message.empty() && (message[0] == MIDI_SYSEX_START || message[0] < MIDI_FIRST_STATUS)) {
    for (std::size_t at = 0; at < message.size(); at += SYSEX_PIECE) {
      snd_seq_ev_clear(&event);
      snd_seq_ev_set_source(&event, OutPort);
      snd_seq_ev_set_subs(&event);
      snd_seq_ev_set_direct(&event);
      snd_seq_ev_set_sysex(&event, std::min(SYSEX_PIECE, message.size() - at),
                           const_cast<unsigned char*>(message.data() + at));
      if (!WriteLocked(event)) {
        return false;
      }
    }
    return true;
  }
  snd_seq_ev_clear(&event);
  snd_midi_event_reset_encode(Encoder);
  const long taken =
      snd_midi_event_encode(Encoder, message.data(), static_cast<long>(message.size()), &event);
  if (taken != static_cast<long>(message.size()) || event.type == SND_SEQ_EVENT_NONE) {
    return false; // not one whole message
  }
  snd_seq_ev_set_source(&event, OutPort);
  snd_seq_ev_set_subs(&event);
  snd_seq_ev_set_direct(&event);
  return WriteLocked(event);
}

bool AlsaLink::Subscribed(const snd_seq_addr_t& from, const snd_seq_addr_t& to) {
  snd_seq_port_subscribe_t* subscription;
  snd_seq_port_subscribe_alloca(&subscription);
  snd_seq_port_subscribe_set_sender(subscription, &from);
  snd_seq_port_subscribe_set_dest(subscription, &to);
  return snd_seq_get_port_subscription(Sequencer, subscription) == 0;
}

// --- the output ------------------------------------------------------------------

EngineReport AlsaLink::GoneReport() const {
  return OutputChoice.Gone(Destination);
}

void AlsaLink::ConnectOutputLocked(const Listed& destination) {
  const int out =
      OwnPortLocked(OutPort, "to sampler", SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ);
  if (Open && Destination != destination.Name) {
    DisconnectOutputLocked();
  }
  std::lock_guard<std::mutex> seq(SeqLock);
  const snd_seq_addr_t from{static_cast<unsigned char>(Client), static_cast<unsigned char>(out)};
  const int result =
      snd_seq_connect_to(Sequencer, out, destination.Address.client, destination.Address.port);
  if ((result != 0 && result != -EBUSY) || !Subscribed(from, destination.Address)) {
    Wanted = destination.Name;
    Fail(OutputChoice.Refused(destination.Name));
  }
  Destination = destination.Name;
  DestinationAddress = destination.Address;
  DestinationKey = Key(destination.Address);
  Wanted.clear();
  GoneUnreported = false;
  OutputLive = true;
  Open = true;
}

void AlsaLink::DisconnectOutputLocked() {
  if (Destination.empty() || OutPort < 0) {
    Destination.clear();
    Open = false;
    return;
  }
  if (Open) {
    ReleaseThruNotesLocked();
  }
  OutputLive = false;
  {
    std::lock_guard<std::mutex> seq(SeqLock);
    // The sequencer announces this as it announces a subscription taken
    // away by someone else: the reader passes over as many as the link made.
    if (snd_seq_disconnect_to(Sequencer, OutPort, DestinationAddress.client,
                              DestinationAddress.port) == 0) {
      ++OwnUnsubscriptions;
    }
  }
  DestinationKey = -1;
  Destination.clear();
  Open = false;
}

void AlsaLink::OpenOutputLocked() {
  const std::vector<Listed> ports = ListLocked(TO_PORT);
  std::vector<std::string> names;
  for (const Listed& port : ports) {
    names.push_back(port.Name);
  }
  const PortChoice::Target target = OutputChoice.Resolve(names, Fields.OutputPortCount);
  OutputChoice.Take(target);
  if (!target.Valid) {
    if (!target.Name.empty()) {
      Wanted = target.Name; // connected as soon as it appears
    }
    Fail(OutputChoice.Unusable(target));
  }
  ConnectOutputLocked(ports[target.Port]);
}

void AlsaLink::LoseOutputLocked() {
  OutputLive = false;
  Open = false;
  GoneUnreported = true;
  Wanted = Destination; // connected again when it comes back
}

void AlsaLink::ReadyOutputLocked() {
  if (Open && !OutputLive) {
    LoseOutputLocked(); // the announcements said so
  }
  if (Open) {
    return;
  }
  if (GoneUnreported) {
    const PortChoice::Target target =
        OutputChoice.Resolve(NamesLocked(TO_PORT), Fields.OutputPortCount);
    if (!target.Valid) {
      // Said once as what happened; after that as what is.
      GoneUnreported = false;
      Fail(GoneReport());
    }
  }
  OpenOutputLocked();
}

void AlsaLink::ReleaseThruNotesLocked() {
  std::lock_guard<std::mutex> seq(SeqLock);
  for (int channel = 0; channel < MIDI_CHANNEL_COUNT; ++channel) {
    for (int note = 0; note < MIDI_NOTE_COUNT; ++note) {
      if (!ThruNotes.Held(channel, note)) {
        continue;
      }
      Message off(3);
      HeldNotes::NoteOff(channel, note, off.data());
      if (OutputLive && WriteMessageLocked(off)) {
        Monitor.Note(MONITOR_OUT, off);
      }
    }
  }
  ThruNotes.ForgetAll();
}

void AlsaLink::TransmitLocked(const std::vector<Message>& messages, bool releaseThruNotes) {
  // Nothing may land inside the thru's open message: looked at under the
  // handle's lock, which the reader holds while it forwards a piece, and
  // waited for while it is open (it ends, or is given up, within the bound).
  std::unique_lock<std::mutex> seq(SeqLock);
  for (const auto start = Clock::now(); SysexOpen && Clock::now() - start < CALL_LIMIT;) {
    seq.unlock();
    std::this_thread::sleep_for(1ms);
    seq.lock();
  }
  if (SysexOpen) {
    Fail(Report_OutputBusy());
  }
  for (const Message& message : messages) {
    if (!OutputLive) {
      break;
    }
    if (!WriteMessageLocked(message)) {
      Fail(EngineReport::Error("Error: the MIDI output port '" + Destination +
                               "' did not take the message !!!"));
    }
    Monitor.Note(MONITOR_OUT, message);
  }
  seq.unlock();
  // The sequencer delivers when it is written: once the destination has
  // gone, there is no subscription any more for the message to take.
  const snd_seq_addr_t from{static_cast<unsigned char>(Client),
                            static_cast<unsigned char>(OutPort)};
  bool delivered;
  {
    std::lock_guard<std::mutex> seq(SeqLock);
    delivered = OutputLive && Subscribed(from, DestinationAddress);
  }
  if (!delivered) {
    LoseOutputLocked();
    GoneUnreported = false;
    Fail(GoneReport());
  }
  if (releaseThruNotes) {
    ReleaseThruNotesLocked();
  }
}

void AlsaLink::Open_Output() {
  std::lock_guard<std::mutex> call(CallLock);
  std::lock_guard<std::mutex> lock(Lock);
  Publish publish{*this};
  OpenOutputLocked();
}

void AlsaLink::Close_Output() {
  std::lock_guard<std::mutex> call(CallLock);
  std::lock_guard<std::mutex> lock(Lock);
  Publish publish{*this};
  DisconnectOutputLocked();
  GoneUnreported = false;
  Wanted.clear();
  if (ThruForwarding) {
    // As JackLink: the thru's output is connected again at once.
    const PortChoice::Target target =
        OutputChoice.Resolve(NamesLocked(TO_PORT), Fields.OutputPortCount);
    if (target.Valid) {
      Wanted = target.Name;
    } else {
      ThruBlocked = OutputChoice.Unusable(target);
    }
  }
}

LinkMove AlsaLink::MoveLocked(int port, const std::string& name) {
  LinkMove result;
  result.Dropped = TakeThruDroppedLocked();
  DisconnectOutputLocked();
  GoneUnreported = false;
  Wanted.clear();
  OutputChoice.Set(port, name);
  if (port < 0 && !name.empty()) {
    Wanted = name;
  }
  if (!ThruForwarding) {
    return result;
  }
  ThruBlocked.reset();
  try {
    OpenOutputLocked();
  } catch (const LinkFailure& failure) {
    ThruFailing = true;
    ThruBlocked = failure.Report;
    if (port >= 0) {
      result.Failure = failure.Report;
    }
  }
  return result;
}

LinkMove AlsaLink::SetPort_Output(int port) {
  std::lock_guard<std::mutex> call(CallLock);
  std::lock_guard<std::mutex> lock(Lock);
  Publish publish{*this};
  const std::vector<std::string> names = NamesLocked(TO_PORT);
  const bool listed =
      port >= 0 && port < std::min(static_cast<int>(names.size()), Fields.OutputPortCount);
  return MoveLocked(port, listed ? names[port] : std::string());
}

LinkMove AlsaLink::SetPortName_Output(const std::string& name, int hint) {
  std::lock_guard<std::mutex> call(CallLock);
  std::lock_guard<std::mutex> lock(Lock);
  Publish publish{*this};
  if (IsOwn(name)) {
    Fail(OutputChoice.Own(name));
  }
  return MoveLocked(port_names::Find(NamesLocked(TO_PORT), name, hint), name);
}

void AlsaLink::Send(const Message& message, std::chrono::milliseconds pause) {
  std::lock_guard<std::mutex> call(CallLock);
  if (Interrupted) {
    Fail(EngineReport::Interruption());
  }
  {
    std::lock_guard<std::mutex> lock(Lock);
    Publish publish{*this};
    ReadyOutputLocked();
  }
  // The pause lets the sampler act on one switch before the next arrives;
  // the thru flows on meanwhile.
  if (!SleepUnlessInterrupted(pause, Interrupted)) {
    Fail(EngineReport::Interruption());
  }
  std::lock_guard<std::mutex> lock(Lock);
  Publish publish{*this};
  ReadyOutputLocked();
  TransmitLocked({message}, false);
}

void AlsaLink::Panic() {
  std::lock_guard<std::mutex> call(CallLock);
  std::lock_guard<std::mutex> lock(Lock);
  Publish publish{*this};
  ReadyOutputLocked();
  TransmitLocked(Messages_Panic(), true);
}

// --- the thru's input ------------------------------------------------------------

void AlsaLink::SetPortName_Input(const std::string& name, int hint) {
  std::lock_guard<std::mutex> lock(Lock);
  if (IsOwn(name)) {
    Fail(InputChoice.Own(name));
  }
  InputChoice.Set(port_names::Find(NamesLocked(FROM_PORT), name, hint), name);
}

void AlsaLink::StartThruLocked() {
  ThruFailing = false;
  ThruUnreported = 0;
  ThruLostSeen = ThruLost;
  ThruBlocked.reset();
  if (Open && !OutputLive) {
    LoseOutputLocked();
  }
  if (!Open) {
    const PortChoice::Target target =
        OutputChoice.Resolve(NamesLocked(TO_PORT), Fields.OutputPortCount);
    if (target.Valid) {
      OpenOutputLocked(); // connected now, so that the first message need not wait
    } else {
      ThruBlocked = OutputChoice.Unusable(target);
    }
  }
  ThruForwarding = true;
}

void AlsaLink::DisconnectSourceLocked() {
  if (!Source.empty() && InPort >= 0) {
    std::lock_guard<std::mutex> seq(SeqLock);
    snd_seq_disconnect_from(Sequencer, InPort, SourceAddress.client, SourceAddress.port);
  }
  Source.clear();
}

void AlsaLink::OpenInputLocked(bool forward, bool everything) {
  const std::vector<Listed> ports = ListLocked(FROM_PORT);
  std::vector<std::string> names;
  for (const Listed& port : ports) {
    names.push_back(port.Name);
  }
  const PortChoice::Target target = InputChoice.Resolve(names, Fields.InputPortCount);
  InputChoice.Take(target);
  if (!target.Valid) {
    Fail(InputChoice.Unusable(target));
  }
  const int in =
      OwnPortLocked(InPort, "thru in", SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE);
  const Listed& source = ports[target.Port];
  if (Source != source.Name) {
    DisconnectSourceLocked();
    std::lock_guard<std::mutex> seq(SeqLock);
    const snd_seq_addr_t to{static_cast<unsigned char>(Client), static_cast<unsigned char>(in)};
    const int result =
        snd_seq_connect_from(Sequencer, in, source.Address.client, source.Address.port);
    if ((result != 0 && result != -EBUSY) || !Subscribed(source.Address, to)) {
      Fail(InputChoice.Refused(source.Name));
    }
    Source = source.Name;
    SourceAddress = source.Address;
  }
  if (forward && !ThruForwarding) {
    try {
      StartThruLocked();
    } catch (const LinkFailure&) {
      DisconnectSourceLocked();
      Input = INPUT_OFF;
      Fields.InputPortOpen = false;
      throw;
    }
  } else if (!forward && ThruForwarding) {
    ThruForwarding = false;
    Input = INPUT_OFF;
    ReleaseThruNotesLocked();
  }
  Input = forward ? INPUT_FORWARD : everything ? INPUT_LISTEN_ALL : INPUT_LISTEN;
  Fields.InputPortOpen = true;
  Fields.ThruCallbackSet = true;
}

void AlsaLink::Open_Input(bool forward, bool everything) {
  std::lock_guard<std::mutex> call(CallLock);
  std::lock_guard<std::mutex> lock(Lock);
  Publish publish{*this};
  OpenInputLocked(forward, everything);
}

LinkMove AlsaLink::StopInputLocked() {
  LinkMove result;
  Input = INPUT_OFF;
  if (ThruForwarding) {
    ThruForwarding = false;
    ReleaseThruNotesLocked();
    result.Dropped = TakeThruDroppedLocked();
  }
  DisconnectSourceLocked();
  SysexOpen = false;
  Fields.InputPortOpen = false;
  Fields.ThruCallbackSet = false;
  return result;
}

LinkMove AlsaLink::Close_Input() {
  std::lock_guard<std::mutex> call(CallLock);
  std::lock_guard<std::mutex> lock(Lock);
  Publish publish{*this};
  return StopInputLocked();
}

// --- following the ports ---------------------------------------------------------

bool AlsaLink::Poll() {
  std::lock_guard<std::mutex> call(CallLock);
  std::optional<EngineReport> failure;
  std::size_t dropped = 0;
  bool changed = false;
  {
    std::lock_guard<std::mutex> lock(Lock);
    Publish publish{*this};
    if (Open && !OutputLive) {
      LoseOutputLocked(); // the announcements said so
    }
    // The sequencer's announcements tell of every change at once.
    if (PortsChanged.exchange(false)) {
      std::vector<std::string> outputs = NamesLocked(TO_PORT);
      std::vector<std::string> inputs = NamesLocked(FROM_PORT);
      if (outputs != SeenOutputs || inputs != SeenInputs) {
        changed = true;
        SeenOutputs = std::move(outputs);
        SeenInputs = std::move(inputs);
        Fields.OutputPortCount = static_cast<int32_t>(SeenOutputs.size());
        Fields.InputPortCount = static_cast<int32_t>(SeenInputs.size());
        ConnectHeardLocked();
        // A port whose number moved keeps its connection: only the number
        // follows it.
        if (OutputChoice.FollowsName()) {
          OutputChoice.Set(port_names::Find(SeenOutputs, Fields.OutputPortName, Fields.OutputPort),
                           Fields.OutputPortName);
        }
        if (InputChoice.FollowsName()) {
          const int port = port_names::Find(SeenInputs, Fields.InputPortName, Fields.InputPort);
          if (Fields.InputPortOpen && (port < 0 || SeenInputs[port] != Source)) {
            // Its device has gone: the notes it left sounding get no note-off
            // from it any more.
            dropped += StopInputLocked().Dropped;
          }
          InputChoice.Set(port, Fields.InputPortName);
          if (port >= 0 && !Fields.InputPortOpen) {
            try {
              OpenInputLocked(true, false);
            } catch (const LinkFailure& refused) {
              failure = refused.Report;
            }
          }
        }
      }
    }
    TryWantedLocked(failure);
  }
  if (dropped > 0 && Reports.Dropped) {
    Reports.Dropped(THRU_DROPPED_OUTPUT_UNUSABLE, dropped);
  }
  if (failure) {
    throw LinkFailure{*failure};
  }
  return changed;
}

void AlsaLink::TryWantedLocked(std::optional<EngineReport>& failure) {
  if (Wanted.empty() || Open) {
    return;
  }
  const uint64_t changes = PortChanges.load();
  if (Refused && Refused->Holds(Wanted, changes)) {
    return;
  }
  const std::vector<Listed> ports = ListLocked(TO_PORT);
  std::vector<std::string> names;
  for (const Listed& port : ports) {
    names.push_back(port.Name);
  }
  const int port = port_names::Find(names, Wanted);
  if (port < 0) {
    return;
  }
  const std::string wanted = Wanted;
  try {
    ConnectOutputLocked(ports[port]);
    Refused.reset();
  } catch (const LinkFailure& refused) {
    // Said once; tried again when the ports change, or by the next message.
    Wanted = wanted;
    Refused = RefusedConnection{wanted, changes};
    if (!failure) {
      failure = refused.Report;
    }
  }
}

// --- the thru's losses -------------------------------------------------------------

std::size_t AlsaLink::TakeThruDroppedLocked() {
  const uint64_t lost = ThruLost;
  const std::size_t dropped = ThruUnreported + static_cast<std::size_t>(lost - ThruLostSeen);
  ThruLostSeen = lost;
  ThruUnreported = 0;
  ThruFailing = false;
  return dropped;
}

void AlsaLink::AccountThruLocked(std::vector<EngineReport>& errors, std::size_t& dropped) {
  if (!ThruForwarding) {
    return;
  }
  const uint64_t lost = ThruLost;
  if (lost != ThruLostSeen) {
    std::size_t count = static_cast<std::size_t>(lost - ThruLostSeen);
    ThruLostSeen = lost;
    if (!ThruFailing) {
      // The first loss of a failure is its report; the later ones are
      // counted and said once the port works again.
      ThruFailing = true;
      --count;
      if (Open && !OutputLive) {
        LoseOutputLocked();
      }
      errors.push_back(!Destination.empty() && !Open
                           ? GoneReport()
                           : ThruBlocked.value_or(EngineReport::Error("Wrong MIDI Output port")));
    }
    ThruUnreported += count;
    return;
  }
  if (ThruFailing && OutputLive) {
    dropped = ThruUnreported;
    ThruUnreported = 0;
    ThruFailing = false;
  }
}

// --- the reader thread -------------------------------------------------------------

void AlsaLink::Read() {
  std::vector<pollfd> fds(
      static_cast<std::size_t>(snd_seq_poll_descriptors_count(Sequencer, POLLIN)));
  snd_seq_poll_descriptors(Sequencer, fds.data(), static_cast<unsigned>(fds.size()), POLLIN);
  while (!Quit) {
    poll(fds.data(), fds.size(), READ_ROUND_MS);
    {
      std::lock_guard<std::mutex> seq(SeqLock);
      snd_seq_event_t* event = nullptr;
      for (int read; (read = snd_seq_event_input(Sequencer, &event)) >= 0 || read == -ENOSPC;) {
        if (event != nullptr && read >= 0) {
          Arrived(*event);
        }
      }
    }
    Serve();
  }
}

void AlsaLink::Arrived(snd_seq_event_t& event) {
  if (event.dest.port == WatchPort) {
    Announced(event);
    return;
  }
  if (event.dest.port == FromPort.load() && FromPort.load() >= 0) {
    Show(MONITOR_FROM_SAMPLER, event);
    Heard_(event);
    return;
  }
  if (event.dest.port != InPort || InPort < 0) {
    return;
  }
  const int use = Input;
  if (use == INPUT_OFF) {
    return;
  }
  const bool sensing = event.type == SND_SEQ_EVENT_SENSING;
  if (!(sensing && use == INPUT_LISTEN)) {
    Show(MONITOR_IN, event);
  }
  if (use == INPUT_FORWARD && !sensing) {
    Forward(event);
  }
}

void AlsaLink::Announced(const snd_seq_event_t& event) {
  switch (event.type) {
  case SND_SEQ_EVENT_CLIENT_START:
  case SND_SEQ_EVENT_CLIENT_CHANGE:
  case SND_SEQ_EVENT_PORT_START:
  case SND_SEQ_EVENT_PORT_CHANGE:
    PortChanges.fetch_add(1);
    PortsChanged = true;
    return;
  case SND_SEQ_EVENT_CLIENT_EXIT:
  case SND_SEQ_EVENT_PORT_EXIT:
    PortChanges.fetch_add(1);
    PortsChanged = true;
    break;
  case SND_SEQ_EVENT_PORT_UNSUBSCRIBED:
    break;
  default:
    return;
  }
  const int destination = DestinationKey;
  bool lost = false;
  if (event.type == SND_SEQ_EVENT_CLIENT_EXIT) {
    lost = destination >= 0 && event.data.addr.client == (destination >> 8);
  } else if (event.type == SND_SEQ_EVENT_PORT_EXIT) {
    lost = Key(event.data.addr) == destination;
  } else if (event.data.connect.sender.client == Client &&
             event.data.connect.sender.port == OutPort) {
    if (OwnUnsubscriptions > 0) {
      --OwnUnsubscriptions; // the link's own, from a move or a close
      return;
    }
    lost = Key(event.data.connect.dest) == destination;
  }
  if (lost && OutputLive.exchange(false)) {
    ++Drops;
  }
}

void AlsaLink::Forward(snd_seq_event_t& event) {
  if (event.type == SND_SEQ_EVENT_SYSEX && event.data.ext.len > 0) {
    const auto* bytes = static_cast<const unsigned char*>(event.data.ext.ptr);
    const bool ends = bytes[event.data.ext.len - 1] == MIDI_SYSEX_END;
    SysexOpen = (bytes[0] == MIDI_SYSEX_START || SysexOpen) && !ends;
  }
  if (!OutputLive) {
    ++ThruLost;
    return;
  }
  // The event itself goes on, from the output port to its subscriber; a
  // large system-exclusive one in pieces, which fit the receiver's pool.
  bool written;
  if (event.type == SND_SEQ_EVENT_SYSEX && event.data.ext.len > SYSEX_PIECE) {
    const auto* bytes = static_cast<const unsigned char*>(event.data.ext.ptr);
    written = WriteMessageLocked(Message(bytes, bytes + event.data.ext.len));
  } else {
    snd_seq_ev_set_source(&event, OutPort);
    snd_seq_ev_set_subs(&event);
    snd_seq_ev_set_direct(&event);
    written = WriteLocked(event);
  }
  if (!written) {
    ++ThruLost;
    return;
  }
  unsigned char bytes[3];
  if (ChannelBytes(event, bytes)) {
    ThruNotes.Track(bytes, 3);
  }
  Show(MONITOR_THRU, event);
}

void AlsaLink::Show(MonitorDirection direction, const snd_seq_event_t& event) {
  if (!Monitor.Running()) {
    return;
  }
  std::vector<unsigned char>& message = Assembling[direction];
  if (event.type == SND_SEQ_EVENT_SYSEX) {
    // In the pieces it came in, shown whole.
    const auto* bytes = static_cast<const unsigned char*>(event.data.ext.ptr);
    if (event.data.ext.len == 0) {
      return;
    }
    if (bytes[0] == MIDI_SYSEX_START) {
      message.clear();
    }
    message.insert(message.end(), bytes, bytes + event.data.ext.len);
    if (message.back() == MIDI_SYSEX_END) {
      Monitor.Note(direction, message);
      message.clear();
    }
    return;
  }
  unsigned char bytes[SYSEX_PIECE];
  if (const std::size_t size = Decode(event, bytes, sizeof bytes)) {
    Monitor.Note(direction, std::vector<unsigned char>(bytes, bytes + size));
  }
}

std::size_t AlsaLink::Decode(const snd_seq_event_t& event, unsigned char* bytes, std::size_t room) {
  snd_midi_event_reset_decode(Decoder);
  const long size = snd_midi_event_decode(Decoder, bytes, static_cast<long>(room), &event);
  return size > 0 ? static_cast<std::size_t>(size) : 0;
}

void AlsaLink::Heard_(const snd_seq_event_t& event) {
  if (event.type == SND_SEQ_EVENT_SYSEX) {
    HeardQueue.Event(static_cast<const unsigned char*>(event.data.ext.ptr), event.data.ext.len);
    return;
  }
  unsigned char bytes[SYSEX_PIECE];
  if (const std::size_t size = Decode(event, bytes, sizeof bytes)) {
    HeardQueue.Event(bytes, size);
  }
}

// --- the port from the sampler --------------------------------------------------

void AlsaLink::ConnectHeardLocked() {
  const int from = FromPort.load();
  if (from < 0) {
    return;
  }
  const snd_seq_addr_t to{static_cast<unsigned char>(Client), static_cast<unsigned char>(from)};
  if (!HeardSource.empty()) {
    std::lock_guard<std::mutex> seq(SeqLock);
    if (!Subscribed(HeardAddress, to)) {
      HeardSource.clear(); // its port went
    }
  }
  if (Heard.empty() || !HeardSource.empty()) {
    return;
  }
  const std::vector<Listed> ports = ListLocked(FROM_PORT);
  std::vector<std::string> names;
  for (const Listed& port : ports) {
    names.push_back(port.Name);
  }
  const int port = port_names::Find(names, Heard);
  if (port < 0) {
    return; // connected when it appears
  }
  std::lock_guard<std::mutex> seq(SeqLock);
  const snd_seq_addr_t source = ports[port].Address;
  const int result = snd_seq_connect_from(Sequencer, from, source.client, source.port);
  if ((result == 0 || result == -EBUSY) && Subscribed(source, to)) {
    HeardSource = ports[port].Name;
    HeardAddress = source;
  }
}

void AlsaLink::SetPortName_FromSampler(const std::string& name) {
  std::lock_guard<std::mutex> call(CallLock);
  std::lock_guard<std::mutex> lock(Lock);
  if (IsOwn(name)) {
    Fail(EngineReport::Error("The port from the sampler cannot be one of Palomet's own: " + name));
  }
  int from = FromPort.load();
  if (name.empty() && from < 0) {
    Heard.clear();
    return; // made when a port is first chosen
  }
  OwnPortLocked(from, "from sampler", SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE);
  FromPort = from;
  Heard = name;
  if (!HeardSource.empty() && port_names::Find({HeardSource}, name) != 0) {
    std::lock_guard<std::mutex> seq(SeqLock);
    snd_seq_disconnect_from(Sequencer, from, HeardAddress.client, HeardAddress.port);
    HeardSource.clear();
  }
  ConnectHeardLocked();
}

bool AlsaLink::Connected_FromSampler() {
  std::lock_guard<std::mutex> lock(Lock);
  ConnectHeardLocked();
  return !HeardSource.empty();
}

bool AlsaLink::Receive_FromSampler(Message& message, Clock::time_point deadline) {
  std::lock_guard<std::mutex> call(CallLock);
  // In slices, so that an interruption ends the wait soon.
  for (;;) {
    if (Interrupted) {
      Fail(EngineReport::Interruption());
    }
    if (const std::size_t lost = HeardQueue.TakeLost()) {
      HeardQueue.Clear();
      Fail(Report_FromSamplerLost(lost));
    }
    const Clock::time_point slice = std::min(deadline, Clock::now() + 10ms);
    if (HeardQueue.Take(message, slice)) {
      return true;
    }
    if (Clock::now() >= deadline) {
      return false;
    }
  }
}

void AlsaLink::Forget_FromSampler() {
  HeardQueue.Clear();
}

void AlsaLink::Serve() {
  std::vector<EngineReport> errors;
  std::size_t dropped = 0;
  {
    std::unique_lock<std::mutex> lock(Lock, std::try_to_lock);
    if (!lock.owns_lock()) {
      return; // the engine's thread is at work: the next round
    }
    if (Open && !OutputLive) {
      LoseOutputLocked();
    }
    std::optional<EngineReport> ignored; // the next message or look says it
    TryWantedLocked(ignored);
    AccountThruLocked(errors, dropped);
  }
  for (const EngineReport& error : errors) {
    if (Reports.Report) {
      Reports.Report(error);
    }
  }
  if (dropped > 0 && Reports.Dropped) {
    Reports.Dropped(THRU_DROPPED_OUTPUT_UNUSABLE, dropped);
  }
}
