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

#include <fcntl.h>
#include <unistd.h>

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

// Marks a probe: libjack's complaints about a missing server are expected.
class Probe {
public:
  Probe() { ++ProbeDepth; }
  ~Probe() { --ProbeDepth; }
  Probe(const Probe&) = delete;
  Probe& operator=(const Probe&) = delete;
};

// While one lives, whatever is written to standard error's descriptor goes
// nowhere. libjack's store of port metadata (Berkeley DB) writes there
// directly, past libjack's error function, when no server has made its
// folder: on a machine where JACK never ran, every probe would print
// "/dev/shm/jack_db-1000/__db.001: No such file or directory". Used around
// the probe's client open only, whose failure Hint_NoMidiSystem words.
class StandardErrorMuted {
public:
  StandardErrorMuted() {
    std::fflush(stderr);
    Saved = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (Saved >= 0 && null >= 0) {
      ::dup2(null, STDERR_FILENO);
    }
    if (null >= 0) {
      ::close(null);
    }
  }
  ~StandardErrorMuted() {
    std::fflush(stderr);
    if (Saved >= 0) {
      ::dup2(Saved, STDERR_FILENO);
      ::close(Saved);
    }
  }
  StandardErrorMuted(const StandardErrorMuted&) = delete;
  StandardErrorMuted& operator=(const StandardErrorMuted&) = delete;

private:
  int Saved = -1;
};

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
    jack_client_t* client = nullptr;
    {
      StandardErrorMuted muted;
      client = jack_client_open((name + suffix).c_str(), JackNoStartServer, nullptr);
    }
    if (client == nullptr || NameIsItsOwn(client)) {
      return client;
    }
    jack_client_close(client);
  }
  return nullptr;
}

// Ports a message can be sent to, as the ALSA link lists them, not counting
// the sequencer's own client's.
unsigned AlsaDestinations(snd_seq_t* sequencer) {
  unsigned count = 0;
  ForEach_AlsaPort(sequencer, [&](snd_seq_client_info_t* client, snd_seq_port_info_t* port) {
    count += snd_seq_client_info_get_client(client) != snd_seq_client_id(sequencer) &&
                     IsListed_AlsaPort(port, true)
                 ? 1
                 : 0;
  });
  return count;
}

// Whether a client other than `sequencer` has the name `name`.
bool AlsaNameTaken(snd_seq_t* sequencer, const std::string& name) {
  bool taken = false;
  snd_seq_client_info_t* client;
  snd_seq_client_info_alloca(&client);
  snd_seq_client_info_set_client(client, -1);
  while (snd_seq_query_next_client(sequencer, client) >= 0) {
    taken = taken || (snd_seq_client_info_get_client(client) != snd_seq_client_id(sequencer) &&
                      name == snd_seq_client_info_get_name(client));
  }
  return taken;
}

// A client of the ALSA sequencer under `name`, or, where another client has
// that name (ALSA lets two share one), "<name>-01" and so on, as jackd names
// a second client; null when the sequencer cannot be opened.
snd_seq_t* OpenAlsaClient(const std::string& name) {
  snd_seq_t* sequencer = nullptr;
  if (snd_seq_open(&sequencer, "default", SND_SEQ_OPEN_DUPLEX, SND_SEQ_NONBLOCK) < 0) {
    return nullptr;
  }
  constexpr int NAMES = 100;
  for (int i = 0; i < NAMES; ++i) {
    char suffix[8] = "";
    if (i > 0) {
      std::snprintf(suffix, sizeof suffix, "-%02d", i);
    }
    if (!AlsaNameTaken(sequencer, name + suffix)) {
      snd_seq_set_client_name(sequencer, (name + suffix).c_str());
      return sequencer;
    }
  }
  snd_seq_close(sequencer);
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

} // namespace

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

void ForEach_AlsaPort(
    snd_seq_t* sequencer,
    const std::function<void(snd_seq_client_info_t*, snd_seq_port_info_t*)>& each) {
  snd_seq_client_info_t* client;
  snd_seq_port_info_t* port;
  snd_seq_client_info_alloca(&client);
  snd_seq_port_info_alloca(&port);
  snd_seq_client_info_set_client(client, -1);
  while (snd_seq_query_next_client(sequencer, client) >= 0) {
    snd_seq_port_info_set_client(port, snd_seq_client_info_get_client(client));
    snd_seq_port_info_set_port(port, -1);
    while (snd_seq_query_next_port(sequencer, port) >= 0) {
      each(client, port);
    }
  }
}

bool IsListed_AlsaPort(snd_seq_port_info_t* port, bool to) {
  // As RtMidi and aconnect list them: ports of MIDI devices and programs,
  // open to subscriptions in that direction (the system's timer and
  // announcements are neither).
  constexpr unsigned TYPES =
      SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_SYNTH | SND_SEQ_PORT_TYPE_APPLICATION;
  const unsigned wanted = to ? SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE
                             : SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ;
  const unsigned caps = snd_seq_port_info_get_capability(port);
  return (caps & wanted) == wanted && (caps & SND_SEQ_PORT_CAP_NO_EXPORT) == 0 &&
         (snd_seq_port_info_get_type(port) & TYPES) != 0 &&
         snd_seq_port_info_get_client(port) != SND_SEQ_CLIENT_SYSTEM;
}

SystemChoice Choose_MidiSystem(const std::string& clientName, RtMidi::Api wanted) {
  InstallMessageFilters();
  Probe probe;
  SystemChoice choice;
  // RtMidi's order: ALSA where its sequencer answers, else JACK.
  std::vector<RtMidi::Api> systems{RtMidi::LINUX_ALSA, RtMidi::UNIX_JACK};
  if (wanted != RtMidi::UNSPECIFIED) {
    systems = {wanted};
  }
  // A system that answers but has no port yet is taken when none has one.
  auto take = [&](RtMidi::Api api, snd_seq_t* alsa, jack_client_t* jack) {
    if (choice.Jack != nullptr) {
      jack_client_close(choice.Jack);
    }
    if (choice.Alsa != nullptr) {
      snd_seq_close(choice.Alsa);
    }
    choice.Api = api;
    choice.Alsa = alsa;
    choice.Jack = jack;
  };
  for (RtMidi::Api api : systems) {
    unsigned ports = 0;
    if (api == RtMidi::UNIX_JACK) {
      jack_client_t* client = OpenJackClient(clientName);
      if (client == nullptr) {
        choice.Unusable.push_back({api, "no server is running"});
        continue;
      }
      ports = JackDestinations(client);
      if (ports > 0 || choice.Api == RtMidi::UNSPECIFIED) {
        take(api, nullptr, client);
      } else {
        jack_client_close(client);
      }
    } else {
      snd_seq_t* sequencer = OpenAlsaClient(clientName);
      if (sequencer == nullptr) {
        choice.Unusable.push_back({api, "its sequencer cannot be opened"});
        continue;
      }
      ports = AlsaDestinations(sequencer);
      if (ports > 0 || choice.Api == RtMidi::UNSPECIFIED) {
        take(api, sequencer, nullptr);
      } else {
        snd_seq_close(sequencer);
      }
    }
    if (ports > 0) {
      return choice;
    }
  }
  return choice;
}

std::string Hint_NoMidiSystem(RtMidi::Api wanted,
                              const std::vector<SystemChoice::Refusal>& unusable) {
  const char* const START_JACK = "Start a JACK server, or PipeWire with its JACK support";
  const char* const LOAD_ALSA = "load the ALSA sequencer (modprobe snd-seq)";
  std::string reason;
  for (const SystemChoice::Refusal& refusal : unusable) {
    if (refusal.Api == wanted) {
      reason = refusal.Reason;
    }
  }
  switch (wanted) {
  case RtMidi::UNIX_JACK:
    return "JACK does not answer (" + reason + "). " + START_JACK +
           ", first, or choose another MIDI system.";
  case RtMidi::LINUX_ALSA:
    return "ALSA does not answer (" + reason +
           "). Load the ALSA sequencer (modprobe snd-seq) "
           "first, or choose another MIDI system.";
  default:
    break;
  }
  std::string tried;
  for (const SystemChoice::Refusal& refusal : unusable) {
    tried += (tried.empty() ? "" : "; ") + SystemName(refusal.Api) + ": " + refusal.Reason;
  }
  return "No MIDI system answers (tried " + tried + "). " + START_JACK + ", or " + LOAD_ALSA +
         " first.";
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

} // namespace midi_system
