// Any bytes as a macro file for the command reader. Every step the reader
// builds must be one the engine can send or show as it stands.
#include "palomet.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

namespace {

// Enough to see several passes of most inputs without letting a LOOP of
// 5000 over a long list slow the fuzzer down.
constexpr std::size_t STEPS_PER_INPUT = 4000;

void RejectStep(const char* what, const MacroCommand& step) {
  std::fprintf(stderr, "bad step (%s): type %d switch %d value %d text '%s' note %d/%d/%d/%d\n",
               what, static_cast<int>(step.Type), static_cast<int>(step.SwitchId), step.Value,
               step.Text.c_str(), step.Note.Status, step.Note.Channel, step.Note.NoteNumber,
               step.Note.Velocity);
  std::abort();
}

// A message or text is words joined by single blanks.
bool IsJoinedWords(const std::string& text) {
  return text.find_first_of("\"\t\n\r") == std::string::npos &&
         text.find("  ") == std::string::npos && (text.empty() || text.front() != ' ') &&
         (text.empty() || text.back() != ' ');
}

// Checks each step with the engine's own message builders instead of
// running it: nothing is sent, nothing waits, nothing reads standard input.
class CheckingPalomet : public Palomet {
public:
  [[noreturn]] void ReportError(const EngineReport& error) override {
    std::fprintf(stderr, "engine error: %s\n", error.Text.c_str());
    std::abort();
  }

  int ProcessMacroCommand(MacroCommand& step) override {
    const bool noNote = step.Note.Status == -1 && step.Note.Channel == 0 &&
                        step.Note.NoteNumber == 0 && step.Note.Velocity == 0;
    switch (step.Type) {
    case MACRO_SWITCH:
      PrepareSwitchRemoteMessage(step.SwitchId, step.Value);
      if (!step.Text.empty() || !noNote) {
        RejectStep("switch", step);
      }
      break;
    case MACRO_PAUSE:
      if (step.Value < 0 || step.Value > 5000 || step.SwitchId != -1 || !noNote) {
        RejectStep("pause", step);
      }
      break;
    case MACRO_BOX_OK:
    case MACRO_BOX_OKCANCEL:
      if (!IsJoinedWords(step.Text) || step.Value != -1 || step.SwitchId != -1 || !noNote) {
        RejectStep("box", step);
      }
      break;
    case MACRO_NOTE:
      if (step.Note.Status < -1 || step.Note.Status > 1 || step.Value != -1 || !step.Text.empty()) {
        RejectStep("note", step);
      }
      if (step.Note.Status != -1) {
        PrepareNoteMessage(step.Note);
      }
      break;
    case MACRO_SENDTEXT:
      if (step.Text.empty() || !IsJoinedWords(step.Text) || step.Value != -1 || !noNote) {
        RejectStep("text", step);
      }
      break;
    default:
      RejectStep("type", step);
    }
    // Ending the run early is part of what the reader must handle.
    return ++Steps < STEPS_PER_INPUT ? 1 : 0;
  }

  std::size_t Steps = 0;
};

CheckingPalomet* Engine = nullptr;

} // namespace

// Without a JACK server RtMidi's JACK output object still creates its ring
// buffer and never frees it; that happens once, while the engine is built,
// and is no fault of the readers.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:jack_ringbuffer_create\n";
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Once: building the MIDI objects costs milliseconds, far more than a read.
  Engine = new CheckingPalomet;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  std::istringstream file(std::string(reinterpret_cast<const char*>(data), size));
  Engine->Steps = 0;
  Engine->ReadMacro(file);
  return 0;
}
