#include "jack_fixture.h"

#include <jack/jack.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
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

std::string ServerName;
std::string ServerLog;
pid_t ServerPid = -1;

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

void JackServer::SetUp() {
  // The probes above would otherwise print "Cannot connect to server".
  jack_set_error_function(Quiet);
  jack_set_info_function(Quiet);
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

void JackServer::Stop() {
  if (ServerPid > 0) {
    EndServer(ServerPid);
    ServerPid = -1;
  }
}

bool JackServer::Restart() {
  return ServerPid < 0 && (Start(ServerName) || Start(ServerName));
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

MidiCapture::MidiCapture(const std::string& tag) {
  std::string client = ClientName(tag);
  In = std::make_unique<RtMidiIn>(RtMidi::UNIX_JACK, client, 1000);
  In->ignoreTypes(false, false, false);
  In->setCallback(&MidiCapture::OnMessage, this);
  In->openVirtualPort("in");
  Port = PortNameFor(tag);
}

std::string MidiCapture::PortNameFor(const std::string& tag) {
  return ClientName(tag) + ":in";
}

MidiCapture::~MidiCapture() {
  In->cancelCallback();
  In->closePort();
  // Closing the client stops its thread; only then may the messages and
  // their lock go, or a callback still running would use them.
  In.reset();
}

void MidiCapture::OnMessage(double, std::vector<unsigned char>* message, void* self) {
  auto* capture = static_cast<MidiCapture*>(self);
  {
    std::lock_guard<std::mutex> lock(capture->Lock);
    capture->Messages.push_back({*message, Clock::now()});
  }
  capture->Arrived.notify_all();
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

XrunCounter::XrunCounter() {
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
  Out = std::make_unique<RtMidiOut>(RtMidi::UNIX_JACK, client);
  Out->openVirtualPort("out");
  Port = PortNameFor(tag);
}

std::string MidiSource::PortNameFor(const std::string& tag) {
  return ClientName(tag) + ":out";
}

void MidiSource::Send(const Bytes& message) {
  Out->sendMessage(&message);
}

bool MidiSource::WaitForConnection(std::chrono::milliseconds timeout) {
  jack_client_t* client = jack_client_open(ClientName("probe").c_str(), JackNoStartServer, nullptr);
  if (client == nullptr) {
    return false;
  }
  bool connected = false;
  for (const auto end = Clock::now() + timeout; !connected && Clock::now() < end;) {
    jack_port_t* port = jack_port_by_name(client, Port.c_str());
    const char** peers = port != nullptr ? jack_port_get_all_connections(client, port) : nullptr;
    connected = peers != nullptr;
    jack_free(peers);
    if (!connected) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  jack_client_close(client);
  // A new connection carries nothing until the server has taken it into its
  // graph, a cycle or two later (5.3 ms each here); a slow build takes more.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  return connected;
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
