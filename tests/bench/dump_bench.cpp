// Benchmark of the sample dumps, run by hand (not part of the test suite):
//   build/tests/bench/dump_bench [--open-loop] [--kib N]
// Sends a sample of N KiB of 16-bit sound (default 1024) to the tests'
// simulated sampler and receives it back, with the handshake (or, with
// --open-loop, without), and prints each way's time beside the time its
// bytes take on a MIDI cable at 3125 bytes a second.
#include "engine_helpers.h"
#include "sample_transfer.h"
#include "simulated_sampler.h"
#include "temp_folder.h"

#include <cstdio>
#include <cstring>
#include <string>

using namespace palomet_test;
using namespace std::chrono;

namespace {

constexpr double CABLE_BYTES_PER_SECOND = 3125;

double Run(SampleTransfer& transfer) {
  const auto start = steady_clock::now();
  while (transfer.Step(milliseconds(50))) {
  }
  const double seconds = duration<double>(steady_clock::now() - start).count();
  if (transfer.Now() != SampleTransfer::DONE) {
    std::fprintf(stderr, "the dump did not end well: %s\n", transfer.Text().c_str());
    std::exit(1);
  }
  return seconds;
}

void Print(const char* way, const SampleTransfer& transfer, double seconds) {
  const double cable = transfer.BytesTotal() / CABLE_BYTES_PER_SECOND;
  std::printf("%-8s %zu bytes on the wire, %zu packets: %.1f s; cable %.1f s; ratio %.3f\n", way,
              transfer.BytesTotal(), transfer.PacketsTotal(), seconds, cable, seconds / cable);
}

} // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  bool openLoop = false;
  long kib = 1024;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--open-loop") == 0) {
      openLoop = true;
    } else if (std::strcmp(argv[i], "--kib") == 0 && i + 1 < argc) {
      kib = std::strtol(argv[++i], nullptr, 10);
    } else {
      std::fprintf(stderr, "usage: %s [--open-loop] [--kib N]\n", argv[0]);
      return 2;
    }
  }
  JackServer server;
  server.SetUp();
  {
    SimulatedSampler::Behaviour does;
    does.Handshake = !openLoop;
    SimulatedSampler sampler(does, "bench");
    ThrowingEngine engine;
    engine.PauseTime = 0;
    engine.SetPortName_MidiOutput(sampler.InPort());
    engine.SetPortName_FromSampler(sampler.OutPort());
    sampler.WaitForListener();

    SampleData sample;
    sample.Rate = 44100;
    const std::size_t frames = static_cast<std::size_t>(kib) * 1024 / 2;
    for (std::size_t i = 0; i < frames; ++i) {
      sample.Frames.push_back(static_cast<int32_t>((i * 7919) % 65536) - 32768);
    }
    std::printf("%s, %ld KiB of 16-bit sound (%zu frames), %s\n", jack_get_version_string(), kib,
                frames, openLoop ? "open loop" : "handshake");
    SampleSend send(engine, sample, 1);
    Print("send", send, Run(send));
    if (!sampler.WaitForSample(1, seconds(5))) {
      std::fprintf(stderr, "the sampler did not keep the sample\n");
      return 1;
    }
    TempFolder folder("palomet-dump-bench");
    SampleReceive receive(engine, 1, folder / "back.wav");
    Print("receive", receive, Run(receive));
    if (receive.Received().Frames != sample.Frames) {
      std::fprintf(stderr, "the sample came back changed\n");
      return 1;
    }
  }
  server.TearDown();
  return 0;
}
