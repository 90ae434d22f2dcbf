// Benchmark, run by hand: reading a 1 MB macro file.
//   build/tests/bench/macro_bench
// The reference is the floor for any reader: the same file read line by line
// with fgets into the same 500-byte buffer, doing nothing with the lines.
#include "palomet.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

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
  std::vector<double> reader, floor;
  long steps = 0;
  for (int run = 0; run < 15; ++run) {
    CountingEngine engine;
    auto start = Clock::now();
    engine.ReadMacro(path);
    reader.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    steps = engine.Steps;

    start = Clock::now();
    std::FILE* f = std::fopen(path, "rb");
    char buffer[500];
    long lines = 0;
    while (std::fgets(buffer, sizeof buffer, f) != nullptr) {
      ++lines;
    }
    std::fclose(f);
    floor.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  std::printf("1 MB macro (%zu bytes, %ld steps): ReadMacro median %.2f ms; fgets loop median "
              "%.2f ms; ratio %.1f\n",
              text.size(), steps, Median(reader), Median(floor), Median(reader) / Median(floor));
  std::remove(path);
  return 0;
}
