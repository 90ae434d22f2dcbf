// The macro command reader: macro file lines into a list of steps and a run
// count, then the run.
#include "palomet.h"

#include "macro_lines.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <fstream>

namespace macro_lines {

bool Read_MacroLine(std::istream& file, std::string& line) {
  line.clear();
  bool readAny = false;
  while (line.size() < LINE_BUFFER_SIZE - 1) {
    int c = file.get();
    if (c == std::char_traits<char>::eof()) {
      break;
    }
    readAny = true;
    if (c == '\r' && file.peek() == '\n') {
      c = file.get();
    }
    line.push_back(static_cast<char>(c));
    if (c == '\n') {
      break;
    }
  }
  // Whatever follows a NUL byte in the buffer is invisible to the C string
  // functions the lines were always split with; keep it that way.
  std::size_t nul = line.find('\0');
  if (nul != std::string::npos) {
    line.resize(nul);
  }
  return readAny;
}

std::vector<std::string> Split_MacroLine(const std::string& line, const char* separators) {
  std::vector<std::string> words;
  std::size_t start = line.find_first_not_of(separators);
  while (start != std::string::npos) {
    std::size_t end = line.find_first_of(separators, start);
    words.push_back(line.substr(start, end - start));
    if (end == std::string::npos) {
      break;
    }
    start = line.find_first_not_of(separators, end);
  }
  return words;
}

bool Equal_MacroWord(const std::string& word, const char* keyword) {
  auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
  std::size_t i = 0;
  for (; keyword[i] != '\0'; ++i) {
    if (i == word.size() || upper(word[i]) != upper(keyword[i])) {
      return false;
    }
  }
  return i == word.size();
}

std::string Text_MacroFileNotFound(const char* path) {
  return std::string("Error: ") + path + "... FILE NOT FOUND !!!\n";
}

} // namespace macro_lines

namespace {

using macro_lines::Equal_MacroWord;

// The double quote separates like a blank: it never groups words.
const char* const COMMAND_SEPARATORS = " \"\t\n\r";

constexpr int32_t LOOP_COUNT_MAX = 5000;
constexpr int32_t PAUSE_MAX_MS = 5000;
constexpr long KNOB_TURN_MAX = 63;
constexpr int KNOB_COUNT = 5;
constexpr SwitchID NO_SWITCH = static_cast<SwitchID>(-1);

// What a line adds, by its first word. Switch lines carry their message here.
enum MacroLineKind {
  LINE_LOOP,
  LINE_PAUSE,
  LINE_SWITCH,
  LINE_BOX,
  LINE_NOTE,
  LINE_SENDTEXT,
};

struct MacroKeyword {
  const char* Word;
  MacroLineKind Kind;
  SwitchID Switch;
  int Data;
};

// Knob lines are not listed: any first word that begins with "KNOB" is one.
const MacroKeyword MACRO_KEYWORDS[] = {
    {"LOOP", LINE_LOOP, NO_SWITCH, 0},
    {"PAUSE", LINE_PAUSE, NO_SWITCH, 0},
    {"PLAY", LINE_SWITCH, SWITCH_PLAY, SWITCH_DATA_PRESS},
    {"EDIT", LINE_SWITCH, SWITCH_EDIT, SWITCH_DATA_PRESS},
    {"REC", LINE_SWITCH, SWITCH_REC, SWITCH_DATA_PRESS},
    {"RECORD", LINE_SWITCH, SWITCH_REC, SWITCH_DATA_PRESS},
    {"DISK", LINE_SWITCH, SWITCH_DISK, SWITCH_DATA_PRESS},
    {"UTIL", LINE_SWITCH, SWITCH_UTILITY, SWITCH_DATA_PRESS},
    {"UTILITY", LINE_SWITCH, SWITCH_UTILITY, SWITCH_DATA_PRESS},
    {"FN1", LINE_SWITCH, SWITCH_FUNCTION1, SWITCH_DATA_PRESS},
    {"FN2", LINE_SWITCH, SWITCH_FUNCTION2, SWITCH_DATA_PRESS},
    {"FN3", LINE_SWITCH, SWITCH_FUNCTION3, SWITCH_DATA_PRESS},
    {"FN4", LINE_SWITCH, SWITCH_FUNCTION4, SWITCH_DATA_PRESS},
    {"FN5", LINE_SWITCH, SWITCH_FUNCTION5, SWITCH_DATA_PRESS},
    {"FN6", LINE_SWITCH, SWITCH_FUNCTION6, SWITCH_DATA_PRESS},
    {"COMMAND", LINE_SWITCH, SWITCH_COMMAND, SWITCH_DATA_COMMAND},
    {"ASSIGN", LINE_SWITCH, SWITCH_ASSIGNABLE, SWITCH_DATA_PRESS},
    {"ASSIGNABLE", LINE_SWITCH, SWITCH_ASSIGNABLE, SWITCH_DATA_PRESS},
    {"AUDITION", LINE_SWITCH, SWITCH_AUDITION, SWITCH_DATA_PRESS},
    {"CTRLASSIGN", LINE_SWITCH, SWITCH_CMD_ASSIGNABLE, SWITCH_DATA_PRESS},
    {"CTRLASSIGNABLE", LINE_SWITCH, SWITCH_CMD_ASSIGNABLE, SWITCH_DATA_PRESS},
    {"CTRLAUDITION", LINE_SWITCH, SWITCH_CMD_AUDITION, SWITCH_DATA_PRESS},
    {"BOX", LINE_BOX, NO_SWITCH, 0},
    {"NOTE", LINE_NOTE, NO_SWITCH, 0},
    {"SENDTEXT", LINE_SENDTEXT, NO_SWITCH, 0},
};

// A decimal integer at the start of the word, as strtol reads it: 12ms is
// 12, a word without a leading number 0.
long ReadNumber(const std::string& word) {
  return std::strtol(word.c_str(), nullptr, 10);
}

int32_t Clamp(long value, int32_t low, int32_t high) {
  return static_cast<int32_t>(std::clamp<long>(value, low, high));
}

// Note numbers are stored as read; only a value beyond 32 bits is cut to
// the nearest end, since the note message keeps just the low bits anyway.
int32_t ReadNoteNumber(const std::string& word) {
  return Clamp(ReadNumber(word), INT32_MIN, INT32_MAX);
}

std::string JoinWords(const std::vector<std::string>& words, std::size_t first) {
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

void AddKnobStep(const std::vector<std::string>& words, std::vector<MacroCommand>& steps) {
  if (words.size() < 2) {
    return;
  }
  long knob = ReadNumber(words[0].substr(4));
  if (knob < 1 || knob > KNOB_COUNT) {
    return;
  }
  const std::string& action = words[1];
  if (Equal_MacroWord(action, "PRESS")) {
    steps.emplace_back(MACRO_SWITCH, static_cast<SwitchID>(SWITCH_KNOB1_PUSH + knob - 1),
                       SWITCH_DATA_PRESS);
    return;
  }
  long amount = Equal_MacroWord(action, "UP")     ? -1
                : Equal_MacroWord(action, "DOWN") ? 1
                                                  : ReadNumber(action);
  amount = std::clamp(amount, -KNOB_TURN_MAX, KNOB_TURN_MAX);
  if (amount != 0) {
    steps.emplace_back(MACRO_SWITCH, static_cast<SwitchID>(SWITCH_KNOB1 + knob - 1),
                       static_cast<int>(SWITCH_DATA_PRESS + amount));
  }
}

void AddBoxStep(const std::vector<std::string>& words, std::vector<MacroCommand>& steps) {
  if (words.size() < 2) {
    return;
  }
  if (Equal_MacroWord(words[1], "OK")) {
    steps.push_back(TextStep(MACRO_BOX_OK, JoinWords(words, 2)));
  } else if (Equal_MacroWord(words[1], "OKCANCEL")) {
    steps.push_back(TextStep(MACRO_BOX_OKCANCEL, JoinWords(words, 2)));
  }
}

void AddNoteStep(const std::vector<std::string>& words, std::vector<MacroCommand>& steps) {
  if (words.size() < 5) {
    return;
  }
  MacroCommand step(MACRO_NOTE, NO_SWITCH, -1);
  step.Note.Status = Equal_MacroWord(words[1], "OFF")  ? 0
                     : Equal_MacroWord(words[1], "ON") ? 1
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
void ReadMacroLine(const std::vector<std::string>& words, std::vector<MacroCommand>& steps,
                   int32_t& loopCount) {
  const std::string& first = words[0];
  if (first.size() >= 4 && Equal_MacroWord(first.substr(0, 4), "KNOB")) {
    AddKnobStep(words, steps);
    return;
  }
  const MacroKeyword* keyword =
      std::find_if(std::begin(MACRO_KEYWORDS), std::end(MACRO_KEYWORDS),
                   [&](const MacroKeyword& k) { return Equal_MacroWord(first, k.Word); });
  if (keyword == std::end(MACRO_KEYWORDS)) {
    // Comments, free text and header lines all end up here.
    return;
  }
  switch (keyword->Kind) {
  case LINE_LOOP:
    if (words.size() >= 2) {
      loopCount = Clamp(ReadNumber(words[1]), 0, LOOP_COUNT_MAX);
    }
    break;
  case LINE_PAUSE:
    steps.emplace_back(MACRO_PAUSE, NO_SWITCH,
                       words.size() >= 2 ? Clamp(ReadNumber(words[1]), 0, PAUSE_MAX_MS) : 0);
    break;
  case LINE_SWITCH:
    steps.emplace_back(MACRO_SWITCH, keyword->Switch, keyword->Data);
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

void Palomet::ReadMacro(const char* path) {
  // Binary, so that the line reader alone decides about carriage returns,
  // the same way on every system.
  std::ifstream file(path, std::ios::in | std::ios::binary);
  if (!file.is_open()) {
    Fail(macro_lines::Text_MacroFileNotFound(path));
  }
  ReadMacro(file);
}

void Palomet::ReadMacro(std::istream& file) {
  std::vector<MacroCommand> steps;
  int32_t loopCount = 1;
  std::string line;
  while (macro_lines::Read_MacroLine(file, line)) {
    std::vector<std::string> words = macro_lines::Split_MacroLine(line, COMMAND_SEPARATORS);
    if (!words.empty()) {
      ReadMacroLine(words, steps, loopCount);
    }
  }
  for (int32_t pass = 0; pass < loopCount; ++pass) {
    if (ProcessMacro(steps) != 1) {
      break;
    }
  }
}
