// Any bytes as a macro file for the header reader, which takes a path: the
// input goes through one temporary file.
#include "palomet.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

class HeaderPalomet : public Palomet {
public:
  using Palomet::MacroHeader;
  using Palomet::ReadMacroHeader;

  [[noreturn]] void ReportError(const EngineReport& error) override {
    std::fprintf(stderr, "engine error: %s\n", error.Text.c_str());
    std::abort();
  }
};

void Fail(const char* what, const std::string& text) {
  std::fprintf(stderr, "bad header %s: '%s'\n", what, text.c_str());
  std::abort();
}

// A header text is "<unknown>" or words, each followed by one blank.
void CheckText(const char* what, const std::string& text) {
  if (text == "<unknown>" || text.empty()) {
    return;
  }
  if (text.find_first_of("\"\t\n") != std::string::npos || text.find("  ") != std::string::npos ||
      text.front() == ' ' || text.back() != ' ') {
    Fail(what, text);
  }
}

HeaderPalomet* Engine = nullptr;
std::string Path;

} // namespace

// Without a JACK server RtMidi's JACK output object still creates its ring
// buffer and never frees it; that happens once, while the engine is built,
// and is no fault of the readers.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:jack_ringbuffer_create\n";
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Engine = new HeaderPalomet;
  // In memory where possible: rewriting a file on disk for every input made
  // the file system flush it each time, at a few milliseconds an input.
  std::string pattern = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
  pattern += "/palomet-header-fuzz-XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  int fd = mkstemp(name.data());
  if (fd < 0) {
    std::perror("mkstemp");
    std::abort();
  }
  close(fd);
  Path = name.data();
  std::atexit([] { std::remove(Path.c_str()); });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  std::FILE* file = std::fopen(Path.c_str(), "wb");
  if (file == nullptr || std::fwrite(data, 1, size, file) != size || std::fclose(file) != 0) {
    std::perror(Path.c_str());
    std::abort();
  }
  Engine->CompatibilityList.assign(3, SAMPLER_A4000);
  HeaderPalomet::MacroHeader header = Engine->ReadMacroHeader(Path.c_str());
  CheckText("title", header.Title);
  CheckText("author", header.Author);
  CheckText("description", header.Description);
  CheckText("compatibility", header.Compatibility);
  for (AxkSamplerType model : Engine->CompatibilityList) {
    if (model < SAMPLER_A3000 || model > SAMPLER_A5000) {
      Fail("model", std::to_string(model));
    }
  }
  // Models come only from compatibility lines.
  if (!Engine->CompatibilityList.empty() && header.Compatibility == "<unknown>") {
    Fail("list without a compatibility line", header.Summary());
  }
  std::string expected = "\nTitle: " + header.Title + "\nAuthor: " + header.Author +
                         "\nCompatibility: " + header.Compatibility +
                         "\nDescription: " + header.Description;
  if (header.Summary() != expected) {
    Fail("summary", header.Summary());
  }
  return 0;
}
