// Recording a macro from the window: a session of clicks, hotkeys, knob turns
// with Ctrl and a text, saved through the dialog, plays back (palomet-cli
// --dry-run run) as exactly the messages the capture port received; texts
// that had to change are told; Cancel asks; names are never overwritten.
#include "gui_fixture.h"

#include "macro_recording.h"
#include "program_files.h"
#include "run_command.h"

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include <wx/filename.h>
#include <wx/uiaction.h>

namespace palomet_gui_test {
namespace {

namespace fs = std::filesystem;

std::string ReadFile(const std::string& path) {
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

class RecorderTest : public WindowTest {
protected:
  void SetUp() override {
    WindowTest::SetUp();
    Folder = Locate_ProgramFiles().UserMacroDir;
    ASSERT_FALSE(Folder.empty());
    FolderExisted = fs::exists(Folder);
    if (FolderExisted) {
      for (const auto& entry : fs::directory_iterator(Folder)) {
        Before.insert(entry.path().string());
      }
    }
    // The questions before typing are not what is tested here.
    Window->TextEditWarnItem->Check(false);
  }

  void TearDown() override {
    // The test's files go; the folder too if the test made it.
    std::error_code error;
    if (!FolderExisted) {
      fs::remove_all(Folder, error);
    } else {
      for (const std::string& path : Written()) {
        fs::remove(path, error);
      }
    }
    WindowTest::TearDown();
  }

  // The files the test has written into the macro folder, sorted.
  std::vector<std::string> Written() const {
    std::vector<std::string> files;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(Folder, error)) {
      if (Before.count(entry.path().string()) == 0) {
        files.push_back(entry.path().string());
      }
    }
    std::sort(files.begin(), files.end());
    return files;
  }

  void RecordItem() { Menu(Window->RecordMacroItem->GetId()); }

  // Ends the recording: the dialog gets `title`, author "tester" and the
  // models as they are, and is confirmed.
  static ExpectDialogDoing<MacroSaveDialog> Answer(const wxString& title) {
    return ExpectDialogDoing<MacroSaveDialog>([title](MacroSaveDialog* dialog) {
      dialog->TitleCtrl->SetValue(title);
      dialog->AuthorCtrl->SetValue("tester");
      dialog->DescriptionCtrl->SetValue("made by the recorder test");
    });
  }

  std::string Folder;
  bool FolderExisted = false;
  std::set<std::string> Before;
};

// The messages `palomet-cli --dry-run run` prints for a macro file, in
// order; its header and its "pause N ms" lines are left out.
std::vector<Bytes> Replayed(const std::string& path, std::vector<int>& pauses) {
  const palomet_test::CommandResult r =
      palomet_test::RunCommand({PALOMET_CLI, "--dry-run", "run", path});
  EXPECT_EQ(r.ExitCode, 0) << r.Err;
  std::vector<Bytes> messages;
  std::istringstream lines(r.Out);
  const std::regex message(R"(^[a-z0-9+ -]+: ((?:[0-9A-F]{2} )+)$)");
  const std::regex pause(R"(^pause ([0-9]+) ms$)");
  for (std::string line; std::getline(lines, line);) {
    std::smatch m;
    if (std::regex_match(line, m, pause)) {
      pauses.push_back(std::stoi(m[1]));
    } else if (std::regex_match(line, m, message)) {
      Bytes bytes;
      std::istringstream hex(m[1].str());
      for (unsigned value; hex >> std::hex >> value;) {
        bytes.push_back(static_cast<unsigned char>(value));
      }
      messages.push_back(bytes);
    }
  }
  return messages;
}

TEST_F(RecorderTest, ASessionPlaysBackAsTheMessagesItSent) {
  EXPECT_EQ(Window->RecordMacroItem->GetItemLabelText(), wxString::FromUTF8("Record macro…"));
  RecordItem();
  EXPECT_EQ(Window->GetTitle(), "Palomet :: Recording macro");
  EXPECT_EQ(Window->RecordMacroItem->GetItemLabelText(), wxString::FromUTF8("Stop recording…"));
  EXPECT_EQ(Window->GetStatusBar()->GetStatusText(), "Recording a macro: 0 actions");

  Window->Raise();
  Pump(10);
  wxUIActionSimulator simulator;
  const auto mouseClick = [&](int id) {
    const wxRect r = Control(id)->GetScreenRect();
    simulator.MouseMove(r.x + r.width / 2, r.y + r.height / 2);
    Pump(5);
    simulator.MouseClick();
    Pump(10);
    WaitForRun();
  };
  const auto idle = [](int ms) {
    for (int waited = 0; waited < ms; waited += 10) {
      Pump(1);
      wxMilliSleep(10);
    }
  };

  mouseClick(Frame::ID_PLAY);
  idle(300);              // a pause line
  simulator.Char(WXK_F2); // Fn2 by its hotkey
  Pump(10);
  simulator.Char('e', wxMOD_CONTROL); // knob 3 up, five steps
  Pump(10);
  idle(120);
  simulator.Char('d', wxMOD_CONTROL); // knob 3 down, five steps
  Pump(10);
  mouseClick(Frame::ID_KNOB2); // a knob push
  Turn(Frame::ID_KNOB1_SPIN, wxEVT_SCROLL_LINEDOWN);
  Window->TextCtrl->ChangeValue("PIANO C3");
  idle(200);
  mouseClick(Frame::ID_SEND);
  simulator.Char('5'); // Utility
  Pump(10);

  const std::vector<palomet_test::Received> arrived =
      Capture->WaitFor(1000, std::chrono::seconds(1));
  std::vector<Bytes> sent;
  for (const palomet_test::Received& r : arrived) {
    sent.push_back(r.Message);
  }
  ASSERT_GT(sent.size(), 7u);
  EXPECT_EQ(sent[0], Switch(SWITCH_PLAY, 0x40));
  EXPECT_EQ(sent[2], Switch(SWITCH_KNOB3, 0x40 - 5));
  EXPECT_EQ(sent[3], Switch(SWITCH_KNOB3, 0x40 + 5));
  EXPECT_EQ(sent.back(), Switch(SWITCH_UTILITY, 0x40));
  EXPECT_EQ(Window->GetStatusBar()->GetStatusText(), "Recording a macro: 8 actions");

  wxTEST_DIALOG(RecordItem(), Answer("Round trip"));
  EXPECT_EQ(Window->GetTitle(), "Palomet");
  EXPECT_EQ(Window->RecordMacroItem->GetItemLabelText(), wxString::FromUTF8("Record macro…"));

  const std::vector<std::string> written = Written();
  ASSERT_EQ(written.size(), 1u);
  EXPECT_EQ(fs::path(written[0]).filename(), "Round trip.pmx");
  // The commands in order; the time between them is in PAUSE lines, as
  // long as it took the test to make the next action.
  std::vector<std::string> commands;
  std::vector<std::pair<std::string, long>> pauseBefore; // command, pause
  long pause = 0;
  std::istringstream file(ReadFile(written[0]));
  for (std::string line; std::getline(file, line);) {
    if (line.rfind("PAUSE ", 0) == 0) {
      pause += std::stol(line.substr(6));
      continue;
    }
    commands.push_back(line);
    pauseBefore.push_back({line, pause});
    pause = 0;
  }
  const std::vector<std::string> expected = {"TITLE Round trip",
                                             "AUTHOR tester",
                                             "DESCRIPTION made by the recorder test",
                                             "COMPATIBILITY A5000",
                                             "PLAY",
                                             "FN2",
                                             "KNOB3 -5",
                                             "KNOB3 5",
                                             "KNOB2 PRESS",
                                             "KNOB1 1",
                                             "SENDTEXT PIANO C3",
                                             "UTILITY"};
  EXPECT_EQ(commands, expected);
  ASSERT_EQ(pauseBefore.size(), expected.size());
  EXPECT_GE(pauseBefore[5].second, 300);  // before FN2
  EXPECT_GE(pauseBefore[7].second, 120);  // before the second turn of knob 3
  EXPECT_GE(pauseBefore[10].second, 200); // before the text

  // The list shows the new macro, selected, and Run checks its models.
  const int selected = Window->MacroChoice->GetSelection();
  ASSERT_GT(selected, 0);
  EXPECT_EQ(Window->MacroChoice->GetString(selected), "Round trip.pmx");
  EXPECT_TRUE(wxFileName(Window->MacroFiles[selected - 1]).SameAs(wxFileName(written[0])));
  EXPECT_EQ(Window->Engine.CompatibilityList, Palomet::MacroCompatibilityList{SAMPLER_A5000});

  std::vector<int> pauses;
  const std::vector<Bytes> replayed = Replayed(written[0], pauses);
  ASSERT_EQ(replayed.size(), sent.size());
  for (std::size_t i = 0; i < sent.size(); ++i) {
    EXPECT_EQ(palomet_test::Hex(replayed[i]), palomet_test::Hex(sent[i])) << "message " << i;
  }
  long replayedPause = 0;
  for (int ms : pauses) {
    replayedPause += ms;
  }
  long recordedPause = 0;
  for (const auto& [command, ms] : pauseBefore) {
    recordedPause += ms;
  }
  EXPECT_EQ(replayedPause, recordedPause);
}

TEST_F(RecorderTest, ATextThatHadToChangeIsTold) {
  RecordItem();
  Click(Frame::ID_EDIT);
  Window->TextCtrl->ChangeValue("A  \"B\"");
  Click(Frame::ID_SEND);
  ASSERT_GT(Sent(0).size(), 0u);
  wxString told;
  wxTEST_DIALOG(RecordItem(), Answer("Changed"),
                ExpectDialogDoing<wxMessageDialog>([&](wxMessageDialog* box) {
                  EXPECT_EQ(box->GetCaption(), "Palomet :: Macro");
                  told = box->GetMessage();
                }));
  const std::vector<std::string> written = Written();
  ASSERT_EQ(written.size(), 1u);
  EXPECT_NE(ReadFile(written[0]).find("\nEDIT\nSENDTEXT A 'B'\n"), std::string::npos)
      << ReadFile(written[0]);
  EXPECT_TRUE(told.Contains(written[0])) << told;
  EXPECT_TRUE(told.Contains("Line 6: typed \"A  \"B\"\", recorded \"A 'B'\".")) << told;
}

// "Macro saved to ..." is news, not a state: it gives way to the next text at
// once, and by itself after a few seconds (six), to what lasts.
TEST_F(RecorderTest, TheSavedMessageGivesWayToTheNextTextOrAfterAWhile) {
  const auto status = [this] { return Window->GetStatusBar()->GetStatusText(); };
  for (const bool next : {true, false}) {
    SCOPED_TRACE(next ? "the next text" : "a while");
    RecordItem();
    Click(Frame::ID_PLAY);
    wxTEST_DIALOG(RecordItem(), Answer(next ? "Gives way to the next" : "Gives way in time"));
    ASSERT_TRUE(status().StartsWith("Macro saved to ")) << status();
    if (next) {
      RecordItem();
      EXPECT_EQ(status(), "Recording a macro: 0 actions");
      wxTEST_DIALOG(RecordItem(), ExpectBox(wxID_OK, "Palomet :: Macro",
                                            "Nothing was recorded: no panel control was used."));
    } else {
      EXPECT_TRUE(PumpUntil([&] { return status().empty(); }, 10)) << status();
    }
  }
}

TEST_F(RecorderTest, CancelAsksErrorsRecordNothingAndNamesAreNeverReused) {
  // An action that ended in an engine error is not recorded.
  RecordItem();
  Window->Engine.DeviceID = 16;
  wxTEST_DIALOG(Click(Frame::ID_PLAY), ExpectBox(wxID_OK, "Palomet :: Error"));
  EXPECT_EQ(Window->GetStatusBar()->GetStatusText(), "Recording a macro: 0 actions");
  Window->Engine.DeviceID = 0;
  wxTEST_DIALOG(RecordItem(), ExpectBox(wxID_OK, "Palomet :: Macro",
                                        "Nothing was recorded: no panel control was used."));
  EXPECT_EQ(Window->GetTitle(), "Palomet");

  // Cancel, No: back to the dialog; Cancel, Yes: thrown away.
  RecordItem();
  Click(Frame::ID_DISK);
  const wxString question = "Throw the recorded macro away?";
  wxTEST_DIALOG(RecordItem(),
                ExpectDialogDoing<MacroSaveDialog>([](MacroSaveDialog*) {}, wxID_CANCEL),
                ExpectBox(wxID_NO, "Palomet :: Macro", question),
                ExpectDialogDoing<MacroSaveDialog>([](MacroSaveDialog*) {}, wxID_CANCEL),
                ExpectBox(wxID_YES, "Palomet :: Macro", question));
  EXPECT_TRUE(Written().empty());
  EXPECT_EQ(Window->GetTitle(), "Palomet");

  // The same title twice: the second file gets a number.
  for (int i = 0; i < 3; ++i) {
    RecordItem();
    Click(Frame::ID_REC);
    wxTEST_DIALOG(RecordItem(), Answer("Twice / again"));
  }
  const std::vector<std::string> written = Written();
  ASSERT_EQ(written.size(), 3u);
  EXPECT_EQ(fs::path(written[0]).filename(), "Twice _ again (2).pmx");
  EXPECT_EQ(fs::path(written[1]).filename(), "Twice _ again (3).pmx");
  EXPECT_EQ(fs::path(written[2]).filename(), "Twice _ again.pmx");
  for (const std::string& path : written) {
    EXPECT_EQ(ReadFile(path), "TITLE Twice / again\nAUTHOR tester\nDESCRIPTION made by the "
                              "recorder test\nCOMPATIBILITY A5000\nREC\n");
  }
}

// Closing the window does not lose a recording: the user is asked (and may
// stay), and a signal that ends the program keeps it unasked.
TEST_F(RecorderTest, ClosingTheWindowDoesNotLoseTheRecording) {
  RecordItem();
  Click(Frame::ID_PLAY);
  // The close box, and File > Exit, which closes by force.
  wxTEST_DIALOG(Window->Close(), ExpectBox(wxID_CANCEL, "Palomet :: Macro"));
  wxTEST_DIALOG(Menu(Frame::ID_MENU_EXIT), ExpectBox(wxID_CANCEL, "Palomet :: Macro"));
  Pump();
  ASSERT_NE(Window, nullptr);
  EXPECT_FALSE(Window->IsBeingDeleted()) << "the window closed although the user stayed";
  EXPECT_EQ(Window->GetTitle(), "Palomet :: Recording macro");

  wxWeakRef<wxFrame> alive(Window);
  Window->Closer.CloseWhenFree(true);
  Pump(20);
  EXPECT_FALSE(alive) << "the window did not close on the signal";
  if (!alive) {
    Window = nullptr;
  }
  const std::vector<std::string> written = Written();
  ASSERT_EQ(written.size(), 1u);
  EXPECT_EQ(fs::path(written[0]).filename(), "Recorded macro.pmx");
  std::ifstream file(written[0]);
  const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("\nPLAY\n"), std::string::npos) << text;
}

} // namespace
} // namespace palomet_gui_test
