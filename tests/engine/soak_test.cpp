// Thru soak: a long stream of mixed MIDI traffic forwarded through the thru
// while the panel side types names on the same output port as fast as it can.
// CI runs 10,000 messages; a long run by hand sets PALOMET_SOAK_MESSAGES
// (e.g. 100000), and PALOMET_SOAK_MONITOR=1 keeps the monitor open meanwhile,
// read as the window reads it.
#include "engine_helpers.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>

using namespace palomet_test;
using namespace std::chrono_literals;

namespace {

int SoakMessages() {
  const char* count = std::getenv("PALOMET_SOAK_MESSAGES");
  return count != nullptr ? std::atoi(count) : 10000;
}

bool SoakWithMonitor() {
  const char* monitor = std::getenv("PALOMET_SOAK_MONITOR");
  return monitor != nullptr && std::atoi(monitor) != 0;
}

// Message i of the stream: notes, controllers, clock, active sensing and
// system-exclusive messages of several sizes, each carrying i where it can.
Bytes StreamMessage(int i) {
  auto b = [](int v) { return static_cast<unsigned char>(v & 0x7F); };
  switch (i % 10) {
  case 0:
  case 1:
    return {static_cast<unsigned char>(0x90 | (i % 16)), b(i), b(i >> 7)};
  case 2:
    return {static_cast<unsigned char>(0x80 | (i % 16)), b(i), b(i >> 7)};
  case 3:
    return {static_cast<unsigned char>(0xB0 | (i % 16)), b(i % 100), b(i >> 7)};
  case 4:
    return {0xF8};
  case 5:
    return {0xFE}; // active sensing: never forwarded
  default: {
    static const std::size_t SIZES[] = {6, 64, 512, 2048};
    Bytes sysex(SIZES[i % 4], 0);
    sysex[0] = 0xF0;
    sysex[1] = 0x7D;
    sysex[2] = b(i >> 14);
    sysex[3] = b(i >> 7);
    sysex[4] = b(i);
    for (std::size_t k = 5; k + 1 < sysex.size(); ++k) {
      sysex[k] = b(i + static_cast<int>(k));
    }
    sysex.back() = 0xF7;
    return sysex;
  }
  }
}

bool IsPanelMessage(const Bytes& m) {
  return m.size() == 13 && m[0] == 0xF0 && m[1] == 0x43 && m[2] == 0x10 && m[3] == 0x58 &&
         m[4] == 0x03 && m[12] == 0xF7;
}

// What one soak run sent and what reached the capture port.
struct SoakRun {
  long PanelSent = 0;
  long PanelSeen = 0;
  std::vector<Bytes> Expected;    // the stream as forwarded, in order
  std::vector<Bytes> Forwarded;   // the rest of what arrived, in order
  int Xruns = 0;                  // cycles the JACK server missed meanwhile
  std::size_t MonitorTaken = 0;   // with the monitor open: events it showed
  std::size_t MonitorDropped = 0; // and dropped

  bool Clean() const { return PanelSeen == PanelSent && Forwarded == Expected; }
};

SoakRun Soak(int count) {
  SoakRun run;
  MidiSource source;
  MidiCapture capture;
  ThrowingEngine engine;
  engine.PauseTime = 0;
  engine.SamplerType = SAMPLER_A5000;
  engine.OutputPort = OutputPortNamed(engine, capture.PortName());
  engine.InputPort = InputPortNamed(engine, source.PortName());
  EXPECT_TRUE(StartThru(engine, source, capture)) << "the thru never came up";

  std::string name = "Soak Test 12345!"; // 16 characters
  RecordingEngine counter;
  counter.SendText(name);
  const long perText = static_cast<long>(counter.Sent.size());

  XrunCounter xruns;
  std::unique_ptr<MonitorReader> monitor;
  if (SoakWithMonitor()) {
    monitor = std::make_unique<MonitorReader>(engine);
  }
  std::atomic<bool> streaming{true};
  std::thread panel([&] {
    while (streaming) {
      engine.SendText(name);
      run.PanelSent += perText;
      std::this_thread::sleep_for(2ms);
    }
  });

  std::size_t budget = 0;
  for (int i = 0; i < count; ++i) {
    Bytes m = StreamMessage(i);
    source.Send(m);
    if (m != Bytes{0xFE}) {
      run.Expected.push_back(AsDelivered(m));
    }
    // Stay well inside what one JACK cycle carries (a few kB every 5 ms).
    budget += m.size() + 4;
    if (budget > 2500) {
      std::this_thread::sleep_for(1ms);
      budget = 0;
    }
  }
  streaming = false;
  panel.join();

  capture.WaitFor(run.Expected.size() + run.PanelSent, 60s);
  // Anything still under way (or repeated by the server) arrives now.
  std::this_thread::sleep_for(200ms);
  for (Bytes& m : capture.WaitForBytes(0, 0ms)) {
    if (IsPanelMessage(m)) {
      ++run.PanelSeen;
    } else {
      run.Forwarded.push_back(std::move(m));
    }
  }
  run.Xruns = xruns.Count();
  if (monitor) {
    run.MonitorTaken = monitor->Taken;
    run.MonitorDropped = monitor->Dropped;
  }
  engine.ClosePort_MidiInput();
  return run;
}

TEST(ThruSoak, NothingLostCorruptedOrInterleaved) {
  // A cycle the JACK server misses (an XRun: the machine did not run its
  // clients in time) loses or repeats data whatever the program does. A run
  // that went wrong over XRuns is repeated; one without XRuns must be clean.
  const int attempts = 3;
  SoakRun run;
  for (int attempt = 1; attempt <= attempts; ++attempt) {
    run = Soak(SoakMessages());
    if (run.Clean() || run.Xruns == 0) {
      break;
    }
    std::printf("soak run %d: %d XRuns, delivery not checked; running again\n", attempt, run.Xruns);
  }
  std::printf("soak: %zu messages forwarded, %ld panel messages, %d XRuns\n", run.Forwarded.size(),
              run.PanelSeen, run.Xruns);
  if (SoakWithMonitor()) {
    std::printf("soak: monitor open: %zu events shown, %zu dropped\n", run.MonitorTaken,
                run.MonitorDropped);
  }
  EXPECT_EQ(run.PanelSeen, run.PanelSent)
      << "panel messages lost, broken or repeated; " << run.Xruns << " XRuns";
  ASSERT_EQ(run.Forwarded.size(), run.Expected.size())
      << "forwarded messages lost or broken; " << run.Xruns << " XRuns";
  for (std::size_t i = 0; i < run.Expected.size(); ++i) {
    ASSERT_EQ(run.Forwarded[i], run.Expected[i])
        << "message " << i << ": " << Hex(run.Forwarded[i]);
  }
}

} // namespace
