// Macro steps for tests: short ways to write the expected steps, readable
// failure output, and an engine that records the steps it is given.
#pragma once

#include "palomet.h"

#include <cstdio>
#include <fstream>
#include <functional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <unistd.h>

inline bool operator==(const MacroCommand& a, const MacroCommand& b) {
  return a.Type == b.Type && a.SwitchId == b.SwitchId && a.Value == b.Value && a.Text == b.Text &&
         a.Note.Status == b.Note.Status && a.Note.NoteNumber == b.Note.NoteNumber &&
         a.Note.Channel == b.Note.Channel && a.Note.Velocity == b.Note.Velocity;
}

inline void PrintTo(const MacroCommand& step, std::ostream* out) {
  *out << "{type " << step.Type << ", switch " << static_cast<int>(step.SwitchId) << ", value "
       << step.Value << ", text '" << step.Text << "', note " << step.Note.Status << "/"
       << step.Note.Channel << "/" << step.Note.NoteNumber << "/" << step.Note.Velocity << "}";
}

namespace macro_test {

constexpr SwitchID NO_SWITCH = static_cast<SwitchID>(-1);

inline MacroCommand Switch(SwitchID sw, int data) {
  return MacroCommand(MACRO_SWITCH, sw, data);
}
inline MacroCommand Pause(int ms) {
  return MacroCommand(MACRO_PAUSE, NO_SWITCH, ms);
}
inline MacroCommand WithText(MacroCommandType type, const std::string& text) {
  MacroCommand step(type, NO_SWITCH, -1);
  step.Text = text;
  return step;
}
inline MacroCommand BoxOk(const std::string& text) {
  return WithText(MACRO_BOX_OK, text);
}
inline MacroCommand BoxOkCancel(const std::string& text) {
  return WithText(MACRO_BOX_OKCANCEL, text);
}
inline MacroCommand Text(const std::string& text) {
  return WithText(MACRO_SENDTEXT, text);
}
inline MacroCommand Note(int status, int channel, int number, int velocity) {
  MacroCommand step(MACRO_NOTE, NO_SWITCH, -1);
  step.Note = MidiNote{status, number, channel, velocity};
  return step;
}

/// A macro file that exists for the life of the object.
class MacroFile {
public:
  explicit MacroFile(const std::string& text) {
    char name[] = "/tmp/palomet-macro-XXXXXX";
    int fd = mkstemp(name);
    EXPECT_GE(fd, 0);
    close(fd);
    Path = name;
    std::ofstream(Path, std::ios::binary) << text;
  }
  ~MacroFile() { std::remove(Path.c_str()); }
  std::string Path;
};

/// Keeps every step it is asked to run instead of running it, and answers
/// what `Answer` says (1 when unset).
class RecordingPalomet : public Palomet {
public:
  int ProcessMacroCommand(MacroCommand& step) override {
    Steps.push_back(step);
    return Answer ? Answer(step, Steps.size()) : 1;
  }
  /// Reads `text` as a macro file and answers the steps it ran.
  std::vector<MacroCommand> Run(const std::string& text) {
    Steps.clear();
    std::istringstream file(text);
    ReadMacro(file);
    return Steps;
  }
  std::vector<MacroCommand> Steps;
  /// The step and how many steps ran so far, this one included.
  std::function<int(const MacroCommand&, std::size_t)> Answer;
};

} // namespace macro_test
