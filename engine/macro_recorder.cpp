#include "macro_recorder.h"

#include "atomic_file.h"
#include "macro_words.h"
#include "program_files.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

// TITLE, AUTHOR, DESCRIPTION and COMPATIBILITY come before the commands.
constexpr std::size_t HEADER_LINES = 4;

// Line breaks count too: one left inside a text would cut its macro line in two.
bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

} // namespace

void MacroRecorder::Press(PanelControlId control, Clock::time_point start, Clock::time_point end) {
  Action action;
  action.Control = control;
  action.Start = start;
  action.End = end;
  Recorded.push_back(action);
}

void MacroRecorder::Turn(PanelControlId knob, int steps, Clock::time_point start,
                         Clock::time_point end) {
  Action action;
  action.Control = knob;
  action.IsTurn = true;
  action.Steps = steps;
  action.Start = start;
  action.End = end;
  Recorded.push_back(action);
}

void MacroRecorder::Text(const std::string& text, Clock::time_point start, Clock::time_point end) {
  Action action;
  action.Control = CONTROL_PLAY; // unused for a text
  action.IsText = true;
  action.Typed = text;
  action.Start = start;
  action.End = end;
  Recorded.push_back(action);
}

std::string MacroRecorder::Sendable(const std::string& typed) {
  // The macro reader splits lines at blanks, tabs and double quotes and
  // joins the words with one blank.
  std::string text;
  bool blank = false;
  for (char c : typed) {
    if (IsBlank(c)) {
      // A blank is only noted here and written before the next kept character, so none starts or
      // ends the text and a run becomes one.
      blank = !text.empty();
      continue;
    }
    if (blank) {
      text += ' ';
      blank = false;
    }
    text += c == '"' ? '\'' : c;
  }
  return text;
}

std::string MacroRecorder::FileName(const std::string& title) {
  std::string name;
  for (char c : Sendable(title)) {
    const unsigned char u = static_cast<unsigned char>(c);
    name += std::isalnum(u) || c == ' ' || c == '-' || c == '_' ? c : '_';
  }
  // Room for " (1000)" and the extension in a file system's 255 bytes.
  if (name.size() > FILE_NAME_MAX) {
    name.resize(FILE_NAME_MAX);
  }
  return name.empty() ? "recorded macro" : name;
}

void MacroRecorder::PauseLines(std::vector<std::string>& lines, Clock::duration gap) const {
  if (gap < SHORTEST_PAUSE) {
    return;
  }
  long long left = std::chrono::duration_cast<std::chrono::milliseconds>(gap).count();
  // A pause line holds at most macro_words::PAUSE_MAX_MS: longer ones are split.
  while (left > 0) {
    const long long pause = std::min<long long>(left, macro_words::PAUSE_MAX_MS);
    lines.push_back(std::string(macro_words::PAUSE) + " " + std::to_string(pause));
    left -= pause;
  }
}

MacroRecorder::Macro MacroRecorder::Finish() const {
  Macro macro;
  // A turn is kept open while the next action turns the same knob at once,
  // so that quick turns become one line.
  int pendingSteps = 0;
  const Action* pending = nullptr;
  auto flush = [&] {
    if (pending != nullptr && pendingSteps != 0) {
      macro.Lines.push_back(macro_words::KNOB +
                            std::to_string(PanelControlOf(pending->Control).Knob) + " " +
                            std::to_string(pendingSteps));
    }
    pending = nullptr;
    pendingSteps = 0;
  };
  const Action* previous = nullptr;
  for (const Action& action : Recorded) {
    const Clock::duration gap =
        previous != nullptr ? action.Start - previous->End : Clock::duration::zero();
    const bool merges = pending != nullptr && action.IsTurn && action.Control == pending->Control &&
                        gap < SHORTEST_PAUSE &&
                        std::abs(pendingSteps + action.Steps) <= macro_words::KNOB_TURN_MAX;
    if (merges) {
      pendingSteps += action.Steps;
      previous = &action;
      continue;
    }
    flush();
    PauseLines(macro.Lines, gap);
    const PanelControl& control = PanelControlOf(action.Control);
    if (action.IsText) {
      const std::string text = Sendable(action.Typed);
      if (text != action.Typed) {
        macro.Changed.push_back({HEADER_LINES + macro.Lines.size() + 1, action.Typed, text});
      }
      if (!text.empty()) {
        macro.Lines.push_back(std::string(macro_words::SENDTEXT) + " " + text);
      }
    } else if (action.IsTurn) {
      pending = &action;
      pendingSteps = action.Steps;
    } else if (control.Knob != 0) {
      macro.Lines.push_back(macro_words::KNOB + std::to_string(control.Knob) + " " +
                            macro_words::PRESS);
    } else {
      macro.Lines.push_back(control.Keywords[0]);
    }
    previous = &action;
  }
  flush();
  return macro;
}

namespace {

// The header texts and the word of each one's line, in the file's order.
struct HeaderText {
  const char* Word;
  const char* Name; // as the user is told of it
  std::string MacroRecorder::Header::*Text;
};
constexpr HeaderText HEADER_TEXTS[] = {
    {macro_words::TITLE, "title", &MacroRecorder::Header::Title},
    {macro_words::AUTHOR, "author", &MacroRecorder::Header::Author},
    {macro_words::DESCRIPTION, "description", &MacroRecorder::Header::Description},
};

// The header line `word` + `text`, no longer than a reader's line: the rest
// of a longer one would be read as a line of its own, a command perhaps.
// No blank after the word when there is no text.
std::string HeaderLine(const std::string& word, std::string text, bool& shortened) {
  const std::size_t room = MacroRecorder::HEADER_LINE_MAX - word.size() - 1;
  shortened = text.size() > room;
  if (shortened) {
    text.resize(room);
    while (!text.empty() && text.back() == ' ') {
      text.pop_back();
    }
  }
  return text.empty() ? word : word + " " + text;
}

} // namespace

std::vector<std::string> MacroRecorder::Shortened(const Header& header) {
  std::vector<std::string> names;
  for (const HeaderText& entry : HEADER_TEXTS) {
    bool shortened = false;
    HeaderLine(entry.Word, Sendable(header.*entry.Text), shortened);
    if (shortened) {
      names.push_back(entry.Name);
    }
  }
  return names;
}

std::string MacroRecorder::File(const Header& header) const {
  std::string models;
  for (AxkSamplerType model : header.Models) {
    models += std::string(models.empty() ? "" : " ") + SamplerModelName(model);
  }
  std::string file;
  for (const HeaderText& entry : HEADER_TEXTS) {
    bool shortened = false;
    file += HeaderLine(entry.Word, Sendable(header.*entry.Text), shortened) + "\n";
  }
  file += std::string(macro_words::COMPATIBILITY) + " " + models + "\n";
  for (const std::string& line : Finish().Lines) {
    file += line + "\n";
  }
  return file;
}

std::optional<EngineReport> Save_MacroFile(const std::string& folder, const std::string& name,
                                           const std::string& text, std::string& path) {
  path.clear();
  if (folder.empty()) {
    return EngineReport::Error("Error: there is no folder for your macros (no home folder is "
                               "known) !!!");
  }
  std::string reason;
  if (!Make_Folder(folder, reason)) {
    return EngineReport::Error("Error: the macro could not be saved (" + reason + ") !!!");
  }
  // Far more than anyone keeps under one title; the limit only ends the
  // search in a folder that refuses every name.
  constexpr int NAMES_TRIED = 1000;
  int error = 0;
  for (int number = 1; number <= NAMES_TRIED; ++number) {
    const std::string suffix = number == 1 ? "" : " (" + std::to_string(number) + ")";
    const std::string candidate = folder + "/" + name + suffix + macro_words::FILE_EXTENSION;
    error = Write_AtomicFile(candidate, text, ATOMIC_NEW_ONLY);
    if (error == 0) {
      path = candidate;
      return std::nullopt;
    }
    if (error != EEXIST) {
      return EngineReport::Error("Error: the macro could not be saved to " + candidate + " (" +
                                 std::strerror(error) + ") !!!");
    }
  }
  return EngineReport::Error("Error: the macro could not be saved in " + folder + " (" +
                             std::strerror(error) + ") !!!");
}
