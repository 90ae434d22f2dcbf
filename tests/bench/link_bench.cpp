// Benchmarks of the MIDI link, run by hand (not part of the test suite):
//   build/tests/bench/link_bench [--monitor]
// 1. Pacing: the interval between messages over PauseTime (20 ms), 200+ messages.
// 2. Thru: each note's arrival through the engine's thru minus its arrival over
//    a direct JACK connection from the same source, in frames: the source
//    writes notes at varied frames of chosen cycles, and one capture client
//    reads both ways in with the frame each event came at.
// Run under tests/pipewire/run_with_pipewire.sh for PipeWire's JACK.
// --monitor: the same with the engine's monitor open and read as the window
// reads it (a thread takes and words its events every 100 ms).
#include "engine_helpers.h"

#include <jack/jack.h>
#include <jack/midiport.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>

using namespace palomet_test;
using namespace std::chrono;

namespace {

bool WithMonitor = false;

// The monitor's reader while the engine works, when asked for.
std::unique_ptr<MonitorReader> Watch(Palomet& engine) {
  return WithMonitor ? std::make_unique<MonitorReader>(engine) : nullptr;
}

void PrintMonitor(const std::unique_ptr<MonitorReader>& reader) {
  if (reader) {
    std::printf("  monitor: %zu events taken, %zu dropped\n", reader->Taken.load(),
                reader->Dropped.load());
  }
}

struct Figures {
  double Median;
  double P99;
  double Mean;
  double Min;
};

Figures Summarise(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  double sum = 0;
  for (double value : values) {
    sum += value;
  }
  return {values[values.size() / 2], values[std::min(values.size() - 1, values.size() * 99 / 100)],
          sum / static_cast<double>(values.size()), values.front()};
}

// What the send path pays for the monitor: a message noted while it is
// closed (one atomic load), and while it is open and read, in batches that
// the reader empties in between, so that nothing is dropped.
void NoteCost() {
  constexpr int BATCH = 4000;
  constexpr int BATCHES = 50;
  const std::vector<unsigned char> message{0xF0, 0x43, 0x10, 0x58, 0x03, 0x09, 0x00,
                                           0x00, 0x00, 0x00, 0x00, 0x40, 0xF7};
  ThrowingEngine engine;
  auto timeNotes = [&](bool pauses) {
    Clock::duration spent{};
    for (int batch = 0; batch < BATCHES; ++batch) {
      const auto start = Clock::now();
      for (int i = 0; i < BATCH; ++i) {
        engine.Monitor.Note(MONITOR_OUT, message);
      }
      spent += Clock::now() - start;
      if (pauses) {
        std::this_thread::sleep_for(milliseconds(110));
      }
    }
    return duration<double, std::nano>(spent).count() / (BATCH * BATCHES);
  };
  const double closed = timeNotes(false);
  MonitorReader reader(engine);
  const double open = timeNotes(true);
  std::this_thread::sleep_for(milliseconds(150)); // the reader's last take
  std::printf("monitor: a 13-byte message noted: %.1f ns closed, %.1f ns open; %zu events taken, "
              "%zu dropped\n",
              closed, open, reader.Taken.load(), reader.Dropped.load());
}

void Pacing() {
  constexpr int COUNT = 201;
  constexpr unsigned PAUSE_MS = 20;
  MidiCapture capture("bench-pacing");
  ThrowingEngine engine;
  engine.OutputPort = OutputPortNamed(engine, capture.PortName());
  engine.PauseTime = PAUSE_MS;
  std::unique_ptr<MonitorReader> reader = Watch(engine);
  for (int i = 0; i < COUNT; ++i) {
    engine.OnPlayPush();
  }
  std::vector<Received> got = capture.WaitFor(COUNT, seconds(30));
  std::this_thread::sleep_for(milliseconds(150)); // the reader's last take
  PrintMonitor(reader);
  std::vector<double> ratios;
  for (std::size_t i = 1; i < got.size(); ++i) {
    ratios.push_back(duration<double, std::milli>(got[i].Arrival - got[i - 1].Arrival).count() /
                     PAUSE_MS);
  }
  Figures f = Summarise(ratios);
  std::printf("pacing: %zu intervals at PauseTime %u ms: interval/PauseTime median %.3f p99 %.3f "
              "mean %.4f min %.3f\n",
              ratios.size(), PAUSE_MS, f.Median, f.P99, f.Mean, f.Min);
}

// A JACK client of the benchmark's own: either the source, which writes note
// i at frame Offset(i) of every other cycle, or the capture, which notes the
// absolute frame of each note that reaches either of its two inputs. Plain
// arrays filled in the process callback, read once the run is over.
class FrameClient {
public:
  static constexpr int NOTES = 600;

  FrameClient(const char* name, bool source) : Source(source) {
    Client = jack_client_open(name, JackNoStartServer, nullptr);
    if (Client == nullptr) {
      std::fprintf(stderr, "cannot open the JACK client %s\n", name);
      std::exit(1);
    }
    if (Source) {
      Ports[0] = jack_port_register(Client, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    } else {
      Ports[0] = jack_port_register(Client, "direct", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
      Ports[1] = jack_port_register(Client, "thru", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
    }
    std::fill(std::begin(Arrived[0]), std::end(Arrived[0]), -1);
    std::fill(std::begin(Arrived[1]), std::end(Arrived[1]), -1);
    jack_set_process_callback(Client, &FrameClient::OnProcess, this);
    jack_activate(Client);
  }
  ~FrameClient() { jack_client_close(Client); }
  std::string Port(int which) const { return jack_port_name(Ports[which]); }
  void Start() { Running = true; }
  bool Done() const { return Next >= NOTES; }
  // The note's frame within its cycle: spread over the whole period.
  static jack_nframes_t Offset(int note, jack_nframes_t frames) {
    return static_cast<jack_nframes_t>((note * 7919L) % frames);
  }

  long long Arrived[2][NOTES];

private:
  static int OnProcess(jack_nframes_t frames, void* self) {
    auto* client = static_cast<FrameClient*>(self);
    const long long cycle = jack_last_frame_time(client->Client);
    if (client->Source) {
      void* out = jack_port_get_buffer(client->Ports[0], frames);
      jack_midi_clear_buffer(out);
      // Every other cycle, so that each note's cycle is its own.
      if (client->Running && client->Next < NOTES && (client->Cycles++ % 2) == 0) {
        const int i = client->Next++;
        const unsigned char note[3] = {0x90, static_cast<unsigned char>(i % 128),
                                       static_cast<unsigned char>(1 + i / 128)};
        jack_midi_event_write(out, Offset(i, frames), note, 3);
      }
      return 0;
    }
    for (int which = 0; which < 2; ++which) {
      void* in = jack_port_get_buffer(client->Ports[which], frames);
      const uint32_t count = jack_midi_get_event_count(in);
      for (uint32_t e = 0; e < count; ++e) {
        jack_midi_event_t event;
        if (jack_midi_event_get(&event, in, e) == 0 && event.size == 3 &&
            (event.buffer[0] & 0xF0) == 0x90) {
          const int i = event.buffer[1] + 128 * (event.buffer[2] - 1);
          if (i >= 0 && i < NOTES) {
            client->Arrived[which][i] = cycle + event.time;
          }
        }
      }
    }
    return 0;
  }

  jack_client_t* Client;
  jack_port_t* Ports[2] = {nullptr, nullptr};
  const bool Source;
  std::atomic<bool> Running{false};
  std::atomic<int> Next{0};
  long Cycles = 0;
};

void Thru() {
  ThrowingEngine engine;
  FrameClient source("bench-source", true);
  FrameClient capture("bench-capture", false);
  jack_client_t* patch = jack_client_open("bench-patch", JackNoStartServer, nullptr);
  jack_connect(patch, source.Port(0).c_str(), capture.Port(0).c_str());
  engine.PauseTime = 0;
  engine.Poll_MidiPorts();
  engine.SetPortName_MidiOutput(capture.Port(1));
  engine.SetPortName_MidiInput(source.Port(0));
  engine.OpenPort_MidiInput();
  std::this_thread::sleep_for(milliseconds(300)); // every connection carries by now
  std::unique_ptr<MonitorReader> reader = Watch(engine);
  source.Start();
  while (!source.Done()) {
    std::this_thread::sleep_for(milliseconds(50));
  }
  std::this_thread::sleep_for(milliseconds(200));
  PrintMonitor(reader);
  engine.ClosePort_MidiInput();
  jack_client_close(patch);

  std::vector<double> extra;
  int lost = 0;
  for (int i = 0; i < FrameClient::NOTES; ++i) {
    if (capture.Arrived[0][i] < 0 || capture.Arrived[1][i] < 0) {
      ++lost;
      continue;
    }
    extra.push_back(static_cast<double>(capture.Arrived[1][i] - capture.Arrived[0][i]));
  }
  if (extra.empty()) {
    std::printf("thru: nothing arrived\n");
    return;
  }
  const Figures f = Summarise(extra);
  std::printf("thru minus direct, %zu of %d notes (at frames spread over the period): median "
              "%.0f p99 %.0f max %.0f frames\n",
              extra.size(), FrameClient::NOTES, f.Median, f.P99,
              *std::max_element(extra.begin(), extra.end()));
  if (lost > 0) {
    std::printf("thru: %d notes did not arrive both ways\n", lost);
  }
}

} // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--monitor") == 0) {
      WithMonitor = true;
    } else {
      std::fprintf(stderr, "usage: %s [--monitor]\n", argv[0]);
      return 2;
    }
  }
  std::printf("monitor: %s\n", WithMonitor ? "open" : "closed");
  if (WithMonitor) {
    NoteCost();
  }
  JackServer server;
  server.SetUp();
  std::printf("server: %s\n", jack_get_version_string());
  Pacing();
  Thru();
  server.TearDown();
  return 0;
}
