// The macro command reader: which lines add which steps, how files are cut
// into lines, and how often the list runs.
#include "macro_steps.h"

#include "macro_lines.h"

#include <algorithm>
#include <chrono>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace macro_test {
namespace {

struct LineCase {
  std::string Line;
  std::vector<MacroCommand> Steps;
};

TEST(MacroReader, EachLineAddsItsStep) {
  const LineCase cases[] = {
      // Switch keywords, any letter case; COMMAND alone presses with 0.
      {"PLAY", {Switch(SWITCH_PLAY, 64)}},
      {"play", {Switch(SWITCH_PLAY, 64)}},
      {"Play", {Switch(SWITCH_PLAY, 64)}},
      {"EDIT", {Switch(SWITCH_EDIT, 64)}},
      {"REC", {Switch(SWITCH_REC, 64)}},
      {"Record", {Switch(SWITCH_REC, 64)}},
      {"DISK", {Switch(SWITCH_DISK, 64)}},
      {"UTIL", {Switch(SWITCH_UTILITY, 64)}},
      {"utility", {Switch(SWITCH_UTILITY, 64)}},
      {"FN1", {Switch(SWITCH_FUNCTION1, 64)}},
      {"FN2", {Switch(SWITCH_FUNCTION2, 64)}},
      {"fn3", {Switch(SWITCH_FUNCTION3, 64)}},
      {"FN4", {Switch(SWITCH_FUNCTION4, 64)}},
      {"FN5", {Switch(SWITCH_FUNCTION5, 64)}},
      {"FN6", {Switch(SWITCH_FUNCTION6, 64)}},
      {"FN7", {}},
      {"COMMAND", {Switch(SWITCH_COMMAND, 0)}},
      {"ASSIGN", {Switch(SWITCH_ASSIGNABLE, 64)}},
      {"ASSIGNABLE", {Switch(SWITCH_ASSIGNABLE, 64)}},
      {"AUDITION", {Switch(SWITCH_AUDITION, 64)}},
      {"CTRLASSIGN", {Switch(SWITCH_CMD_ASSIGNABLE, 64)}},
      {"CtrlAssignable", {Switch(SWITCH_CMD_ASSIGNABLE, 64)}},
      {"CTRLAUDITION", {Switch(SWITCH_CMD_AUDITION, 64)}},
      // Separators: blanks, tabs and double quotes alike; extra words ignored.
      {" \t\"PLAY\" at once", {Switch(SWITCH_PLAY, 64)}},
      {"PLAYER", {}},
      {"PL AY", {}},
      // Knobs: the number follows KNOB in the same word.
      {"KNOB1 PRESS", {Switch(SWITCH_KNOB1_PUSH, 64)}},
      {"knob5 press", {Switch(SWITCH_KNOB5_PUSH, 64)}},
      {"KNOB1 UP", {Switch(SWITCH_KNOB1, 63)}},
      {"KNOB5 DOWN", {Switch(SWITCH_KNOB5, 65)}},
      {"Knob3 Down", {Switch(SWITCH_KNOB3, 65)}},
      {"KNOBS4 UP", {}},
      {"KNOB03 UP", {Switch(SWITCH_KNOB3, 63)}},
      {"KNOB2 100", {Switch(SWITCH_KNOB2, 127)}},
      {"KNOB2 -100", {Switch(SWITCH_KNOB2, 1)}},
      {"KNOB2 -5", {Switch(SWITCH_KNOB2, 59)}},
      {"KNOB4 +12steps", {Switch(SWITCH_KNOB4, 76)}},
      {"KNOB2 0", {}},
      {"KNOB2 x", {}},
      {"KNOB2", {}},
      {"KNOB6 PRESS", {}},
      {"KNOB0 UP", {}},
      {"KNOB-1 UP", {}},
      {"KNOB 1 UP", {}},
      {"KNOBX DOWN", {}},
      // Pauses are clamped to 0 ... 5000 ms and added in every case.
      {"PAUSE", {Pause(0)}},
      {"PAUSE 300", {Pause(300)}},
      {"PAUSE 12ms", {Pause(12)}},
      {"PAUSE 7000", {Pause(5000)}},
      {"PAUSE -1", {Pause(0)}},
      {"PAUSE soon", {Pause(0)}},
      // Messages and questions: words joined by one blank.
      {"BOX OK Hello   world", {BoxOk("Hello world")}},
      {"BOX OK", {BoxOk("")}},
      {"box okcancel \"Go on?\"", {BoxOkCancel("Go on?")}},
      {"BOX YES Hello", {}},
      {"BOX", {}},
      // Notes: channel counted from 1 in the file, numbers stored as read.
      {"NOTE ON 1 60 100", {Note(1, 0, 60, 100)}},
      {"note off 16 60 0 later", {Note(0, 15, 60, 0)}},
      {"NOTE ON 0 200 300", {Note(1, -1, 200, 300)}},
      {"NOTE HOLD 1 60 100", {Note(-1, 0, 60, 100)}},
      {"NOTE ON 1 60", {}},
      // Texts: quotes and runs of separators never reach the text.
      {"SENDTEXT \"A  B\"", {Text("A B")}},
      {"SENDTEXT\tMY\t\"SONG\" ", {Text("MY SONG")}},
      {"SENDTEXT", {}},
      // Lines that add nothing: header lines, comments, LOOP.
      {"TITLE PLAY", {}},
      {"COMPATIBILITY A5000", {}},
      {"; PLAY", {}},
      {"LOOP 1", {}},
  };
  // One engine for every case: a read leaves nothing behind for the next.
  RecordingPalomet engine;
  for (const LineCase& c : cases) {
    EXPECT_EQ(engine.Run(c.Line + "\n"), c.Steps) << "line: " << c.Line;
  }
}

TEST(MacroReader, ExampleFileReadsIntoThirteenStepsAndRunsTwice) {
  const std::string file = "TITLE Edit and audition\n"
                           "AUTHOR studio\n"
                           "COMPATIBILITY A4000 A5000\n"
                           "DESCRIPTION Opens the edit page and auditions the sample\n"
                           "LOOP 2\n"
                           "; a line whose first word is no keyword is passed over\n"
                           "EDIT\n"
                           "PAUSE 300\n"
                           "FN1\n"
                           "KNOB1 DOWN\n"
                           "KNOB2 -5\n"
                           "KNOB3 PRESS\n"
                           "BOX OK Check the display\n"
                           "BOX OKCANCEL Audition now?\n"
                           "AUDITION\n"
                           "NOTE ON 1 60 100\n"
                           "PAUSE 500\n"
                           "NOTE OFF 1 60 0\n"
                           "SENDTEXT PIANO C3\n";
  const std::vector<MacroCommand> pass = {
      Switch(SWITCH_EDIT, 64),
      Pause(300),
      Switch(SWITCH_FUNCTION1, 64),
      Switch(SWITCH_KNOB1, 65),
      Switch(SWITCH_KNOB2, 59),
      Switch(SWITCH_KNOB3_PUSH, 64),
      BoxOk("Check the display"),
      BoxOkCancel("Audition now?"),
      Switch(SWITCH_AUDITION, 64),
      Note(1, 0, 60, 100),
      Pause(500),
      Note(0, 0, 60, 0),
      Text("PIANO C3"),
  };
  std::vector<MacroCommand> twice = pass;
  twice.insert(twice.end(), pass.begin(), pass.end());
  RecordingPalomet engine;
  EXPECT_EQ(engine.Run(file), twice);
}

// A stream of `size` bytes of comment lines, made as they are read; it
// remembers how far it has been read.
class CommentStream : public std::streambuf {
public:
  explicit CommentStream(std::size_t size) : Left(size) {
    for (std::size_t i = 0; i < sizeof Block; ++i) {
      Block[i] = i % 16 == 15 ? '\n' : ';';
    }
  }
  std::size_t Given = 0;

protected:
  int_type underflow() override {
    if (Left == 0) {
      return traits_type::eof();
    }
    const std::size_t n = std::min(Left, sizeof Block);
    Left -= n;
    Given += n;
    setg(Block, Block, Block + n);
    return traits_type::to_int_type(Block[0]);
  }

private:
  std::size_t Left;
  char Block[4096];
};

// The reader takes a file in blocks as it goes: a file longer than memory
// (a device that never ends) is read in the same few kilobytes.
TEST(MacroReader, ReadsAFileAsItGoesNotWholeFirst) {
  CommentStream source(std::size_t{64} << 20);
  std::istream file(&source);
  macro_lines::MacroLineReader lines(file);
  std::string_view line;
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(lines.Read_MacroLine(line));
    EXPECT_EQ(line, std::string(15, ';'));
    EXPECT_EQ(lines.LineNumber(), static_cast<std::size_t>(i + 1));
  }
  EXPECT_LE(source.Given, std::size_t{256} << 10) << "read far ahead of the lines given";
}

// Each step knows the line that made it, for a run that stops to say where.
TEST(MacroReader, StepsKeepTheirLineNumbers) {
  const std::string longLine = std::string(499, 'x') + " PLAY";
  std::istringstream file("; one\nPLAY\r\n\nLOOP 3\n" + longLine + "\nPAUSE 5\n");
  const MacroProgram program = Palomet::Read_MacroProgram(file);
  ASSERT_EQ(program.Steps.size(), 3u);
  EXPECT_EQ(program.LoopCount, 3);
  EXPECT_EQ(program.Steps[0].Line, 2);
  EXPECT_EQ(program.Steps[1].Line, 5) << "the piece of a long line that a reader splits off";
  EXPECT_EQ(program.Steps[2].Line, 6);
}

TEST(MacroReader, FilesAreCutIntoLinesAsFgetsDoes) {
  const std::string longLine = "BOX OK " + std::string(492, 'x') + "PLAY " + std::string(96, 'y');
  ASSERT_EQ(longLine.size(), 600u);
  const LineCase cases[] = {
      {"", {}},
      {"\n\n \t \n\r\n", {}},
      {"PLAY\nEDIT", {Switch(SWITCH_PLAY, 64), Switch(SWITCH_EDIT, 64)}},
      // A NUL byte ends what the line says, as in any C string.
      {std::string("PLAY") + '\0' + "EDIT\nFN1",
       {Switch(SWITCH_PLAY, 64), Switch(SWITCH_FUNCTION1, 64)}},
      {"PLAY\r\nSENDTEXT AB\r\nBOX OK Hi\r\n", {Switch(SWITCH_PLAY, 64), Text("AB"), BoxOk("Hi")}},
      // 499 characters, then the other 101 as a line of their own.
      {longLine + "\n", {BoxOk(std::string(492, 'x')), Switch(SWITCH_PLAY, 64)}},
  };
  RecordingPalomet engine;
  for (const LineCase& c : cases) {
    EXPECT_EQ(engine.Run(c.Line), c.Steps) << "file: " << testing::PrintToString(c.Line);
  }
}

TEST(MacroReader, LoopSetsThePassesOfTheWholeList) {
  const struct {
    const char* File;
    std::size_t Passes;
  } cases[] = {
      {"PLAY\n", 1},         {"LOOP\nPLAY\n", 1},
      {"PLAY\nLOOP 4\n", 4}, {"LOOP 3\nPLAY\nLOOP 2\n", 2},
      {"LOOP 0\nPLAY\n", 0}, {"LOOP -3\nPLAY\n", 0},
      {"LOOP x\nPLAY\n", 0}, {"LOOP 99999\nPLAY\n", 5000},
  };
  RecordingPalomet engine;
  for (const auto& c : cases) {
    EXPECT_EQ(engine.Run(c.File).size(), c.Passes) << "file: " << c.File;
  }
}

TEST(MacroReader, AnAnswerOtherThanOneEndsTheWholeRun) {
  const std::string file = "LOOP 3\nPLAY\nBOX OKCANCEL Again?\nEDIT\n";
  const MacroCommand play = Switch(SWITCH_PLAY, 64);
  const MacroCommand again = BoxOkCancel("Again?");
  const MacroCommand edit = Switch(SWITCH_EDIT, 64);
  RecordingPalomet engine;
  for (int refusal : {0, 2, -1}) {
    // The question of the second pass is the fifth step to run.
    engine.Answer = [&](const MacroCommand&, std::size_t ran) { return ran == 5 ? refusal : 1; };
    EXPECT_EQ(engine.Run(file), (std::vector<MacroCommand>{play, again, edit, play, again}))
        << "answer " << refusal;
  }
  // Yes to a question that opens the list runs everything after it.
  engine.Answer = nullptr;
  EXPECT_EQ(engine.Run("BOX OKCANCEL Start?\nPLAY\n").size(), 2u);
}

TEST(MacroRun, OnePassAnswersWhetherItRanToTheEnd) {
  RecordingPalomet engine;
  std::vector<MacroCommand> none;
  EXPECT_EQ(engine.ProcessMacro(none), 1);
  EXPECT_TRUE(engine.Steps.empty());

  std::vector<MacroCommand> steps = {Switch(SWITCH_PLAY, 64), BoxOkCancel("?"),
                                     Switch(SWITCH_EDIT, 64)};
  engine.Answer = [](const MacroCommand& step, std::size_t) {
    return step.Type == MACRO_BOX_OKCANCEL ? 0 : 1;
  };
  EXPECT_EQ(engine.ProcessMacro(steps), 0);
  EXPECT_EQ(engine.Steps.size(), 2u);
}

TEST(MacroRun, TheEngineSkipsUnknownKindsAndWaitsOutPauses) {
  // No output port here: a step that tried to send would end the program.
  Palomet engine;
  std::vector<MacroCommand> steps = {
      MacroCommand(static_cast<MacroCommandType>(6), SWITCH_PLAY, 64),
      MacroCommand(static_cast<MacroCommandType>(7), NO_SWITCH, 0), Pause(0), Pause(200)};
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(engine.ProcessMacro(steps), 1);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(200));
}

} // namespace
} // namespace macro_test
