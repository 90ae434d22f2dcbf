// Benchmark, run by hand: reading a 1 MB macro file.
//   build/tests/bench/macro_bench
// The reference is the floor for any reader: the same file read line by line
// with fgets into the same 500-byte buffer, doing nothing with the lines.
// Both are timed on the wall clock and in the CPU time of this thread; the
// second is what to compare when other programs share the cores.
#include "palomet.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include <time.h>

namespace {

using Clock = std::chrono::steady_clock;

// Milliseconds of CPU time this thread has used, in user and kernel mode.
double ThreadCpuMs() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

// Times `work` on both clocks.
template <class Work> void Time(Work work, std::vector<double>& wall, std::vector<double>& cpu) {
  const double cpuStart = ThreadCpuMs();
  const auto start = Clock::now();
  work();
  wall.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  cpu.push_back(ThreadCpuMs() - cpuStart);
}

// Reads and counts the steps; sends nothing and waits for nothing.
class CountingEngine : public Palomet {
public:
  int ProcessMacroCommand(MacroCommand&) override {
    ++Steps;
    return 1;
  }
  long Steps = 0;
};

std::string MakeMacro(const char* path) {
  const char* lines[] = {"PLAY\n",         "KNOB2 -5\n",         "PAUSE 0\n",
                         "; a comment\n",  "NOTE ON 1 60 100\n", "SENDTEXT PIANO C3\n",
                         "BOX OK hello\n", "Knob3 press\n",      "  \tfn4\n"};
  std::string text;
  for (std::size_t i = 0; text.size() < (1u << 20); ++i) {
    text += lines[i % std::size(lines)];
  }
  std::FILE* f = std::fopen(path, "wb");
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
  return text;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

} // namespace

int main() {
  const char* path = "/tmp/palomet-bench-1mb.pmx";
  std::string text = MakeMacro(path);
  std::vector<double> reader, readerCpu, floor, floorCpu;
  long steps = 0;
  for (int run = 0; run < 15; ++run) {
    CountingEngine engine;
    Time([&] { engine.ReadMacro(path); }, reader, readerCpu);
    steps = engine.Steps;

    Time(
        [&] {
          std::FILE* f = std::fopen(path, "rb");
          char buffer[500];
          long lines = 0;
          while (std::fgets(buffer, sizeof buffer, f) != nullptr) {
            ++lines;
          }
          std::fclose(f);
        },
        floor, floorCpu);
  }
  std::printf("1 MB macro (%zu bytes, %ld steps), medians of 15 runs:\n", text.size(), steps);
  std::printf("  wall clock: ReadMacro %.2f ms; fgets loop %.2f ms; ratio %.1f\n", Median(reader),
              Median(floor), Median(reader) / Median(floor));
  std::printf("  CPU time:   ReadMacro %.2f ms; fgets loop %.2f ms; ratio %.1f\n",
              Median(readerCpu), Median(floorCpu), Median(readerCpu) / Median(floorCpu));
  // The first read finds no memory freed by an earlier one to reuse, as in
  // a program that reads one macro.
  std::printf("  first run, CPU time: ReadMacro %.2f ms; fgets loop %.2f ms\n", readerCpu.front(),
              floorCpu.front());
  std::remove(path);
  return 0;
}
