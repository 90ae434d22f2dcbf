// A client of the MIDI system under test that registers ports and removes
// them again, as fast as it can, until SIGTERM. It says "ready" once its
// client runs, and at the end how many ports it registered. The tests run it
// as a process of its own (PortChurn), as another program would be:
// PipeWire's libjack (0.3.65) can spin in jack_port_unregister while it
// holds a lock that every JACK client of the process needs, which would stop
// the program under test with it.
//   palomet_test_port_churn jack|alsa CLIENT-NAME
#include <alsa/asoundlib.h>
#include <jack/jack.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <deque>
#include <functional>
#include <string>
#include <thread>

namespace {

volatile std::sig_atomic_t Stopped = 0;

extern "C" void OnStop(int) {
  Stopped = 1;
}

// A few of each kind at a time: each new one takes the number of one that
// went, and the others move up or down. `add` answers a handle, or -1.
template <class Port>
long Churn(const std::function<Port(const std::string&, bool input)>& add,
           const std::function<void(Port)>& remove, Port none) {
  std::deque<Port> ports;
  long added = 0;
  for (long i = 0; !Stopped; ++i) {
    const Port port = add("p" + std::to_string(i), i % 2 != 0);
    if (port != none) {
      ports.push_back(port);
      ++added;
    }
    if (ports.size() > 6) {
      remove(ports[i % 3]);
      ports.erase(ports.begin() + i % 3);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return added;
}

void Ready() {
  std::printf("ready\n");
  std::fflush(stdout);
}

long ChurnJack(const char* name) {
  jack_client_t* client = jack_client_open(name, JackNoStartServer, nullptr);
  if (client == nullptr) {
    std::fprintf(stderr, "palomet_test_port_churn: no JACK server answers\n");
    return -1;
  }
  jack_activate(client);
  Ready();
  const long added = Churn<jack_port_t*>(
      [&](const std::string& port, bool input) {
        return jack_port_register(client, port.c_str(), JACK_DEFAULT_MIDI_TYPE,
                                  input ? JackPortIsInput : JackPortIsOutput, 0);
      },
      [&](jack_port_t* port) { jack_port_unregister(client, port); }, nullptr);
  jack_client_close(client);
  return added;
}

long ChurnAlsa(const char* name) {
  snd_seq_t* sequencer = nullptr;
  if (snd_seq_open(&sequencer, "default", SND_SEQ_OPEN_DUPLEX, 0) != 0) {
    std::fprintf(stderr, "palomet_test_port_churn: no ALSA sequencer\n");
    return -1;
  }
  snd_seq_set_client_name(sequencer, name);
  Ready();
  const long added = Churn<int>(
      [&](const std::string& port, bool input) {
        const unsigned caps = input ? SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE
                                    : SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ;
        const int made = snd_seq_create_simple_port(sequencer, port.c_str(), caps,
                                                    SND_SEQ_PORT_TYPE_MIDI_GENERIC);
        return made >= 0 ? made : -1;
      },
      [&](int port) { snd_seq_delete_simple_port(sequencer, port); }, -1);
  snd_seq_close(sequencer);
  return added;
}

} // namespace

int main(int argc, char** argv) {
  if (argc != 3 || (std::strcmp(argv[1], "jack") != 0 && std::strcmp(argv[1], "alsa") != 0)) {
    std::fprintf(stderr, "usage: %s jack|alsa CLIENT-NAME\n", argv[0]);
    return 2;
  }
  std::signal(SIGTERM, OnStop);
  const long added = std::strcmp(argv[1], "alsa") == 0 ? ChurnAlsa(argv[2]) : ChurnJack(argv[2]);
  if (added < 0) {
    return 1;
  }
  std::printf("%ld\n", added);
  return 0;
}
