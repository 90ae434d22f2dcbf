// The macro command reader: macro file lines into a list of steps and a run
// count, then the run.
#include "palomet.h"

#include "letter_case.h"
#include "macro_lines.h"
#include "macro_words.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string_view>

namespace {

using Words = std::vector<std::string_view>;

// The double quote separates like a blank: it never groups words.
constexpr macro_lines::WordSeparators COMMAND_SEPARATORS(" \"\t\n\r");

constexpr SwitchID NO_SWITCH = static_cast<SwitchID>(-1);

// What a line adds, by its first word.
enum MacroLineKind {
  LINE_LOOP,
  LINE_PAUSE,
  LINE_SWITCH,
  LINE_BOX,
  LINE_NOTE,
  LINE_SENDTEXT,
};

struct MacroKeyword {
  std::string_view Word;
  MacroLineKind Kind;
  /// The control a switch line presses.
  const PanelControl* Control;
};

// The keywords of the language itself. Those of the switches are their
// controls' (PANEL_CONTROLS); knob lines are not listed at all: any first
// word that begins with "KNOB" is one.
constexpr MacroKeyword LANGUAGE_KEYWORDS[] = {
    {macro_words::LOOP, LINE_LOOP, nullptr},         {macro_words::PAUSE, LINE_PAUSE, nullptr},
    {macro_words::BOX, LINE_BOX, nullptr},           {macro_words::NOTE, LINE_NOTE, nullptr},
    {macro_words::SENDTEXT, LINE_SENDTEXT, nullptr},
};

// A line's first word is compared in upper case with the keywords.
constexpr bool KeywordsInUpperCase() {
  for (const PanelControl& control : PANEL_CONTROLS) {
    for (const char* word : control.Keywords) {
      for (; word != nullptr && *word != '\0'; ++word) {
        if (letter_case::Upper(*word) != *word) {
          return false;
        }
      }
    }
  }
  return true;
}
static_assert(KeywordsInUpperCase(), "the panel's macro keywords are written in upper case");

// Every keyword, in upper case and sorted, so that a line's first word is
// found by one case conversion and a binary search.
class KeywordTable {
public:
  KeywordTable() {
    Keywords.assign(std::begin(LANGUAGE_KEYWORDS), std::end(LANGUAGE_KEYWORDS));
    for (const PanelControl& control : PANEL_CONTROLS) {
      if (control.Knob == 0 && control.Action == ACTION_PRESS) {
        for (const char* word : control.Keywords) {
          if (word != nullptr) {
            Keywords.push_back({word, LINE_SWITCH, &control});
          }
        }
      }
    }
    std::sort(Keywords.begin(), Keywords.end(),
              [](const MacroKeyword& a, const MacroKeyword& b) { return a.Word < b.Word; });
    for (const MacroKeyword& keyword : Keywords) {
      Longest = std::max(Longest, keyword.Word.size());
    }
  }

  /// The keyword `word` is, in any letter case; null if it is none.
  const MacroKeyword* Find(std::string_view word) const {
    if (word.size() > Longest) {
      return nullptr;
    }
    char upper[LINE_BUFFER_SIZE];
    for (std::size_t i = 0; i < word.size(); ++i) {
      upper[i] = letter_case::Upper(word[i]);
    }
    const std::string_view key(upper, word.size());
    auto found = std::lower_bound(
        Keywords.begin(), Keywords.end(), key,
        [](const MacroKeyword& keyword, std::string_view w) { return keyword.Word < w; });
    return found != Keywords.end() && found->Word == key ? &*found : nullptr;
  }

private:
  std::vector<MacroKeyword> Keywords;
  std::size_t Longest = 0;
};

const KeywordTable& Keywords() {
  static const KeywordTable table;
  return table;
}

// A decimal integer at the start of the word, as strtol reads it: 12ms is
// 12, a word without a leading number 0.
long ReadNumber(std::string_view word) {
  // A word is a piece of one line, so it fits; strtol needs its NUL.
  char text[LINE_BUFFER_SIZE];
  const std::size_t length = std::min(word.size(), sizeof text - 1);
  std::memcpy(text, word.data(), length);
  text[length] = '\0';
  return std::strtol(text, nullptr, 10);
}

int32_t Clamp(long value, int32_t low, int32_t high) {
  return static_cast<int32_t>(std::clamp<long>(value, low, high));
}

// Note numbers are stored as read; only a value beyond 32 bits is cut to
// the nearest end, since the note message keeps just the low bits anyway.
int32_t ReadNoteNumber(std::string_view word) {
  return Clamp(ReadNumber(word), INT32_MIN, INT32_MAX);
}

std::string JoinWords(const Words& words, std::size_t first) {
  std::string text;
  for (std::size_t i = first; i < words.size(); ++i) {
    if (i > first) {
      text += ' ';
    }
    text += words[i];
  }
  return text;
}

MacroCommand TextStep(MacroCommandType type, std::string text) {
  MacroCommand step(type, NO_SWITCH, -1);
  step.Text = std::move(text);
  return step;
}

void AddKnobStep(const Words& words, std::vector<MacroCommand>& steps) {
  if (words.size() < 2) {
    return;
  }
  long knob = ReadNumber(words[0].substr(4));
  if (knob < 1 || knob > KNOB_COUNT) {
    return;
  }
  const std::string_view action = words[1];
  if (letter_case::EqualIgnoringCase(action, macro_words::PRESS)) {
    const PanelControl& push = PanelControlOf(KnobControl(static_cast<int>(knob), ACTION_PRESS));
    steps.emplace_back(MACRO_SWITCH, push.Switch, push.Data);
    return;
  }
  long amount = letter_case::EqualIgnoringCase(action, macro_words::UP)     ? -1
                : letter_case::EqualIgnoringCase(action, macro_words::DOWN) ? 1
                                                                            : ReadNumber(action);
  amount = std::clamp<long>(amount, -macro_words::KNOB_TURN_MAX, macro_words::KNOB_TURN_MAX);
  if (amount != 0) {
    const PanelControl& turn = PanelControlOf(KnobControl(static_cast<int>(knob), ACTION_TURN));
    steps.emplace_back(MACRO_SWITCH, turn.Switch, static_cast<int>(turn.Data + amount));
  }
}

void AddBoxStep(const Words& words, std::vector<MacroCommand>& steps) {
  if (words.size() < 2) {
    return;
  }
  if (letter_case::EqualIgnoringCase(words[1], macro_words::OK)) {
    steps.push_back(TextStep(MACRO_BOX_OK, JoinWords(words, 2)));
  } else if (letter_case::EqualIgnoringCase(words[1], macro_words::OKCANCEL)) {
    steps.push_back(TextStep(MACRO_BOX_OKCANCEL, JoinWords(words, 2)));
  }
}

void AddNoteStep(const Words& words, std::vector<MacroCommand>& steps) {
  if (words.size() < 5) {
    return;
  }
  MacroCommand step(MACRO_NOTE, NO_SWITCH, -1);
  step.Note.Status = letter_case::EqualIgnoringCase(words[1], macro_words::OFF)  ? 0
                     : letter_case::EqualIgnoringCase(words[1], macro_words::ON) ? 1
                                                                                 : -1;
  // Channels are counted from 1 in the file. Wrapping keeps the low bits
  // right even at the very end of the range.
  step.Note.Channel =
      static_cast<int32_t>(static_cast<uint32_t>(ReadNoteNumber(words[2])) - uint32_t{1});
  step.Note.NoteNumber = ReadNoteNumber(words[3]);
  step.Note.Velocity = ReadNoteNumber(words[4]);
  steps.push_back(step);
}

// Adds what one line of words asks for to `steps`, or sets `loopCount`.
void ReadMacroLine(const Words& words, std::vector<MacroCommand>& steps, int32_t& loopCount) {
  const std::string_view first = words[0];
  if (first.size() >= 4 && letter_case::EqualIgnoringCase(first.substr(0, 4), macro_words::KNOB)) {
    AddKnobStep(words, steps);
    return;
  }
  const MacroKeyword* keyword = Keywords().Find(first);
  if (keyword == nullptr) {
    // Comments, free text and header lines all end up here.
    return;
  }
  switch (keyword->Kind) {
  case LINE_LOOP:
    if (words.size() >= 2) {
      loopCount = Clamp(ReadNumber(words[1]), 0, macro_words::LOOP_COUNT_MAX);
    }
    break;
  case LINE_PAUSE:
    steps.emplace_back(MACRO_PAUSE, NO_SWITCH,
                       words.size() >= 2 ? Clamp(ReadNumber(words[1]), 0, macro_words::PAUSE_MAX_MS)
                                         : 0);
    break;
  case LINE_SWITCH:
    steps.emplace_back(MACRO_SWITCH, keyword->Control->Switch, keyword->Control->Data);
    break;
  case LINE_BOX:
    AddBoxStep(words, steps);
    break;
  case LINE_NOTE:
    AddNoteStep(words, steps);
    break;
  case LINE_SENDTEXT:
    if (words.size() >= 2) {
      steps.push_back(TextStep(MACRO_SENDTEXT, JoinWords(words, 1)));
    }
    break;
  }
}

} // namespace

MacroProgram Palomet::Read_MacroProgram(const char* path) {
  std::ifstream file;
  if (!macro_lines::Open_MacroFile(path, file)) {
    Fail(macro_lines::Text_MacroFileNotFound(path));
  }
  return Read_MacroProgram(file);
}

MacroProgram Palomet::Read_MacroProgram(std::istream& file) {
  macro_lines::MacroLineReader lines(file);
  MacroProgram program;
  std::string_view line;
  Words words;
  while (lines.Read_MacroLine(line)) {
    macro_lines::Split_MacroLine(line, COMMAND_SEPARATORS, words);
    if (words.empty()) {
      continue;
    }
    const std::size_t before = program.Steps.size();
    ReadMacroLine(words, program.Steps, program.LoopCount);
    if (program.Steps.size() > before) {
      program.Steps.back().Line = static_cast<int32_t>(
          std::min<std::size_t>(lines.LineNumber(), static_cast<std::size_t>(INT32_MAX)));
    }
  }
  return program;
}

void Palomet::ReadMacro(const char* path) {
  MacroProgram program = Read_MacroProgram(path);
  RunPasses(program);
}

void Palomet::ReadMacro(std::istream& file) {
  MacroProgram program = Read_MacroProgram(file);
  RunPasses(program);
}

void Palomet::RunPasses(MacroProgram& program) {
  for (int32_t pass = 0; pass < program.LoopCount; ++pass) {
    if (ProcessMacro(program.Steps) != 1) {
      break;
    }
  }
}
