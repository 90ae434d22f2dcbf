#include "midi_system.h"
#include "port_names.h"

#include <alsa/asoundlib.h>
#include <jack/jack.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

namespace midi_system {
namespace {

// While a system is being probed, the libraries' complaints about a missing
// server or device are expected and dropped; outside a probe they are real
// and go to standard error as the libraries would print them.
std::atomic<int> ProbeDepth{0};

void AlsaMessage(const char* file, int line, const char* function, int err, const char* fmt, ...) {
  char text[1024];
  va_list args;
  va_start(args, fmt);
  std::vsnprintf(text, sizeof text, fmt, args);
  va_end(args);
  // A machine without an ALSA sequencer: the one expected failure. alsa-lib
  // hands the error number over positive here.
  if ((err == ENOENT || err == -ENOENT) && std::strstr(text, "/dev/snd/seq") != nullptr) {
    return;
  }
  std::fprintf(stderr, "ALSA lib %s:%i:(%s) %s", file, line, function, text);
  if (err != 0) {
    std::fprintf(stderr, ": %s", snd_strerror(err));
  }
  std::fputc('\n', stderr);
}

void JackMessage(const char* text) {
  if (ProbeDepth.load() > 0) {
    return;
  }
  std::fprintf(stderr, "%s\n", text);
}

void InstallMessageFilters() {
  static std::once_flag once;
  std::call_once(once, [] {
    snd_lib_error_set_handler(AlsaMessage);
    jack_set_error_function(JackMessage);
    jack_set_info_function(JackMessage);
  });
}

// Marks a probe and keeps what RtMidi writes to std::cerr (it does so while
// a constructor runs, before any error callback can be set).
class Probe {
public:
  Probe() : Saved(std::cerr.rdbuf(Captured.rdbuf())) { ++ProbeDepth; }
  ~Probe() {
    std::cerr.rdbuf(Saved);
    --ProbeDepth;
  }
  Probe(const Probe&) = delete;
  Probe& operator=(const Probe&) = delete;

private:
  std::ostringstream Captured;
  std::streambuf* Saved;
};

void KeepText(RtMidiError::Type, const std::string& text, void* userData) {
  *static_cast<std::string*>(userData) = text;
}

// A JACK object constructs without a server and only warns: ask it for its
// ports and see whether it complains that no server runs.
template <class T> bool Usable(T& midi, unsigned& ports) {
  std::string warning;
  midi.setErrorCallback(KeepText, &warning);
  ports = midi.getPortCount();
  midi.setErrorCallback(nullptr, nullptr);
  return warning.find("not running") == std::string::npos;
}

// RtMidi's JACK objects construct without a server and leak their buffer
// when they find none; ask the server first.
bool JackServerAnswers() {
  jack_client_t* client = jack_client_open("Palomet Probe", JackNoStartServer, nullptr);
  if (client == nullptr) {
    return false;
  }
  jack_client_close(client);
  return true;
}

template <class T>
std::unique_ptr<T> Construct(RtMidi::Api api, const std::string& clientName, std::string& error) {
  try {
    return std::make_unique<T>(api, clientName);
  } catch (const RtMidiError& e) {
    error = e.getMessage();
    return nullptr;
  }
}

// As the systems name themselves ("Jack" is RtMidi's spelling).
std::string SystemName(RtMidi::Api api) {
  switch (api) {
  case RtMidi::LINUX_ALSA:
    return "ALSA";
  case RtMidi::UNIX_JACK:
    return "JACK";
  default:
    return RtMidi::getApiDisplayName(api);
  }
}

} // namespace

OutputChoice Choose_MidiOutput(const std::string& clientName) {
  InstallMessageFilters();
  Probe probe;
  OutputChoice choice;

  std::vector<RtMidi::Api> apis{RtMidi::UNSPECIFIED};
  std::vector<RtMidi::Api> compiled;
  RtMidi::getCompiledApi(compiled);
  apis.insert(apis.end(), compiled.begin(), compiled.end());

  auto unusable = [&](RtMidi::Api api, const char* why) {
    // The default is tried first and again under its own name; say it once.
    if (api != RtMidi::UNSPECIFIED) {
      choice.Unusable.push_back(SystemName(api) + ": " + why);
    }
  };
  for (RtMidi::Api api : apis) {
    if (api == RtMidi::UNIX_JACK && !JackServerAnswers()) {
      // The system is there, only not running: start without ports.
      choice.AnyConstructed = true;
      unusable(api, "no server is running");
      continue;
    }
    auto out = Construct<RtMidiOut>(api, clientName, choice.LastError);
    if (!out) {
      unusable(api, api == RtMidi::LINUX_ALSA ? "its sequencer cannot be opened"
                                              : "it cannot be opened");
      continue;
    }
    choice.AnyConstructed = true;
    unsigned ports = 0;
    if (!Usable(*out, ports)) {
      unusable(api, "it is not running");
      continue;
    }
    RtMidi::Api actual = out->getCurrentApi();
    if (ports > 0) {
      choice.Out = std::move(out);
      choice.Api = actual;
      return choice;
    }
    if (!choice.Out) {
      choice.Out = std::move(out);
      choice.Api = actual;
    }
  }
  return choice;
}

std::string Hint_NoMidiSystem(const std::vector<std::string>& unusable) {
  std::string tried;
  for (const std::string& system : unusable) {
    tried += (tried.empty() ? "" : "; ") + system;
  }
  return "No MIDI system answers (tried " + tried +
         "). Start a JACK server, or PipeWire with its JACK support, or load the ALSA "
         "sequencer (modprobe snd-seq) first.";
}

std::unique_ptr<RtMidiIn> Create_MidiInput(RtMidi::Api api, const std::string& clientName,
                                           std::string& error) {
  InstallMessageFilters();
  Probe probe;
  if (api == RtMidi::UNIX_JACK && !JackServerAnswers()) {
    return nullptr;
  }
  auto in = Construct<RtMidiIn>(api, clientName, error);
  unsigned ports = 0;
  if (in && !Usable(*in, ports)) {
    in.reset();
  }
  return in;
}

struct JackWatch::Client {
  jack_client_t* Handle;
};

std::unique_ptr<JackWatch> JackWatch::Start() {
  InstallMessageFilters();
  jack_client_t* handle = nullptr;
  {
    Probe probe;
    handle = jack_client_open("Palomet Watch", JackNoStartServer, nullptr);
  }
  if (handle == nullptr) {
    return nullptr;
  }
  std::unique_ptr<JackWatch> watch(new JackWatch);
  watch->Jack = std::make_unique<Client>(Client{handle});
  jack_on_shutdown(handle, &JackWatch::OnShutdown, watch.get());
  jack_set_port_registration_callback(handle, &JackWatch::OnPortRegistration, watch.get());
  if (jack_activate(handle) != 0) {
    return nullptr;
  }
  return watch;
}

JackWatch::~JackWatch() {
  if (!Jack) {
    return;
  }
  if (!Shutdown.load()) {
    jack_client_close(Jack->Handle);
    return;
  }
  // Closing a client whose server has gone talks to whatever now runs under
  // the server's name, and crashes if one does: keep it, unclosed.
  KeepUnclosed(std::move(Jack));
}

void JackWatch::OnShutdown(void* self) {
  static_cast<JackWatch*>(self)->Shutdown = true;
}

void JackWatch::OnPortRegistration(unsigned, int registered, void* self) {
  // Called on JACK's own thread: only note that the graph changed; the
  // look-up happens on the sending thread, and only then.
  auto* watch = static_cast<JackWatch*>(self);
  if (!registered) {
    watch->GraphChanged = true;
  }
  watch->PortsChanged = true;
}

void JackWatch::WaitForCycles(int cycles) {
  const jack_nframes_t start = jack_last_frame_time(Jack->Handle);
  const jack_nframes_t frames =
      static_cast<jack_nframes_t>(cycles) * jack_get_buffer_size(Jack->Handle);
  for (int waited = 0; waited < 1000 && !Shutdown.load(); ++waited) {
    if (jack_last_frame_time(Jack->Handle) - start >= frames) {
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

void JackWatch::Watch(const std::string& port) {
  Port = port;
  PortGone = false;
  GraphChanged = false;
}

bool JackWatch::WatchedPortGone() {
  if (Port.empty()) {
    return false;
  }
  if (Shutdown.load()) {
    return true;
  }
  if (GraphChanged.exchange(false)) {
    PortGone = jack_port_by_name(Jack->Handle, Port.c_str()) == nullptr;
  }
  return PortGone;
}

std::vector<std::string> StableNames_MidiPorts(RtMidi& midi) {
  std::vector<std::string> names;
  const unsigned count = midi.getPortCount();
  for (unsigned i = 0; i < count; ++i) {
    names.push_back(port_names::Stable(midi.getPortName(i)));
  }
  return names;
}

} // namespace midi_system
