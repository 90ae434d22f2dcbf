// The macro recorder: what a session of panel actions becomes, and that the
// macro reader turns it back into the very messages the session sent.
#include "macro_recorder.h"
#include "palomet.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

namespace {

using Clock = MacroRecorder::Clock;
using std::chrono::milliseconds;
using Messages = std::vector<std::vector<unsigned char>>;

// Keeps what it would send; the messages are built by the engine itself.
class KeepingEngine : public Palomet {
public:
  [[noreturn]] void ReportError(const EngineReport& error) override {
    throw std::runtime_error(error.Text);
  }
  void SendMessage(std::vector<unsigned char>& message) override { Sent.push_back(message); }
  Messages Sent;
};

// A session: actions one after the other, each taking `busy` ms, with the
// given idle time before it.
class Session {
public:
  void Press(PanelControlId control, int idle = 0) {
    Step(idle);
    Recorder.Press(control, Start, End);
    Live.Press_PanelControl(control);
  }
  void Turn(PanelControlId knob, int steps, int idle = 0) {
    Step(idle);
    Recorder.Turn(knob, steps, Start, End);
    Live.Turn_PanelControl(knob, steps);
  }
  void Text(std::string text, int idle = 0) {
    Step(idle);
    Recorder.Text(text, Start, End);
    Live.SendText(text);
  }
  MacroRecorder Recorder;
  KeepingEngine Live;

private:
  void Step(int idle) {
    Start = End + milliseconds(idle);
    End = Start + milliseconds(5);
  }
  Clock::time_point Start{};
  Clock::time_point End{};
};

TEST(MacroRecorder, ActionsBecomeTheLinesThatSendTheSameMessages) {
  Session s;
  s.Press(CONTROL_PLAY);
  s.Press(CONTROL_FN2, 40); // too short a gap for a pause line
  s.Turn(CONTROL_KNOB3_TURN, 5, 300);
  s.Press(CONTROL_KNOB1_PUSH);
  s.Press(CONTROL_UTILITY, 12000); // longer than one pause line holds
  s.Press(CONTROL_CMD_ASSIGNABLE);
  s.Text("PIANO C3");
  const MacroRecorder::Macro macro = s.Recorder.Finish();
  EXPECT_EQ(macro.Lines,
            (std::vector<std::string>{"PLAY", "FN2", "PAUSE 300", "KNOB3 5", "KNOB1 PRESS",
                                      "PAUSE 5000", "PAUSE 5000", "PAUSE 2000", "UTILITY",
                                      "CTRLASSIGNABLE", "SENDTEXT PIANO C3"}));
  EXPECT_TRUE(macro.Changed.empty());
}

TEST(MacroRecorder, QuickTurnsOfOneKnobMergeWhileTheirSumFitsOneLine) {
  Session s;
  s.Turn(CONTROL_KNOB2_TURN, 5);
  s.Turn(CONTROL_KNOB2_TURN, 5);
  s.Turn(CONTROL_KNOB2_TURN, -1); // 9
  s.Turn(CONTROL_KNOB4_TURN, 1);  // another knob ends the line
  s.Turn(CONTROL_KNOB2_TURN, 60);
  s.Turn(CONTROL_KNOB2_TURN, 5);      // 65 would not fit
  s.Turn(CONTROL_KNOB2_TURN, 1, 100); // a pause between: a line of its own
  s.Turn(CONTROL_KNOB5_TURN, 1);
  s.Turn(CONTROL_KNOB5_TURN, -1); // cancels out: nothing to send
  EXPECT_EQ(s.Recorder.Finish().Lines,
            (std::vector<std::string>{"KNOB2 9", "KNOB4 1", "KNOB2 60", "KNOB2 5", "PAUSE 100",
                                      "KNOB2 1"}));
}

TEST(MacroRecorder, TextsTheLanguageCannotHoldAreRecordedAsTheNearestOneAndNamed) {
  struct Case {
    const char* Typed;
    const char* Recorded;
  };
  const Case cases[] = {
      {"PIANO C3", "PIANO C3"},
      {" PIANO", "PIANO"},
      {"PIANO  C3", "PIANO C3"},
      {"A\tB", "A B"},
      {"say \"hi\"", "say 'hi'"},
      {"END ", "END"},
      {"   ", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MacroRecorder::Sendable(c.Typed), c.Recorded) << c.Typed;
  }
  Session s;
  s.Press(CONTROL_EDIT);
  s.Text("A  B");
  s.Text("OK");
  s.Text("  ");
  const MacroRecorder::Macro macro = s.Recorder.Finish();
  EXPECT_EQ(macro.Lines, (std::vector<std::string>{"EDIT", "SENDTEXT A B", "SENDTEXT OK"}));
  ASSERT_EQ(macro.Changed.size(), 2u);
  EXPECT_EQ(macro.Changed[0].Line, 6u); // after the four header lines and EDIT
  EXPECT_EQ(macro.Changed[0].Recorded, "A B");
  EXPECT_EQ(macro.Changed[1].Recorded, "");
}

// The proof of a recording: read back by the macro reader, it sends what the
// session sent, in the same order.
TEST(MacroRecorder, TheFileReadsBackIntoTheSessionsMessages) {
  Session s;
  for (const PanelControl& control : PANEL_CONTROLS) {
    if (control.Action == ACTION_PRESS) {
      s.Press(control.Id, 70);
    } else {
      s.Turn(control.Id, control.Knob % 2 ? 5 : -1, 70);
    }
  }
  s.Text("Ab 1-(", 70);
  const std::string file = s.Recorder.File({"Every control", "studio", "all of them", {}});
  EXPECT_EQ(file.rfind("TITLE Every control\nAUTHOR studio\nDESCRIPTION all of them\n"
                       "COMPATIBILITY \n",
                       0),
            0u);
  KeepingEngine replay;
  std::istringstream in(file);
  replay.ReadMacro(in);
  EXPECT_EQ(replay.Sent, s.Live.Sent);
}

// A header text longer than a reader's line is cut to fit, and said to be:
// its tail would otherwise be read as a line of its own (" PLAY", a press
// nobody made). An empty text leaves its word alone on the line.
TEST(MacroRecorder, HeaderLinesFitAReadersLine) {
  Session s;
  s.Press(CONTROL_EDIT, 70);
  const std::string longText = std::string(493, 'x') + " PLAY";
  const MacroRecorder::Header header{longText, "", longText, {SAMPLER_A5000}};
  EXPECT_EQ(MacroRecorder::Shortened(header), (std::vector<std::string>{"title", "description"}));
  EXPECT_TRUE(MacroRecorder::Shortened({"T", "", "D", {}}).empty());
  const std::string file = s.Recorder.File(header);
  std::istringstream lines(file);
  for (std::string line; std::getline(lines, line);) {
    EXPECT_LE(line.size(), MacroRecorder::HEADER_LINE_MAX) << line.substr(0, 20);
  }
  EXPECT_NE(file.find("\nAUTHOR\n"), std::string::npos);
  KeepingEngine replay;
  std::istringstream in(file);
  replay.ReadMacro(in);
  EXPECT_EQ(replay.Sent, s.Live.Sent) << "a header's tail ran as a command";
  EXPECT_EQ(MacroRecorder::FileName(std::string(300, 'a')).size(), MacroRecorder::FILE_NAME_MAX);
}

TEST(MacroRecorder, FileNamesComeFromTheTitle) {
  EXPECT_EQ(MacroRecorder::FileName("Rename program 1"), "Rename program 1");
  EXPECT_EQ(MacroRecorder::FileName("../etc/passwd"), "___etc_passwd");
  EXPECT_EQ(MacroRecorder::FileName("  "), "recorded macro");
  MacroRecorder recorder;
  EXPECT_EQ(recorder.File({"T", "A", "D", {SAMPLER_A4000, SAMPLER_A5000}}),
            "TITLE T\nAUTHOR A\nDESCRIPTION D\nCOMPATIBILITY A4000 A5000\n");
}

} // namespace

namespace {

// A fresh folder under the test's temporary one, removed afterwards.
class MacroFolder : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_FALSE(Top.empty()); }
  palomet_test::TempFolder Folder{"palomet-recorder"};
  const std::string Top = Folder.Path();
};

TEST_F(MacroFolder, SavedAsANewFileInAFolderMadeForIt) {
  const std::string folder = Top + "/share/palomet/macros";
  std::string path;
  ASSERT_FALSE(Save_MacroFile(folder, "My macro", "PLAY\n", path).has_value());
  EXPECT_EQ(path, folder + "/My macro.pmx");
  std::string second;
  ASSERT_FALSE(Save_MacroFile(folder, "My macro", "EDIT\n", second).has_value());
  EXPECT_EQ(second, folder + "/My macro (2).pmx");
  // Each file whole, the first not overwritten, nothing else left behind.
  std::ifstream first(path);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(first), {}), "PLAY\n");
  std::size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    ++files;
    EXPECT_EQ(entry.path().extension(), ".pmx") << entry.path();
  }
  EXPECT_EQ(files, 2u);
}

TEST_F(MacroFolder, AFolderThatCannotBeMadeIsNamedWithTheReason) {
  // A file where a folder of the path should be.
  std::ofstream(Top + "/file") << "";
  std::string path = "unchanged";
  const std::optional<EngineReport> failure =
      Save_MacroFile(Top + "/file/macros", "My macro", "PLAY\n", path);
  ASSERT_TRUE(failure.has_value());
  EXPECT_EQ(failure->Text,
            "Error: the macro could not be saved (" + Top + "/file: Not a directory) !!!");
  EXPECT_EQ(path, "");
  EXPECT_TRUE(Save_MacroFile("", "My macro", "PLAY\n", path).has_value());
}

} // namespace
