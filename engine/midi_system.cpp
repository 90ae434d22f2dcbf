#include "midi_system.h"
#include "port_names.h"

#include <alsa/asoundlib.h>
#include <jack/jack.h>
#include <jack/session.h>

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

// Whether no older client has the name `client` was given. jackd gives a
// second client of a name another one ("Palomet-01"); PipeWire's JACK gives
// both the same, ports and all, and then answers a look-up of the name with
// the older client.
bool NameIsItsOwn(jack_client_t* client) {
  char* mine = jack_client_get_uuid(client);
  char* found = jack_get_uuid_for_client_name(client, jack_get_client_name(client));
  const bool own = mine != nullptr && found != nullptr && std::strcmp(mine, found) == 0;
  jack_free(mine);
  jack_free(found);
  return own;
}

// A client under `name`, or, as jackd names a second one, "<name>-01" and so
// on; null when no server answers.
jack_client_t* OpenJackClient(const std::string& name) {
  constexpr int NAMES = 100;
  for (int i = 0; i < NAMES; ++i) {
    char suffix[8] = "";
    if (i > 0) {
      std::snprintf(suffix, sizeof suffix, "-%02d", i);
    }
    jack_client_t* client = jack_client_open((name + suffix).c_str(), JackNoStartServer, nullptr);
    if (client == nullptr || NameIsItsOwn(client)) {
      return client;
    }
    jack_client_close(client);
  }
  return nullptr;
}

// The ports a JACK client other than `self` offers to send to.
unsigned JackDestinations(jack_client_t* client) {
  const std::string self = std::string(jack_get_client_name(client)) + ":";
  const char** ports = jack_get_ports(client, nullptr, JACK_DEFAULT_MIDI_TYPE, JackPortIsInput);
  unsigned count = 0;
  for (const char** port = ports; port != nullptr && *port != nullptr; ++port) {
    count += std::string(*port).compare(0, self.size(), self) != 0 ? 1 : 0;
  }
  jack_free(ports);
  return count;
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

SystemChoice Choose_MidiSystem(const std::string& clientName) {
  InstallMessageFilters();
  Probe probe;
  SystemChoice choice;
  std::vector<RtMidi::Api> apis;
  RtMidi::getCompiledApi(apis);
  // A system that answers but has no port yet is taken when none has one.
  auto take = [&](RtMidi::Api api, std::unique_ptr<RtMidiOut> out, jack_client_t* jack) {
    if (choice.Jack != nullptr) {
      jack_client_close(choice.Jack);
    }
    choice.Api = api;
    choice.Out = std::move(out);
    choice.Jack = jack;
  };
  for (RtMidi::Api api : apis) {
    if (api == RtMidi::UNIX_JACK) {
      // The system is there; without a server the program starts without
      // ports.
      choice.AnyConstructed = true;
      jack_client_t* client = OpenJackClient(clientName);
      if (client == nullptr) {
        choice.Unusable.push_back(SystemName(api) + ": no server is running");
        continue;
      }
      const unsigned ports = JackDestinations(client);
      if (ports > 0 || choice.Api == RtMidi::UNSPECIFIED) {
        take(api, nullptr, client);
      } else {
        jack_client_close(client);
      }
      if (ports > 0) {
        return choice;
      }
      continue;
    }
    auto out = Construct<RtMidiOut>(api, clientName, choice.LastError);
    if (!out) {
      choice.Unusable.push_back(
          SystemName(api) + ": " +
          (api == RtMidi::LINUX_ALSA ? "its sequencer cannot be opened" : "it cannot be opened"));
      continue;
    }
    choice.AnyConstructed = true;
    unsigned ports = 0;
    if (!Usable(*out, ports)) {
      choice.Unusable.push_back(SystemName(api) + ": it is not running");
      continue;
    }
    if (ports > 0 || choice.Api == RtMidi::UNSPECIFIED) {
      const RtMidi::Api actual = out->getCurrentApi();
      take(actual, std::move(out), nullptr);
    }
    if (ports > 0) {
      return choice;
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
  auto in = Construct<RtMidiIn>(api, clientName, error);
  unsigned ports = 0;
  if (in && !Usable(*in, ports)) {
    in.reset();
  }
  return in;
}

void KeepUnclosed(jack_client_t* client) {
  static auto* unclosed = new std::vector<jack_client_t*>;
  unclosed->push_back(client);
}

QuietJack::QuietJack() {
  InstallMessageFilters();
  ++ProbeDepth;
}

QuietJack::~QuietJack() {
  --ProbeDepth;
}

int LibraryNumber_MidiPort(RtMidi& midi, int listed, const std::string& name, const OwnTest& own) {
  const std::vector<std::string> names = StableNames_MidiPorts(midi);
  int first = -1;
  int counted = -1;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (own(names[i])) {
      continue;
    }
    ++counted;
    if (names[i] != name) {
      continue;
    }
    if (counted == listed) {
      return static_cast<int>(i);
    }
    first = first < 0 ? static_cast<int>(i) : first;
  }
  return first;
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
