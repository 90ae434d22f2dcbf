// A JACK client that registers MIDI ports and removes them again, as fast as
// it can, until SIGTERM. It says "ready" once its client runs, and at the
// end how many ports it registered. The tests
// run it as a process of its own (PortChurn), as another program on the
// same server would be: PipeWire's libjack (0.3.65) can spin in
// jack_port_unregister while it holds a lock that every JACK client of the
// process needs, which would stop the program under test with it.
//   palomet_test_port_churn CLIENT-NAME
#include <jack/jack.h>

#include <csignal>
#include <cstdio>
#include <deque>
#include <string>
#include <thread>

namespace {

volatile std::sig_atomic_t Stopped = 0;

extern "C" void OnStop(int) {
  Stopped = 1;
}

} // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s CLIENT-NAME\n", argv[0]);
    return 2;
  }
  std::signal(SIGTERM, OnStop);
  jack_client_t* client = jack_client_open(argv[1], JackNoStartServer, nullptr);
  if (client == nullptr) {
    std::fprintf(stderr, "%s: no JACK server answers\n", argv[0]);
    return 1;
  }
  jack_activate(client);
  std::printf("ready\n");
  std::fflush(stdout);
  // A few of each kind at a time: each new one takes the number of one that
  // went, and the others move up or down.
  std::deque<jack_port_t*> ports;
  long registered = 0;
  for (long i = 0; !Stopped; ++i) {
    const std::string name = "p" + std::to_string(i);
    const unsigned long flags = i % 2 ? JackPortIsInput : JackPortIsOutput;
    if (jack_port_t* port =
            jack_port_register(client, name.c_str(), JACK_DEFAULT_MIDI_TYPE, flags, 0)) {
      ports.push_back(port);
      ++registered;
    }
    if (ports.size() > 6) {
      jack_port_unregister(client, ports[i % 3]);
      ports.erase(ports.begin() + i % 3);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  jack_client_close(client);
  std::printf("%ld\n", registered);
  return 0;
}
