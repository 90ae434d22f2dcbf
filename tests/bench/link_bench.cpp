// Benchmarks of the MIDI link, run by hand (not part of the test suite):
//   build/tests/bench/link_bench [--monitor]
// 1. Pacing: the interval between messages over PauseTime (20 ms), 200+ messages.
// 2. Thru: the latency of a message through the engine's thru, against the same
//    message over a direct JACK connection between the same two ports.
// --monitor: the same with the engine's monitor open and read as the window
// reads it (a thread takes and words its events every 100 ms).
#include "engine_helpers.h"

#include <jack/jack.h>

#include <algorithm>
#include <cstdio>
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
};

Figures Summarise(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  double sum = 0;
  for (double value : values) {
    sum += value;
  }
  return {values[values.size() / 2], values[std::min(values.size() - 1, values.size() * 99 / 100)],
          sum / static_cast<double>(values.size())};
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
              "mean %.4f\n",
              ratios.size(), PAUSE_MS, f.Median, f.P99, f.Mean);
}

// Sends `count` messages from `source`, each stamped with its index, and
// returns the latency of each as it arrived on `capture`.
std::vector<double> Latencies(MidiSource& source, MidiCapture& capture, int count) {
  capture.Clear();
  std::vector<Clock::time_point> sent(count);
  for (int i = 0; i < count; ++i) {
    sent[i] = Clock::now();
    source.Send({0xF0, 0x7D, static_cast<unsigned char>(i >> 7),
                 static_cast<unsigned char>(i & 0x7F), 0xF7});
    std::this_thread::sleep_for(microseconds(1500 + (i * 7919) % 2000));
  }
  std::vector<double> latencies;
  for (const Received& r : capture.WaitFor(count, seconds(10))) {
    int i = (r.Message[2] << 7) | r.Message[3];
    latencies.push_back(duration<double, std::milli>(r.Arrival - sent[i]).count());
  }
  return latencies;
}

void Thru() {
  constexpr int COUNT = 1000;
  MidiSource source("bench-source");
  MidiCapture viaThru("bench-thru");
  MidiCapture direct("bench-direct");
  ThrowingEngine engine;
  engine.PauseTime = 0;
  engine.OutputPort = OutputPortNamed(engine, viaThru.PortName());
  engine.InputPort = InputPortNamed(engine, source.PortName());
  engine.OpenPort_MidiInput();
  std::unique_ptr<MonitorReader> reader = Watch(engine);
  std::vector<double> thru = Latencies(source, viaThru, COUNT);
  std::this_thread::sleep_for(milliseconds(150));
  PrintMonitor(reader);
  reader.reset();
  engine.ClosePort_MidiInput();

  jack_client_t* client = jack_client_open("bench-connect", JackNoStartServer, nullptr);
  jack_connect(client, source.PortName().c_str(), direct.PortName().c_str());
  std::vector<double> plain = Latencies(source, direct, COUNT);
  jack_client_close(client);

  Figures t = Summarise(thru), d = Summarise(plain);
  std::printf("thru: %zu messages: median %.2f ms p99 %.2f ms mean %.3f ms\n", thru.size(),
              t.Median, t.P99, t.Mean);
  std::printf("direct JACK connection: %zu messages: median %.2f ms p99 %.2f ms mean %.3f ms\n",
              plain.size(), d.Median, d.P99, d.Mean);
  std::printf("thru over direct: median %.2f p99 %.2f; added median %.2f ms p99 %.2f ms\n",
              t.Median / d.Median, t.P99 / d.P99, t.Median - d.Median, t.P99 - d.P99);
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
  Pacing();
  Thru();
  server.TearDown();
  return 0;
}
