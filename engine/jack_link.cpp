#include "jack_link.h"

#include "midi_system.h"
#include "palomet.h"
#include "port_names.h"

#include <jack/midiport.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

using namespace std::chrono_literals;

// How long any one wait of the link may take: for the server to run a
// cycle, to take a message, to make a connection.
constexpr auto CALL_LIMIT = 1s;
// JACK carries nothing through a new connection until the server has taken
// it into its graph, a cycle or two later; PipeWire's JACK takes longer,
// measured up to 19 ms, also when its cycle is short.
constexpr auto NEW_CONNECTION_SETTLES = 25ms;
// The callbacks tell of a port that went within a millisecond or two. A loss
// told this long after the cycle that wrote a message (and one cycle more)
// came after the message had arrived; one told sooner may have come before.
constexpr uint64_t LOSS_TOLD_WITHIN_USECS = 5000;
// A disconnection of the link's own is told back to it by the callbacks; it
// waits that long for the word, so that the word cannot come after the next
// connection to the same port and be taken for its loss.
constexpr auto OWN_DISCONNECTION_TOLD = 100ms;
// The service thread's rounds: while the monitor is open or the input in
// use, and otherwise (the callbacks wake it for a port that appears).
constexpr auto BUSY_ROUND = 10ms;
constexpr auto IDLE_ROUND = 100ms;
// How often a wait looks again: a small part of the shortest JACK period.
constexpr auto WAIT_SLICE = 500us;

const char* const STOPPED =
    "Error: the MIDI system (JACK server) has stopped; restart Palomet to reconnect !!!";

[[noreturn]] void Fail(EngineReport report) {
  throw LinkFailure{std::move(report)};
}

std::string ClientNameOf(jack_client_t* client) {
  const char* name = jack_get_client_name(client);
  return name != nullptr ? name : "";
}

// The failures of these calls are the link's to word, not libjack's to
// print.
int Connect(jack_client_t* client, const std::string& from, const std::string& to) {
  midi_system::QuietJack quiet;
  return jack_connect(client, from.c_str(), to.c_str());
}

// Answers whether there was a connection to end.
bool Disconnect(jack_client_t* client, const std::string& from, const std::string& to) {
  midi_system::QuietJack quiet;
  return jack_disconnect(client, from.c_str(), to.c_str()) == 0;
}

// libjack complains of a port that is not there; here that only means no.
bool ConnectedTo(jack_port_t* port, const std::string& name) {
  midi_system::QuietJack quiet;
  return port != nullptr && jack_port_connected_to(port, name.c_str()) != 0;
}

} // namespace

// Everything JACK's own threads touch. A client whose server has stopped is
// never closed (see midi_system::KeepUnclosed), so this is kept with it: its
// threads may still hold it when the link is gone.
struct JackLink::Shared {
  explicit Shared(jack_client_t* client, const MidiMonitor& monitor)
      : Client(client), Cycle(monitor) {}

  static int OnProcess(jack_nframes_t frames, void* self);
  static void OnShutdown(void* self);
  static void OnInfoShutdown(jack_status_t, const char*, void* self);
  static void OnPortConnect(jack_port_id_t a, jack_port_id_t b, int connected, void* self);
  static void OnPortRegistration(jack_port_id_t port, int registered, void* self);
  static void OnPortRename(jack_port_id_t, const char* before, const char*, void* self);

  bool IsDestination(const char* name);
  void Lost();
  void WakeService();

  jack_client_t* const Client;
  JackCycle Cycle;
  std::atomic<bool> Gone{false};
  // A port appeared, vanished or was renamed since Poll last looked; and
  // how often that happened in all.
  std::atomic<bool> PortsChanged{true};
  std::atomic<uint64_t> PortChanges{0};
  // The output's connection to its destination went, this often, the last
  // time then (on JACK's clock); and the output's connections ended, this
  // often, whatever their other end.
  std::atomic<uint64_t> Drops{0};
  std::atomic<uint64_t> LastDropUsecs{0};
  // Each connection the link makes gets a number; each is lost once, however
  // many callbacks tell of it (a port that goes is disconnected, then
  // unregistered).
  std::atomic<uint64_t> Connection{0};
  std::atomic<uint64_t> LostConnection{0};
  std::atomic<uint64_t> Disconnections{0};
  // The destination's name, for the callbacks.
  std::mutex NotifyLock;
  std::string Destination;
  // The service thread's wake-up.
  std::mutex WakeLock;
  std::condition_variable Wake;
  bool Woken = false;
  bool Quit = false;
};

int JackLink::Shared::OnProcess(jack_nframes_t frames, void* self) {
  auto* shared = static_cast<Shared*>(self);
  shared->Cycle.Process(shared->Client, frames);
  return 0;
}

void JackLink::Shared::OnShutdown(void* self) {
  auto* shared = static_cast<Shared*>(self);
  shared->Gone = true;
  shared->Cycle.OutputLive = false;
  shared->WakeService();
}

void JackLink::Shared::OnInfoShutdown(jack_status_t, const char*, void* self) {
  // jackd calls this one, PipeWire's JACK the other.
  OnShutdown(self);
}

void JackLink::Shared::OnPortConnect(jack_port_id_t a, jack_port_id_t b, int connected,
                                     void* self) {
  auto* shared = static_cast<Shared*>(self);
  if (connected) {
    return;
  }
  jack_port_t* out = shared->Cycle.Out.load(std::memory_order_acquire);
  jack_port_t* first = jack_port_by_id(shared->Client, a);
  jack_port_t* second = jack_port_by_id(shared->Client, b);
  if (out == nullptr || (first != out && second != out)) {
    return;
  }
  jack_port_t* other = first == out ? second : first;
  if (other != nullptr && shared->IsDestination(jack_port_name(other))) {
    shared->Lost();
  }
  shared->Disconnections.fetch_add(1);
  shared->WakeService();
}

void JackLink::Shared::OnPortRegistration(jack_port_id_t port, int registered, void* self) {
  auto* shared = static_cast<Shared*>(self);
  shared->PortChanges.fetch_add(1);
  shared->PortsChanged = true;
  if (!registered) {
    jack_port_t* gone = jack_port_by_id(shared->Client, port);
    if (gone != nullptr && shared->IsDestination(jack_port_name(gone))) {
      shared->Lost();
    }
  }
  shared->WakeService();
}

void JackLink::Shared::OnPortRename(jack_port_id_t, const char* before, const char*, void* self) {
  auto* shared = static_cast<Shared*>(self);
  shared->PortChanges.fetch_add(1);
  shared->PortsChanged = true;
  // The name the output was connected by is gone with it.
  if (shared->IsDestination(before)) {
    shared->Lost();
  }
  shared->WakeService();
}

bool JackLink::Shared::IsDestination(const char* name) {
  std::lock_guard<std::mutex> lock(NotifyLock);
  return name != nullptr && !Destination.empty() && Destination == name;
}

void JackLink::Shared::Lost() {
  // The cycle stops writing into nowhere at once; the link takes the loss in
  // on its next look (FoldDropsLocked).
  Cycle.OutputLive = false;
  const uint64_t connection = Connection.load();
  if (LostConnection.exchange(connection) != connection) {
    LastDropUsecs.store(jack_get_time());
    Drops.fetch_add(1, std::memory_order_release);
  }
}

void JackLink::Shared::WakeService() {
  {
    std::lock_guard<std::mutex> lock(WakeLock);
    Woken = true;
  }
  Wake.notify_one();
}

const char* const JackLink::OUTPUT_PORT = "to sampler";
const char* const JackLink::INPUT_PORT = "thru in";
const char* const JackLink::FROM_SAMPLER_PORT = "from sampler";

JackLink::JackLink(jack_client_t* client, LinkFields fields, const std::atomic<bool>& interrupted,
                   MidiMonitor& monitor, LinkReports reports)
    : Client(client), ClientName(ClientNameOf(client)), Fields(fields), Interrupted(interrupted),
      Monitor(monitor), Reports(std::move(reports)), S(std::make_unique<Shared>(client, monitor)),
      Cycle(S->Cycle), OutputChoice(PortChoice::OUTPUT, fields.OutputPort, fields.OutputPortName),
      InputChoice(PortChoice::INPUT, fields.InputPort, fields.InputPortName) {
  Shared* shared = S.get();
  jack_set_process_callback(Client, &Shared::OnProcess, shared);
  jack_on_shutdown(Client, &Shared::OnShutdown, shared);
  jack_on_info_shutdown(Client, &Shared::OnInfoShutdown, shared);
  jack_set_port_connect_callback(Client, &Shared::OnPortConnect, shared);
  jack_set_port_registration_callback(Client, &Shared::OnPortRegistration, shared);
  jack_set_port_rename_callback(Client, &Shared::OnPortRename, shared);
  if (jack_activate(Client) != 0) {
    S->Gone = true;
  }
  Service = std::thread([this] { Serve(); });
}

JackLink::~JackLink() {
  {
    std::lock_guard<std::mutex> lock(S->WakeLock);
    S->Quit = true;
  }
  S->Wake.notify_all();
  Service.join();
  // The cycle may run on for a moment (or, with a server gone, be called
  // again by whatever runs under its name): it must not look at a monitor
  // that goes with the engine.
  Cycle.Detach();
  if (S->Gone) {
    midi_system::KeepUnclosed(std::move(S));
    midi_system::KeepUnclosed(Client);
    return;
  }
  jack_deactivate(Client);
  jack_client_close(Client);
}

// --- the server ---------------------------------------------------------------

bool JackLink::SystemGone() const {
  return S->Gone;
}

JackLink::Publish::~Publish() {
  Link.Fields.OutputPortOpen = Link.Open;
}

void JackLink::FailStopped() {
  Cycle.OutputLive = false;
  Open = false;
  Fail(EngineReport::Error(STOPPED));
}

void JackLink::UsableLocked() {
  if (S->Gone) {
    FailStopped();
  }
  if (Stalled) {
    // A server that ran no cycle for a second is taken for stopped until it
    // runs one again.
    if (Cycle.Cycles() == StalledAt) {
      FailStopped();
    }
    Stalled = false;
  }
}

template <class Done> JackLink::WaitEnd JackLink::WaitFor(Done done) const {
  const auto start = Clock::now();
  auto progress = start;
  uint64_t cycles = Cycle.Cycles();
  while (!done()) {
    if (S->Gone) {
      return WaitEnd::GONE;
    }
    const auto now = Clock::now();
    const uint64_t ran = Cycle.Cycles();
    if (ran != cycles) {
      cycles = ran;
      progress = now;
    } else if (now - progress >= CALL_LIMIT) {
      return WaitEnd::STALLED;
    }
    if (now - start >= CALL_LIMIT) {
      return WaitEnd::TIMED_OUT;
    }
    std::this_thread::sleep_for(WAIT_SLICE);
  }
  return WaitEnd::DONE;
}

bool JackLink::EndedLocked(WaitEnd end) {
  if (end == WaitEnd::STALLED) {
    Stalled = true;
    StalledAt = Cycle.Cycles();
  }
  if (end == WaitEnd::STALLED || end == WaitEnd::GONE) {
    FailStopped();
  }
  return end == WaitEnd::DONE;
}

template <class Done> bool JackLink::WaitLocked(Done done) {
  return EndedLocked(WaitFor(done));
}

// --- ports and connections ------------------------------------------------------

bool JackLink::IsOwn(const std::string& name) const {
  // "<client>:<port>"; JACK gives a second client of the same name another
  // name ("Palomet-01"), so the name it gave this one tells them apart.
  return name.size() > ClientName.size() && name.compare(0, ClientName.size(), ClientName) == 0 &&
         name[ClientName.size()] == ':';
}

std::vector<std::string> JackLink::ListLocked(unsigned long flags) {
  std::vector<std::string> names;
  if (S->Gone) {
    return names;
  }
  const char** ports = jack_get_ports(Client, nullptr, JACK_DEFAULT_MIDI_TYPE, flags);
  for (const char** port = ports; port != nullptr && *port != nullptr; ++port) {
    if (!IsOwn(*port)) {
      names.emplace_back(*port);
    }
  }
  jack_free(ports);
  return names;
}

std::vector<std::string> JackLink::PortNames_Output() {
  std::lock_guard<std::mutex> lock(Lock);
  // The ports a message can be sent to take messages in.
  return ListLocked(JackPortIsInput);
}

std::vector<std::string> JackLink::PortNames_Input() {
  std::lock_guard<std::mutex> lock(Lock);
  return ListLocked(JackPortIsOutput);
}

std::string JackLink::PortName_Output(int port) {
  std::lock_guard<std::mutex> lock(Lock);
  if (port < 0 || port >= Fields.OutputPortCount) {
    Fail(EngineReport::Error("Wrong MIDI Output port"));
  }
  const std::vector<std::string> names = ListLocked(JackPortIsInput);
  // A port that went since the count has no name any more.
  return port < static_cast<int>(names.size()) ? names[port] : std::string();
}

std::string JackLink::PortName_Input(int port) {
  std::lock_guard<std::mutex> lock(Lock);
  if (port < 0 || port >= Fields.InputPortCount) {
    Fail(EngineReport::Error("Wrong MIDI Input port"));
  }
  const std::vector<std::string> names = ListLocked(JackPortIsOutput);
  return port < static_cast<int>(names.size()) ? names[port] : std::string();
}

jack_port_t* JackLink::OwnPortLocked(std::atomic<jack_port_t*>& port, const char* name,
                                     unsigned long flags) {
  if (jack_port_t* registered = port.load(std::memory_order_acquire)) {
    return registered;
  }
  // Registered at first use and kept for the client's life: the cycle reads
  // the port without a lock, so it must never go while the client runs.
  jack_port_t* registered = jack_port_register(Client, name, JACK_DEFAULT_MIDI_TYPE, flags, 0);
  if (registered == nullptr) {
    Fail(EngineReport::Error("Error: the MIDI port '" + ClientName + ":" + name +
                             "' could not be registered !!!"));
  }
  port.store(registered, std::memory_order_release);
  return registered;
}

EngineReport JackLink::GoneReport() const {
  return OutputChoice.Gone(S->Destination);
}

void JackLink::SetDestinationLocked(const std::string& name) {
  // Read under either lock: the link's side holds Lock, the callbacks
  // NotifyLock.
  std::lock_guard<std::mutex> lock(S->NotifyLock);
  S->Destination = name;
}

void JackLink::ConnectOutputLocked(const std::string& destination) {
  UsableLocked();
  jack_port_t* out = OwnPortLocked(Cycle.Out, OUTPUT_PORT, JackPortIsOutput);
  if (S->Destination != destination) {
    DisconnectOutputLocked();
  }
  S->Connection.fetch_add(1);
  SetDestinationLocked(destination);
  const uint64_t drops = S->Drops.load();
  const int result = Connect(Client, jack_port_name(out), destination);
  const EngineReport refused = OutputChoice.Refused(destination);
  if (result != 0 && result != EEXIST) {
    Wanted = destination;
    Fail(refused);
  }
  // PipeWire's JACK makes the connection a moment after jack_connect has
  // returned.
  if (!WaitLocked([&] { return ConnectedTo(out, destination); })) {
    Wanted = destination;
    Fail(refused);
  }
  const auto connected = Clock::now();
  const uint64_t cycle = Cycle.Cycles();
  WaitLocked([&] {
    return Cycle.Cycles() >= cycle + 2 && Clock::now() >= connected + NEW_CONNECTION_SETTLES;
  });
  if (S->Drops.load() != drops) {
    Wanted = destination;
    Fail(refused); // it went again while the connection settled
  }
  DropsSeen = S->Drops.load();
  Wanted.clear();
  GoneUnreported = false;
  Cycle.OutputLive = true;
  Open = true;
}

void JackLink::DisconnectOutputLocked() {
  if (S->Destination.empty()) {
    return;
  }
  if (Open && !S->Gone) {
    try {
      ReleaseThruNotesLocked();
    } catch (const LinkFailure&) {
      // The server is going; nothing more reaches the sampler.
    }
  }
  Cycle.OutputLive = false;
  const std::string old = S->Destination;
  SetDestinationLocked("");
  jack_port_t* out = Cycle.Out.load();
  if (!S->Gone && out != nullptr) {
    // A port disconnected right after a message sometimes got it twice
    // under PipeWire, as if it had read the output's buffer of the cycle
    // before once more while the link changed. Two cycles that write
    // nothing leave that buffer empty first. PipeWire still repeats a
    // message now and then while links change around it (the port churn
    // test shows it), but it did so less often after this.
    const uint64_t quiet = Cycle.Cycles() + 2;
    WaitFor([&] { return Cycle.Cycles() >= quiet; });
    // Asked of the server whatever the graph shows now: a connection left
    // up would take the next port's messages as well.
    const uint64_t told = S->Disconnections.load();
    const bool disconnected = Disconnect(Client, jack_port_name(out), old);
    // PipeWire's JACK takes the connection away a while after
    // jack_disconnect has returned.
    WaitFor([&] { return !ConnectedTo(out, old); });
    const auto start = Clock::now();
    while (disconnected && S->Disconnections.load() == told && !S->Gone &&
           Clock::now() - start < OWN_DISCONNECTION_TOLD) {
      std::this_thread::sleep_for(WAIT_SLICE);
    }
  }
  DropsSeen = S->Drops.load();
  Open = false;
  Pending.reset();
}

void JackLink::OpenOutputLocked() {
  UsableLocked();
  const PortChoice::Target target =
      OutputChoice.Resolve(ListLocked(JackPortIsInput), Fields.OutputPortCount);
  OutputChoice.Take(target);
  if (!target.Valid) {
    if (!target.Name.empty()) {
      Wanted = target.Name; // connected as soon as it appears
    }
    Fail(OutputChoice.Unusable(target));
  }
  ConnectOutputLocked(target.Name);
}

void JackLink::FoldDropsLocked() {
  const uint64_t drops = S->Drops.load();
  if (drops == DropsSeen) {
    return;
  }
  DropsSeen = drops;
  if (Open && !S->Destination.empty()) {
    LoseOutputLocked();
  }
}

void JackLink::LoseOutputLocked() {
  Cycle.OutputLive = false;
  Open = false;
  GoneUnreported = true;
  Wanted = S->Destination; // connected again when it comes back
}

void JackLink::ReadyOutputLocked() {
  UsableLocked();
  FoldDropsLocked();
  if (Open) {
    return;
  }
  if (GoneUnreported) {
    const PortChoice::Target target =
        OutputChoice.Resolve(ListLocked(JackPortIsInput), Fields.OutputPortCount);
    if (!target.Valid) {
      // Said once as what happened; after that as what is.
      GoneUnreported = false;
      Fail(GoneReport());
    }
  }
  OpenOutputLocked();
}

bool JackLink::LostUnconfirmedLocked(bool wait) {
  if (!Pending) {
    return false;
  }
  const uint64_t due = Pending->Due;
  if (wait) {
    WaitLocked([&] { return jack_get_time() >= due; });
  }
  FoldDropsLocked();
  const uint64_t drops = S->Drops.load(std::memory_order_acquire) - Pending->Drops;
  bool lost = drops > 1 || (drops == 1 && S->LastDropUsecs.load() < due);
  if (!lost && jack_get_time() >= due) {
    jack_port_t* out = Cycle.Out.load();
    lost = Open && out != nullptr && !ConnectedTo(out, S->Destination);
    if (!lost) {
      Pending.reset();
      return false;
    }
  }
  if (!lost) {
    return false; // not due yet, and nothing said so far
  }
  Pending.reset();
  if (Open) {
    LoseOutputLocked();
  }
  return true;
}

void JackLink::ConfirmLocked(bool wait) {
  if (LostUnconfirmedLocked(wait)) {
    GoneUnreported = false;
    Fail(GoneReport());
  }
}

uint64_t JackLink::PostLocked(const Message* message) {
  uint64_t number = 0;
  const bool posted = WaitLocked([&] {
    number =
        message != nullptr ? Cycle.Post(message->data(), message->size()) : Cycle.PostRelease();
    return number != 0;
  });
  if (!posted) {
    Fail(Report_OutputBusy());
  }
  return number;
}

void JackLink::TransmitLocked(std::unique_lock<std::mutex>& lock,
                              const std::vector<Message>& messages, bool releaseThruNotes) {
  if (Cycle.MaxMessage() == 0) {
    WaitLocked([&] { return Cycle.MaxMessage() != 0; });
  }
  const std::size_t largest = std::min(Cycle.MaxMessage(), Cycle.OutboxLimit());
  for (const Message& message : messages) {
    if (message.size() > largest) {
      // Half a system-exclusive message is worse than none.
      Fail(EngineReport::Error("Error: MIDI message of " + std::to_string(message.size()) +
                               " bytes is too long to be sent whole (at most " +
                               std::to_string(largest) + " bytes in one JACK cycle) !!!"));
    }
  }
  const uint64_t drops = S->Drops.load();
  uint64_t first = 0;
  uint64_t last = 0;
  for (const Message& message : messages) {
    last = PostLocked(&message);
    first = first != 0 ? first : last;
  }
  if (releaseThruNotes) {
    last = PostLocked(nullptr);
    first = first != 0 ? first : last;
  }
  // Waited for without the lock: the service thread keeps the monitor and
  // the thru's reports going meanwhile (it never posts, so the outbox keeps
  // its one writer).
  lock.unlock();
  const WaitEnd taken = WaitFor([&] { return Cycle.Taken() >= last; });
  lock.lock();
  if (!EndedLocked(taken)) {
    // Held back behind the thru's open system-exclusive message: taken back,
    // so that it does not go out long after it was given up.
    Cycle.Cancel(last);
    WaitLocked([&] { return Cycle.Taken() >= last; });
    Fail(Report_OutputBusy());
  }
  if (Cycle.LastRefused() >= first) {
    // The cycle found the destination gone when it came to write it.
    FoldDropsLocked();
    if (Open) {
      LoseOutputLocked();
    }
    GoneUnreported = false;
    Fail(GoneReport());
  }
  const uint64_t due = Cycle.TakenUsecs() + Cycle.PeriodUsecs() + LOSS_TOLD_WITHIN_USECS;
  if (Pending) {
    Pending->Due = due;
  } else {
    Pending = Unconfirmed{drops, due};
  }
}

void JackLink::ReleaseThruNotesLocked() {
  if (S->Gone) {
    return;
  }
  const uint64_t released = Cycle.Released();
  const uint64_t number = PostLocked(nullptr);
  if (!WaitLocked([&] { return Cycle.Taken() >= number; }) || Cycle.Released() == released) {
    return; // nothing was held
  }
  // Written in the cycle after which the port may be disconnected: its
  // readers have the note-offs once the next cycle has run.
  const uint64_t cycle = Cycle.TakenCycle();
  WaitLocked([&] { return Cycle.Cycles() >= cycle + 2; });
}

void JackLink::Open_Output() {
  std::lock_guard<std::mutex> call(CallLock);
  std::lock_guard<std::mutex> lock(Lock);
  Publish publish{*this};
  OpenOutputLocked();
}

void JackLink::Close_Output() {
  std::lock_guard<std::mutex> call(CallLock);
  std::lock_guard<std::mutex> lock(Lock);
  Publish publish{*this};
  DisconnectOutputLocked();
  GoneUnreported = false;
  Wanted.clear();
  if (ThruForwarding) {
    // The thru's next message opened the port again, once; now the link
    // connects it again at once, as the port the number or name means now.
    const PortChoice::Target target =
        OutputChoice.Resolve(ListLocked(JackPortIsInput), Fields.OutputPortCount);
    if (target.Valid) {
      Wanted = target.Name;
    } else {
      ThruBlocked = OutputChoice.Unusable(target);
    }
  }
}

LinkMove JackLink::MoveLocked(int port, const std::string& name) {
  LinkMove result;
  result.Dropped = TakeThruDroppedLocked();
  DisconnectOutputLocked();
  GoneUnreported = false;
  Wanted.clear();
  OutputChoice.Set(port, name);
  if (port < 0 && !name.empty()) {
    Wanted = name; // connected as soon as it appears
  }
  if (!ThruForwarding) {
    return result;
  }
  // The thru needs the new port now. One that fails to open is reported to
  // the user who chose it, and not once more by the thru.
  ThruBlocked.reset();
  const PortChoice::Target target =
      OutputChoice.Resolve(ListLocked(JackPortIsInput), Fields.OutputPortCount);
  if (!target.Valid) {
    ThruBlocked = OutputChoice.Unusable(target);
    return result;
  }
  try {
    OutputChoice.Take(target);
    ConnectOutputLocked(target.Name);
  } catch (const LinkFailure& failure) {
    ThruFailing = true;
    ThruBlocked = failure.Report;
    result.Failure = failure.Report;
  }
  return result;
}

LinkMove JackLink::SetPort_Output(int port) {
  std::lock_guard<std::mutex> call(CallLock);
  std::lock_guard<std::mutex> lock(Lock);
  Publish publish{*this};
  UsableLocked();
  const std::vector<std::string> names = ListLocked(JackPortIsInput);
  const bool listed =
      port >= 0 && port < std::min(static_cast<int>(names.size()), Fields.OutputPortCount);
  return MoveLocked(port, listed ? names[port] : std::string());
}

LinkMove JackLink::SetPortName_Output(const std::string& name, int hint) {
  std::lock_guard<std::mutex> call(CallLock);
  std::lock_guard<std::mutex> lock(Lock);
  Publish publish{*this};
  UsableLocked();
  if (IsOwn(name)) {
    Fail(OutputChoice.Own(name));
  }
  return MoveLocked(port_names::Find(ListLocked(JackPortIsInput), name, hint), name);
}

void JackLink::Send(const Message& message, std::chrono::milliseconds pause) {
  std::lock_guard<std::mutex> call(CallLock);
  if (Interrupted) {
    Fail(EngineReport::Interruption());
  }
  {
    std::lock_guard<std::mutex> lock(Lock);
    Publish publish{*this};
    ConfirmLocked(false);
    ReadyOutputLocked();
  }
  // The pause lets the sampler act on one switch before the next arrives;
  // the thru flows on meanwhile.
  if (!SleepUnlessInterrupted(pause, Interrupted)) {
    Fail(EngineReport::Interruption());
  }
  std::unique_lock<std::mutex> lock(Lock);
  Publish publish{*this};
  ConfirmLocked(false);
  ReadyOutputLocked();
  TransmitLocked(lock, {message}, false);
}

void JackLink::Panic() {
  std::lock_guard<std::mutex> call(CallLock);
  std::unique_lock<std::mutex> lock(Lock);
  Publish publish{*this};
  // A message before it that may not have arrived is not Panic's business:
  // it is told at the next message or look.
  ReadyOutputLocked();
  TransmitLocked(lock, Messages_Panic(), true);
}

void JackLink::Confirm_Output() {
  std::lock_guard<std::mutex> call(CallLock);
  std::lock_guard<std::mutex> lock(Lock);
  Publish publish{*this};
  UsableLocked();
  ConfirmLocked(true);
}

// --- the thru's input ------------------------------------------------------------

void JackLink::SetPortName_Input(const std::string& name, int hint) {
  std::lock_guard<std::mutex> lock(Lock);
  if (IsOwn(name)) {
    Fail(InputChoice.Own(name));
  }
  InputChoice.Set(port_names::Find(ListLocked(JackPortIsOutput), name, hint), name);
}

void JackLink::StartThruLocked() {
  ThruFailing = false;
  ThruUnreported = 0;
  ThruLostSeen = Cycle.ThruLost();
  ThruBlocked.reset();
  FoldDropsLocked();
  if (!Open) {
    const PortChoice::Target target =
        OutputChoice.Resolve(ListLocked(JackPortIsInput), Fields.OutputPortCount);
    if (target.Valid) {
      // Connected now, so that the first forwarded message need not wait.
      OutputChoice.Take(target);
      ConnectOutputLocked(target.Name);
    } else {
      ThruBlocked = OutputChoice.Unusable(target);
    }
  }
  ThruForwarding = true;
}

void JackLink::DisconnectSourceLocked() {
  jack_port_t* in = Cycle.In.load();
  if (!Source.empty() && !S->Gone && in != nullptr) {
    Disconnect(Client, Source, jack_port_name(in));
    // As for the output: the old port's messages would still come in.
    WaitFor([&] { return !ConnectedTo(in, Source); });
  }
  Source.clear();
}

void JackLink::Open_Input(bool forward, bool everything) {
  std::lock_guard<std::mutex> call(CallLock);
  std::lock_guard<std::mutex> lock(Lock);
  Publish publish{*this};
  OpenInputLocked(forward, everything);
}

void JackLink::OpenInputLocked(bool forward, bool everything) {
  UsableLocked();
  const PortChoice::Target target =
      InputChoice.Resolve(ListLocked(JackPortIsOutput), Fields.InputPortCount);
  InputChoice.Take(target);
  if (!target.Valid) {
    Fail(InputChoice.Unusable(target));
  }
  jack_port_t* in = OwnPortLocked(Cycle.In, INPUT_PORT, JackPortIsInput);
  if (Source != target.Name) {
    DisconnectSourceLocked();
    const int result = Connect(Client, target.Name, jack_port_name(in));
    const bool connected = (result == 0 || result == EEXIST) &&
                           WaitLocked([&] { return ConnectedTo(in, target.Name); });
    if (!connected) {
      Fail(InputChoice.Refused(target.Name));
    }
    Source = target.Name;
  }
  if (forward && !ThruForwarding) {
    try {
      StartThruLocked();
    } catch (const LinkFailure&) {
      DisconnectSourceLocked();
      Cycle.Input = INPUT_OFF;
      Fields.InputPortOpen = false;
      throw;
    }
  } else if (!forward && ThruForwarding) {
    ThruForwarding = false;
    Cycle.Input = INPUT_OFF;
    ReleaseThruNotesLocked();
  }
  Cycle.Input = forward ? INPUT_FORWARD : everything ? INPUT_LISTEN_ALL : INPUT_LISTEN;
  Fields.InputPortOpen = true;
  Fields.ThruCallbackSet = true;
}

LinkMove JackLink::StopInputLocked() {
  LinkMove result;
  Cycle.Input = INPUT_OFF;
  if (ThruForwarding) {
    ThruForwarding = false;
    try {
      ReleaseThruNotesLocked();
    } catch (const LinkFailure&) {
      // The server is going; nothing more reaches the sampler.
    }
    result.Dropped = TakeThruDroppedLocked();
  }
  DisconnectSourceLocked();
  Fields.InputPortOpen = false;
  Fields.ThruCallbackSet = false;
  return result;
}

LinkMove JackLink::Close_Input() {
  std::lock_guard<std::mutex> call(CallLock);
  std::lock_guard<std::mutex> lock(Lock);
  Publish publish{*this};
  return StopInputLocked();
}

// --- the port from the sampler --------------------------------------------------

void JackLink::ConnectHeardLocked() {
  jack_port_t* in = Cycle.FromSampler.load();
  if (S->Gone || in == nullptr) {
    return;
  }
  if (!HeardSource.empty() && !ConnectedTo(in, HeardSource)) {
    HeardSource.clear(); // its port went
  }
  if (Heard.empty() || !HeardSource.empty()) {
    return;
  }
  const std::vector<std::string> names = ListLocked(JackPortIsOutput);
  const int port = port_names::Find(names, Heard);
  if (port < 0) {
    return; // connected when it appears
  }
  const int result = Connect(Client, names[port], jack_port_name(in));
  if ((result == 0 || result == EEXIST) &&
      WaitLocked([&] { return ConnectedTo(in, names[port]); })) {
    HeardSource = names[port];
  }
}

void JackLink::SetPortName_FromSampler(const std::string& name) {
  std::lock_guard<std::mutex> call(CallLock);
  std::lock_guard<std::mutex> lock(Lock);
  UsableLocked();
  if (IsOwn(name)) {
    Fail(EngineReport::Error("The port from the sampler cannot be one of Palomet's own: " + name));
  }
  if (name.empty() && Cycle.FromSampler.load() == nullptr) {
    Heard.clear();
    return; // made when a port is first chosen
  }
  jack_port_t* in = OwnPortLocked(Cycle.FromSampler, FROM_SAMPLER_PORT, JackPortIsInput);
  Heard = name;
  if (!HeardSource.empty() && port_names::Find({HeardSource}, name) != 0) {
    Disconnect(Client, HeardSource, jack_port_name(in));
    WaitFor([&] { return !ConnectedTo(in, HeardSource); });
    HeardSource.clear();
  }
  ConnectHeardLocked();
}

bool JackLink::Connected_FromSampler() {
  std::lock_guard<std::mutex> lock(Lock);
  ConnectHeardLocked();
  return !HeardSource.empty();
}

std::size_t JackLink::TakeHeard() {
  Message event;
  while (Cycle.TakeHeard(event)) {
    HeardQueue.Event(event.data(), event.size());
  }
  const uint64_t lost = Cycle.HeardLost();
  const std::size_t dropped = static_cast<std::size_t>(lost - HeardLostSeen);
  HeardLostSeen = lost;
  return dropped + HeardQueue.TakeLost();
}

bool JackLink::Receive_FromSampler(Message& message, Clock::time_point deadline) {
  std::lock_guard<std::mutex> call(CallLock);
  for (;;) {
    if (const std::size_t lost = TakeHeard()) {
      // A dump with a hole is no dump: whoever waits must know.
      HeardQueue.Clear();
      Fail(Report_FromSamplerLost(lost));
    }
    if (HeardQueue.Take(message, Clock::now())) {
      return true;
    }
    if (S->Gone) {
      std::lock_guard<std::mutex> lock(Lock);
      FailStopped();
    }
    if (Interrupted) {
      Fail(EngineReport::Interruption());
    }
    if (Clock::now() >= deadline) {
      return false;
    }
    // The cycle fills the inbox once a period: looking far more often than
    // that gains nothing.
    std::this_thread::sleep_for(std::min<Clock::duration>(1ms, deadline - Clock::now()));
  }
}

void JackLink::Forget_FromSampler() {
  std::lock_guard<std::mutex> call(CallLock);
  TakeHeard();
  HeardQueue.Clear();
}

// --- following the ports ---------------------------------------------------------

void JackLink::FollowInputLocked(const std::vector<std::string>& inputs,
                                 std::size_t& droppedAtLoss) {
  if (!InputChoice.FollowsName()) {
    return;
  }
  const int port = port_names::Find(inputs, Fields.InputPortName, Fields.InputPort);
  if (Fields.InputPortOpen && (port < 0 || inputs[port] != Source)) {
    // Its device has gone: the notes it left sounding get no note-off from
    // it any more.
    droppedAtLoss += StopInputLocked().Dropped;
  }
  InputChoice.Set(port, Fields.InputPortName);
  if (port >= 0 && !Fields.InputPortOpen) {
    OpenInputLocked(true, false);
  }
}

bool JackLink::Poll() {
  std::lock_guard<std::mutex> call(CallLock);
  std::optional<EngineReport> failure;
  std::size_t dropped = 0;
  bool changed = false;
  {
    std::lock_guard<std::mutex> lock(Lock);
    Publish publish{*this};
    if (S->Gone) {
      Open = false;
      return false;
    }
    // A message that may not have arrived is said by the next one ("has
    // gone"): a look of the window's own finds no user waiting for it.
    LostUnconfirmedLocked(false);
    FoldDropsLocked();
    jack_port_t* out = Cycle.Out.load();
    if (Open && out != nullptr && !ConnectedTo(out, S->Destination)) {
      LoseOutputLocked(); // the callbacks have not said so (yet)
    }
    if (S->PortsChanged.exchange(false)) {
      std::vector<std::string> outputs = ListLocked(JackPortIsInput);
      std::vector<std::string> inputs = ListLocked(JackPortIsOutput);
      if (outputs != SeenOutputs || inputs != SeenInputs) {
        changed = true;
        SeenOutputs = std::move(outputs);
        SeenInputs = std::move(inputs);
        Fields.OutputPortCount = static_cast<int32_t>(SeenOutputs.size());
        Fields.InputPortCount = static_cast<int32_t>(SeenInputs.size());
        // A port whose number moved keeps its connection: only the number
        // follows it.
        if (OutputChoice.FollowsName()) {
          OutputChoice.Set(port_names::Find(SeenOutputs, Fields.OutputPortName, Fields.OutputPort),
                           Fields.OutputPortName);
        }
        try {
          ConnectHeardLocked();
          FollowInputLocked(SeenInputs, dropped);
        } catch (const LinkFailure& refused) {
          if (!failure) {
            failure = refused.Report;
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

void JackLink::TryWantedLocked(std::optional<EngineReport>& failure) {
  if (S->Gone || Wanted.empty() || Open) {
    return;
  }
  const uint64_t changes = S->PortChanges.load();
  if (Refused && Refused->Holds(Wanted, changes)) {
    return;
  }
  const std::vector<std::string> names = ListLocked(JackPortIsInput);
  const int port = port_names::Find(names, Wanted);
  if (port < 0) {
    return;
  }
  const std::string wanted = Wanted;
  try {
    ConnectOutputLocked(names[port]);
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

// --- the thru's losses and the service thread ----------------------------------

std::size_t JackLink::TakeThruDroppedLocked() {
  // The first loss of a failure that was reported is not in ThruUnreported;
  // losses the service thread has not looked at yet are all counted here.
  const uint64_t lost = Cycle.ThruLost();
  const std::size_t dropped = ThruUnreported + static_cast<std::size_t>(lost - ThruLostSeen);
  ThruLostSeen = lost;
  ThruUnreported = 0;
  ThruFailing = false;
  return dropped;
}

void JackLink::AccountThruLocked(std::vector<EngineReport>& errors, std::size_t& dropped) {
  if (!ThruForwarding) {
    return;
  }
  const uint64_t lost = Cycle.ThruLost();
  if (lost != ThruLostSeen) {
    std::size_t count = static_cast<std::size_t>(lost - ThruLostSeen);
    ThruLostSeen = lost;
    if (!ThruFailing) {
      // The first loss of a failure is its report; the later ones are
      // counted and said once the port works again.
      ThruFailing = true;
      --count;
      FoldDropsLocked();
      if (S->Gone) {
        return; // said once, above
      } else if (!S->Destination.empty() && !Open) {
        errors.push_back(GoneReport());
      } else {
        errors.push_back(ThruBlocked.value_or(EngineReport::Error("Wrong MIDI Output port")));
      }
    }
    ThruUnreported += count;
    return;
  }
  if (ThruFailing && Cycle.OutputLive.load()) {
    dropped = ThruUnreported;
    ThruUnreported = 0;
    ThruFailing = false;
  }
}

void JackLink::Serve() {
  for (;;) {
    {
      std::unique_lock<std::mutex> wake(S->WakeLock);
      const bool busy = Monitor.Running() || Cycle.Input.load() != INPUT_OFF;
      S->Wake.wait_for(wake, busy ? BUSY_ROUND : IDLE_ROUND, [&] { return S->Quit || S->Woken; });
      if (S->Quit) {
        return;
      }
      S->Woken = false;
    }
    DrainLog();
    std::vector<EngineReport> errors;
    std::size_t dropped = 0;
    {
      std::lock_guard<std::mutex> lock(Lock);
      if (S->Gone && !StopReported) {
        // Said at once where something was under way, so that a window
        // shows it before its user presses anything.
        StopReported = true;
        if (Open || Cycle.Input.load() != INPUT_OFF) {
          errors.push_back(EngineReport::Error(STOPPED));
        }
      }
      FoldDropsLocked();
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
}

void JackLink::Catch_Up() {
  DrainLog();
}

void JackLink::DrainLog() {
  std::lock_guard<std::mutex> lock(LogLock);
  // JACK's clock is the system's monotonic clock, as steady_clock is; the
  // difference, if any, is taken now.
  const Clock::duration offset =
      Clock::now().time_since_epoch() - std::chrono::microseconds(jack_get_time());
  JackCycle::Seen record;
  unsigned char bytes[JackCycle::KEPT];
  while (Cycle.TakeSeen(record, bytes)) {
    const Clock::time_point time(
        std::chrono::duration_cast<Clock::duration>(std::chrono::microseconds(record.Usecs)) +
        offset);
    const auto direction = static_cast<MonitorDirection>(record.Direction);
    Assembling& pieces = Pieces[record.Direction];
    if (record.Part == JackCycle::PIECE_WHOLE ||
        (record.Part != JackCycle::PIECE_FIRST && !pieces.Open)) {
      Monitor.Note(direction, bytes, record.Kept, record.Size, time);
      continue;
    }
    if (record.Part == JackCycle::PIECE_FIRST) {
      pieces.Open = true;
      pieces.Bytes.assign(bytes, bytes + record.Kept);
      pieces.Size = record.Size;
      pieces.Time = time;
      continue;
    }
    // A later piece: counted, and its bytes kept while the first ones leave
    // room.
    pieces.Size += record.Size;
    const std::size_t room = JackCycle::KEPT - std::min(JackCycle::KEPT, pieces.Bytes.size());
    pieces.Bytes.insert(pieces.Bytes.end(), bytes,
                        bytes + std::min<std::size_t>(room, record.Kept));
    if (record.Part == JackCycle::PIECE_LAST) {
      pieces.Open = false;
      Monitor.Note(direction, pieces.Bytes.data(), pieces.Bytes.size(), pieces.Size, pieces.Time);
    }
  }
  const uint64_t lost = Cycle.LogLost();
  if (lost != LogLostSeen) {
    Monitor.Lost(static_cast<std::size_t>(lost - LogLostSeen));
    LogLostSeen = lost;
  }
}
