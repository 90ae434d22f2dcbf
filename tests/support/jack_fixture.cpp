#include "jack_fixture.h"
#include "alsa_ports.h"
#include "jack_ports.h"

#include <jack/jack.h>
#include <jack/midiport.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace palomet_test {
namespace {

// The name of a server that runs already, to use instead of starting one:
// set by a launcher that starts another server (PipeWire's), and inherited by
// death-test children so that they reuse the parent's.
const char* const SERVER_VARIABLE = "PALOMET_TEST_JACK_SERVER";

// jack2 keeps the running servers in a table of eight rows in shared memory.
// A server whose shutdown fails (as it can after a client's process died in
// the middle of a cycle, which a death test or an engine error does on
// purpose) leaves its row behind, and only a later server of the same name
// takes that row back. So servers are named from a pool of eight rather than
// after the process: a row left behind is reclaimed by a later test program
// instead of filling the table until no server starts at all.
constexpr int SERVER_NAMES = 8;

// Where a launcher that runs PipeWire says what it runs: the server's
// process and its log.
const char* const PIPEWIRE_PID_VARIABLE = "PALOMET_TEST_PIPEWIRE_PID";
const char* const PIPEWIRE_LOG_VARIABLE = "PALOMET_TEST_PIPEWIRE_LOG";

std::string ServerName;
std::string ServerLog;
// A server this fixture started (and may wait for), or PipeWire's, which
// the launcher started.
pid_t ServerPid = -1;
pid_t PipeWirePid = -1;

bool ServerAnswers(const std::string& name) {
  jack_status_t status;
  jack_client_t* client = jack_client_open(
      "palomet-probe", static_cast<jack_options_t>(JackNoStartServer | JackServerName), &status,
      name.c_str());
  if (client == nullptr) {
    return false;
  }
  jack_client_close(client);
  return true;
}

void Quiet(const char*) {}

// A jackd left with clients whose process died in the middle of a cycle can
// hang in its shutdown; the test program must not hang with it. Killed, it
// leaves its row in the server table, which the pool of names takes back.
void EndServer(pid_t pid) {
  kill(pid, SIGTERM);
  for (int i = 0; i < 400; ++i) {
    if (waitpid(pid, nullptr, WNOHANG) == pid) {
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

std::string ClientName(const std::string& tag) {
  return "palomet-test-" + tag + "-" + std::to_string(getpid());
}

} // namespace

bool JackServer::Start(const std::string& name) {
  const std::string& log = ServerLog;
  ServerPid = fork();
  if (ServerPid < 0) {
    return false;
  }
  if (ServerPid == 0) {
    // A test program that is killed (a time-out, a hung dialog) must not
    // leave its server behind: each one holds 100 MB of shared memory, and
    // a few of them stop new servers from starting.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (fd >= 0) {
      dup2(fd, 1);
      dup2(fd, 2);
      close(fd);
    }
    // Sanitizer builds run the clients many times slower: they may ask for
    // a longer period, and a longer client time-out, so that no client
    // misses its cycle and gets dropped by the server.
    const char* period = std::getenv("PALOMET_TEST_JACK_PERIOD");
    const char* timeout = std::getenv("PALOMET_TEST_JACK_TIMEOUT");
    std::vector<std::string> args{"jackd", "-n",    name,
                                  "-d",    "dummy", "-r",
                                  "48000", "-p",    period != nullptr ? period : "256"};
    if (timeout != nullptr) {
      args.insert(args.begin() + 1, {"-t", timeout});
    }
    std::vector<char*> argv;
    for (std::string& arg : args) {
      argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    execvp("jackd", argv.data());
    _exit(127);
  }
  for (int i = 0; i < 200; ++i) {
    bool answers = ServerAnswers(name);
    // A jackd that found the name taken ends at once; an answer is only
    // ours while our jackd still runs.
    int status;
    if (waitpid(ServerPid, &status, WNOHANG) == ServerPid) {
      ServerPid = -1;
      return false;
    }
    if (answers) {
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  EndServer(ServerPid);
  ServerPid = -1;
  return false;
}

bool JackServer::StartPipeWire() {
  const char* log = std::getenv(PIPEWIRE_LOG_VARIABLE);
  ServerPid = fork();
  if (ServerPid < 0) {
    return false;
  }
  if (ServerPid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    int fd = open(log != nullptr ? log : "/dev/null", O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (fd >= 0) {
      dup2(fd, 1);
      dup2(fd, 2);
      close(fd);
    }
    execlp("pipewire", "pipewire", static_cast<char*>(nullptr));
    _exit(127);
  }
  for (int i = 0; i < 400; ++i) {
    if (ServerAnswers(ServerName)) {
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  EndServer(ServerPid);
  ServerPid = -1;
  return false;
}

void JackServer::SetUp() {
  // The probes above would otherwise print "Cannot connect to server".
  jack_set_error_function(Quiet);
  jack_set_info_function(Quiet);
  if (UnderAlsa()) {
    if (access("/dev/snd/seq", R_OK | W_OK) != 0) {
      std::fprintf(stderr, "PALOMET_TEST_MIDI is alsa, but there is no ALSA sequencer\n");
      std::exit(1);
    }
    return;
  }
  if (const char* pid = std::getenv(PIPEWIRE_PID_VARIABLE)) {
    PipeWirePid = static_cast<pid_t>(std::atoi(pid));
  }
  if (const char* given = std::getenv(SERVER_VARIABLE)) {
    ServerName = given;
    if (!ServerAnswers(ServerName)) {
      std::fprintf(stderr, "no JACK server answers to the name %s, given by %s\n", given,
                   SERVER_VARIABLE);
      std::exit(1);
    }
    setenv("JACK_DEFAULT_SERVER", given, 1);
    return;
  }
  ServerLog = "/tmp/palomet-test-" + std::to_string(getpid()) + ".log";
  std::remove(ServerLog.c_str());
  // Test programs that run side by side start at different names.
  bool started = false;
  for (int i = 0; i < SERVER_NAMES && !started; ++i) {
    ServerName = "palomet-test-" + std::to_string((getpid() + i) % SERVER_NAMES);
    if (ServerAnswers(ServerName)) {
      continue; // another test program's server
    }
    // A start right after a crashed server of the same name can fail once.
    started = Start(ServerName) || Start(ServerName);
  }
  if (!started) {
    // Not a skip: a run whose MIDI tests could not run has not passed.
    std::fprintf(stderr,
                 "could not start jackd under any of the names palomet-test-0 to "
                 "palomet-test-%d; see %s (a full server table: remove /dev/shm/jack* while no "
                 "jackd runs)\n",
                 SERVER_NAMES - 1, ServerLog.c_str());
    std::exit(1);
  }
  setenv("JACK_DEFAULT_SERVER", ServerName.c_str(), 1);
  setenv(SERVER_VARIABLE, ServerName.c_str(), 1);
}

void JackServer::TearDown() {
  Stop();
}

void JackServer::End(int signal) {
  if (ServerPid > 0) {
    if (signal == SIGKILL) {
      kill(ServerPid, SIGKILL);
      waitpid(ServerPid, nullptr, 0);
    } else {
      EndServer(ServerPid);
    }
    ServerPid = -1;
  } else if (PipeWirePid > 0) {
    // The launcher's child, reaped by it at the end: gone once it answers
    // no more.
    kill(PipeWirePid, signal);
    PipeWirePid = -1;
    for (int i = 0; i < 200 && ServerAnswers(ServerName); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
  }
}

void JackServer::Stop() {
  End(SIGTERM);
}

void JackServer::Kill() {
  End(SIGKILL);
}

bool JackServer::Restart() {
  if (ServerPid > 0 || PipeWirePid > 0) {
    return false; // it runs
  }
  if (IsPipeWire()) {
    return StartPipeWire();
  }
  // A start right after a killed server of the same name can fail once.
  return Start(ServerName) || Start(ServerName);
}

bool UnderAlsa() {
  const char* system = std::getenv("PALOMET_TEST_MIDI");
  return system != nullptr && std::string(system) == "alsa";
}

RtMidi::Api SystemUnderTest() {
  return UnderAlsa() ? RtMidi::LINUX_ALSA : RtMidi::UNIX_JACK;
}

bool JackServer::IsPipeWire() {
  return std::getenv(PIPEWIRE_PID_VARIABLE) != nullptr;
}

const std::string& JackServer::Name() {
  return ServerName;
}

const std::string& JackServer::LogPath() {
  return ServerLog;
}

void UseJackServer() {
  ::testing::AddGlobalTestEnvironment(new JackServer);
}

MidiCapture::MidiCapture(const std::string& tag, Hook hook) : OnArrival(std::move(hook)) {
  std::string client = ClientName(tag);
  Port = PortNameFor(tag);
  if (UnderAlsa()) {
    AlsaIn = std::make_unique<alsa::Capture>(
        client, [this](Bytes message) { Keep(std::move(message), Clock::now()); });
    return;
  }
  In = std::make_unique<jack::Capture>(client, [this](Bytes message, Clock::time_point arrival) {
    Keep(std::move(message), arrival);
  });
  if (!In->Open()) {
    ADD_FAILURE() << "cannot open the capture's JACK client " << client;
  }
}

std::string MidiCapture::PortNameFor(const std::string& tag) {
  return ClientName(tag) + ":in";
}

MidiCapture::~MidiCapture() {
  CloseAndTake();
}

std::vector<Bytes> MidiCapture::CloseAndTake(Ending ending) {
  AlsaIn.reset();
  if (In) {
    // Closed, the client has handed on its last message and its thread has
    // ended; only then may the messages and their lock go.
    In->Close(ending);
  }
  std::vector<Bytes> bytes;
  std::lock_guard<std::mutex> lock(Lock);
  for (const Received& r : Messages) {
    bytes.push_back(r.Message);
  }
  return bytes;
}

void MidiCapture::Keep(Bytes message, Clock::time_point arrival) {
  if (OnArrival) {
    OnArrival(message);
  }
  {
    std::lock_guard<std::mutex> lock(Lock);
    Messages.push_back({std::move(message), arrival});
  }
  Arrived.notify_all();
}

std::vector<Received> MidiCapture::WaitFor(std::size_t count, std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(Lock);
  Arrived.wait_for(lock, timeout, [&] { return Messages.size() >= count; });
  return {Messages.begin(), Messages.end()};
}

std::vector<Bytes> MidiCapture::WaitForBytes(std::size_t count, std::chrono::milliseconds timeout) {
  std::vector<Bytes> bytes;
  for (Received& r : WaitFor(count, timeout)) {
    bytes.push_back(std::move(r.Message));
  }
  return bytes;
}

std::vector<Received> MidiCapture::Snapshot() {
  std::lock_guard<std::mutex> lock(Lock);
  return {Messages.begin(), Messages.end()};
}

void MidiCapture::Clear() {
  std::lock_guard<std::mutex> lock(Lock);
  Messages.clear();
}

SysexFlood::SysexFlood(const std::string& tag, std::size_t size) : Message(size, 0x55) {
  if (UnderAlsa()) {
    ADD_FAILURE() << "the flood is a JACK client";
    return;
  }
  Message.front() = 0xF0;
  Message.back() = 0xF7;
  Client = jack_client_open(ClientName(tag).c_str(), JackNoStartServer, nullptr);
  if (Client == nullptr) {
    ADD_FAILURE() << "cannot open the flood's JACK client";
    return;
  }
  Out = jack_port_register(Client, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
  Port = ClientName(tag) + ":out";
  jack_set_process_callback(Client, &SysexFlood::OnProcess, this);
  jack_activate(Client);
}

SysexFlood::~SysexFlood() {
  if (Client != nullptr) {
    jack_client_close(Client);
  }
}

int SysexFlood::OnProcess(jack_nframes_t frames, void* self) {
  auto* flood = static_cast<SysexFlood*>(self);
  void* buffer = jack_port_get_buffer(flood->Out, frames);
  jack_midi_clear_buffer(buffer);
  if (flood->On &&
      jack_midi_event_write(buffer, 0, flood->Message.data(), flood->Message.size()) == 0) {
    ++flood->Count;
  }
  return 0;
}

PortChurn::PortChurn() {
  int out[2];
  if (pipe(out) != 0) {
    ADD_FAILURE() << "no pipe for the churn";
    return;
  }
  const std::string client = ClientName("churn");
  Pid = fork();
  if (Pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    dup2(out[1], 1);
    close(out[0]);
    close(out[1]);
    execl(PALOMET_TEST_CHURN, PALOMET_TEST_CHURN, UnderAlsa() ? "alsa" : "jack", client.c_str(),
          static_cast<char*>(nullptr));
    _exit(127);
  }
  close(out[1]);
  Out = out[0];
  // Churning once it says so.
  pollfd ready{Out, POLLIN, 0};
  char line[8] = {};
  if (poll(&ready, 1, 5000) != 1 || read(Out, line, 6) != 6 || std::string(line) != "ready\n") {
    ADD_FAILURE() << "the churn did not start";
  }
}

PortChurn::~PortChurn() {
  Stop();
}

long PortChurn::Stop() {
  if (Pid < 0) {
    return 0;
  }
  kill(Pid, SIGTERM);
  std::string printed;
  char buffer[64];
  // What it says after "ready": the count.
  for (ssize_t n; (n = read(Out, buffer, sizeof buffer)) > 0;) {
    printed.append(buffer, static_cast<std::size_t>(n));
  }
  close(Out);
  waitpid(Pid, nullptr, 0);
  Pid = -1;
  return std::atol(printed.c_str());
}

std::vector<std::string> AllMidiPorts() {
  if (UnderAlsa()) {
    return alsa::AllPorts();
  }
  std::vector<std::string> names;
  jack_client_t* client =
      jack_client_open(ClientName("lister").c_str(), JackNoStartServer, nullptr);
  if (client == nullptr) {
    ADD_FAILURE() << "cannot list the JACK ports";
    return names;
  }
  const char** ports = jack_get_ports(client, nullptr, JACK_DEFAULT_MIDI_TYPE, 0);
  for (const char** port = ports; port != nullptr && *port != nullptr; ++port) {
    names.emplace_back(*port);
  }
  jack_free(ports);
  jack_client_close(client);
  return names;
}

XrunCounter::XrunCounter() {
  if (UnderAlsa()) {
    return; // the sequencer has no cycles to miss
  }
  jack_status_t status;
  Client = jack_client_open(ClientName("xruns").c_str(), JackNoStartServer, &status);
  if (Client == nullptr) {
    ADD_FAILURE() << "cannot watch the JACK server for XRuns";
    return;
  }
  jack_set_xrun_callback(Client, &XrunCounter::OnXrun, this);
  jack_activate(Client);
}

XrunCounter::~XrunCounter() {
  if (Client != nullptr) {
    jack_deactivate(Client);
    jack_client_close(Client);
  }
}

int XrunCounter::OnXrun(void* self) {
  ++static_cast<XrunCounter*>(self)->Xruns;
  return 0;
}

MidiSource::MidiSource(const std::string& tag) {
  std::string client = ClientName(tag);
  Port = PortNameFor(tag);
  if (UnderAlsa()) {
    AlsaOut = std::make_unique<alsa::Source>(client);
    return;
  }
  Out = std::make_unique<jack::Source>(client);
  if (!Out->Open()) {
    ADD_FAILURE() << "cannot open the source's JACK client " << client;
  }
}

std::string MidiSource::PortNameFor(const std::string& tag) {
  return ClientName(tag) + ":out";
}

void MidiSource::Send(const Bytes& message) {
  if (AlsaOut) {
    AlsaOut->Send(message);
    return;
  }
  if (!Out->Send(message)) {
    ADD_FAILURE() << "the source could not play " << Hex(message).substr(0, 48)
                  << "(no cycles, or larger than a cycle's buffer)";
  }
}

bool MidiSource::WaitForReaders(bool connected, std::chrono::milliseconds timeout) {
  jack_client_t* client = nullptr;
  if (!UnderAlsa()) {
    client = jack_client_open(ClientName("probe").c_str(), JackNoStartServer, nullptr);
    if (client == nullptr) {
      ADD_FAILURE() << "cannot look at the JACK graph";
      return false;
    }
  }
  auto readers = [&] {
    if (client == nullptr) {
      return alsa::Readers(Port) > 0;
    }
    jack_port_t* port = jack_port_by_name(client, Port.c_str());
    const char** peers = port != nullptr ? jack_port_get_all_connections(client, port) : nullptr;
    jack_free(peers);
    return peers != nullptr;
  };
  bool reached = readers() == connected;
  for (const auto end = Clock::now() + timeout; !reached && Clock::now() < end;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    reached = readers() == connected;
  }
  if (client != nullptr) {
    jack_client_close(client);
  }
  return reached;
}

bool MidiSource::WaitForDisconnection(std::chrono::milliseconds timeout) {
  return WaitForReaders(false, timeout);
}

bool MidiSource::WaitForConnection(std::chrono::milliseconds timeout) {
  const bool connected = WaitForReaders(true, timeout);
  if (!UnderAlsa()) {
    // A new connection carries nothing until the server has taken it into
    // its graph, a cycle or two later (5.3 ms each here); a slow build takes
    // more. A subscription on ALSA carries at once.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return connected;
}

Bytes AsDelivered(const Bytes& message) {
  if (JackServer::IsPipeWire() && message.size() == 3 && (message[0] & 0xF0) == 0x90 &&
      message[2] == 0) {
    return {static_cast<unsigned char>(0x80 | (message[0] & 0x0F)), message[1], 0x40};
  }
  return message;
}

Bytes SwitchMessage(int device, int sw, int data) {
  return {0xF0, 0x43, static_cast<unsigned char>(0x10 + device),
          0x58, 0x03, static_cast<unsigned char>(sw),
          0,    0,    0,
          0,    0,    static_cast<unsigned char>(data),
          0xF7};
}

std::vector<Bytes> PanicMessages() {
  std::vector<Bytes> messages;
  for (unsigned char channel = 0; channel < 16; ++channel) {
    messages.push_back({static_cast<unsigned char>(0xB0 | channel), 0x78, 0x00});
    messages.push_back({static_cast<unsigned char>(0xB0 | channel), 0x7B, 0x00});
  }
  return messages;
}

std::string Hex(const Bytes& message) {
  std::string text;
  char hex[4];
  for (unsigned char byte : message) {
    std::snprintf(hex, sizeof hex, "%02X ", byte);
    text += hex;
  }
  return text;
}

} // namespace palomet_test
