// The Macros group: the folder listing, the header box, the file dialog, the
// compatibility questions and a run whose messages reach a real port.
#include "settings_fixture.h"

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>
#include <wx/filename.h>
#include <wx/uiaction.h>
#include <wx/weakref.h>

#include "x11_window.h"

using namespace palomet_settings_test;
using palomet_gui_test::ExpectBox;
using palomet_gui_test::PumpUntil;
using palomet_test::Hex;
using palomet_test::MidiCapture;
using palomet_test::SwitchMessage;

namespace {

const char* const NO_LIST_QUESTION = "Warning: no compatibility list was defined for this "
                                     "macro.\nAre you sure you want to continue?";
const char* const OTHER_MODEL_QUESTION =
    "Warning: your sampler model does not appear in this macro's compatibility list.\nAre you "
    "sure you want to continue?";

const Bytes PLAY = SwitchMessage(0, 9, 0x40);
const Bytes EDIT = SwitchMessage(0, 10, 0x40);

class MacroPanelTest : public SettingsWindowTest {
protected:
  // Opens the window with no pause between messages.
  Frame& OpenQuickWindow() {
    Frame& frame = OpenWindow();
    frame.Engine.PauseTime = 0;
    return frame;
  }

  // Chooses a listed macro and closes its header box.
  void ChooseListed(const std::string& name) {
    const int item = ItemOf(name);
    ASSERT_GT(item, 0) << name;
    wxTEST_DIALOG(Choose(Window->MacroChoice, item), ExpectBox(wxID_OK, "Palomet :: Macro"));
  }
};

std::vector<std::string> Messages(MidiCapture& capture, std::size_t count) {
  std::vector<std::string> hex;
  for (const Bytes& message : capture.WaitForBytes(count)) {
    hex.push_back(Hex(message));
  }
  return hex;
}

} // namespace

TEST_F(MacroPanelTest, TheChoiceListsTheMacrosFolder) {
  Frame& bare = OpenWindow();
  ASSERT_EQ(bare.MacroChoice->GetCount(), 1u) << "no macros folder";
  EXPECT_EQ(bare.MacroChoice->GetString(0), "<Browse...>");
  EXPECT_EQ(bare.MacroChoice->GetSelection(), wxNOT_FOUND);
  EXPECT_TRUE(bare.MacroFiles.empty());
  CloseWindow();

  WriteMacro("a.orv", "PLAY\n");
  WriteMacro("b.pmx", "PLAY\n");
  WriteMacro(".hidden.pmx", "PLAY\n");
  WriteMacro("notes.txt", "PLAY\n");
  ASSERT_EQ(::mkdir(ProgramPath("macros/folder.pmx").c_str(), 0755), 0);

  Frame& frame = OpenWindow();
  wxChoice& choice = *frame.MacroChoice;
  ASSERT_EQ(choice.GetCount(), 5u);
  EXPECT_EQ(choice.GetString(0), "<Browse...>");
  // Every *.pmx entry, hidden ones and folders too, comes before the *.orv;
  // within a pattern the folder listing decides the order.
  std::set<wxString> pmx{choice.GetString(1), choice.GetString(2), choice.GetString(3)};
  EXPECT_EQ(pmx, (std::set<wxString>{"b.pmx", ".hidden.pmx", "folder.pmx"}));
  EXPECT_EQ(choice.GetString(4), "a.orv");
  EXPECT_EQ(choice.GetSelection(), wxNOT_FOUND);
  ASSERT_EQ(frame.MacroFiles.size(), 4u);
  for (unsigned i = 0; i < 4; ++i) {
    EXPECT_EQ(frame.MacroFiles[i],
              wxString::FromUTF8(ProgramPath("macros/")) + choice.GetString(i + 1));
  }
}

TEST_F(MacroPanelTest, RunBeforeAnySelectionDoesNothing) {
  MidiCapture capture("macro-idle");
  WriteMacro("m.pmx", "COMPATIBILITY A5000\nPLAY\n");
  Frame& frame = OpenQuickWindow();
  // Any box would fail the test; a run would open the output port.
  PressRun();
  palomet_gui_test::Pump();
  EXPECT_FALSE(frame.Engine.OutputPortOpen);
  EXPECT_EQ(frame.MacroChoice->GetSelection(), wxNOT_FOUND);
}

TEST_F(MacroPanelTest, TheCompatibilityListDecidesWhetherRunAsks) {
  MidiCapture capture("macro-compat");
  struct Case {
    const char* Name;
    const char* Header;
    int Answer;           // 0: no question expected
    const char* Question; // the text of the expected question
    bool NoIsTheDefault;
    bool Runs;
  };
  const Case cases[] = {
      {"no list, Yes", "", wxID_YES, NO_LIST_QUESTION, false, true},
      {"no list, No", "", wxID_NO, NO_LIST_QUESTION, false, false},
      {"a lower-case model is no list", "COMPATIBILITY a5000\n", wxID_NO, NO_LIST_QUESTION, false,
       false},
      {"the list names the model", "COMPATIBILITY A4000 A5000\n", 0, nullptr, false, true},
      {"only other models, No", "COMPATIBILITY A3000 A4000\n", wxID_NO, OTHER_MODEL_QUESTION, true,
       false},
      {"only other models, Yes", "COMPATIBILITY A3000\n", wxID_YES, OTHER_MODEL_QUESTION, true,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    WriteMacro("m.pmx", std::string(c.Header) + "PLAY\n");
    Frame& frame = OpenQuickWindow();
    capture.Clear();

    SeenBox header;
    wxTEST_DIALOG(Choose(Window->MacroChoice, ItemOf("m.pmx")), RecordBox(wxID_OK, header));
    EXPECT_EQ(header.Caption, "Palomet :: Macro");
    EXPECT_TRUE(header.Style & wxICON_INFORMATION);
    EXPECT_TRUE(header.Message.StartsWith("\nTitle: <unknown>\nAuthor: <unknown>\nCompatibility: "))
        << header.Message;

    if (c.Answer != 0) {
      SeenBox question;
      wxTEST_DIALOG(PressRun(), RecordBox(c.Answer, question));
      EXPECT_EQ(question.Message, c.Question);
      EXPECT_EQ(question.Caption, "Palomet :: Macro");
      EXPECT_TRUE(question.Style & wxYES_NO);
      EXPECT_TRUE(question.Style & wxICON_EXCLAMATION);
      EXPECT_EQ((question.Style & wxNO_DEFAULT) != 0, c.NoIsTheDefault);
    } else {
      PressRun();
    }
    if (c.Runs) {
      EXPECT_EQ(Messages(capture, 1), std::vector<std::string>{Hex(PLAY)});
    } else {
      EXPECT_FALSE(frame.Engine.OutputPortOpen) << "the macro ran";
    }
    CloseWindow();
  }
}

// The Run button is clicked with the mouse, as a person does.
TEST_F(MacroPanelTest, AClickedRunSendsTheMacroAndCancelEndsIt) {
  MidiCapture capture("macro-click");
  WriteMacro("q.pmx", "COMPATIBILITY A5000\nPLAY\nBOX OKCANCEL Go on?\nEDIT\n");
  Frame& frame = OpenQuickWindow();
  ChooseListed("q.pmx");
  wxButton* run = RunButton();
  ASSERT_NE(run, nullptr);
  const wxRect area = run->GetScreenRect();

  SeenBox step;
  wxTEST_DIALOG(
      {
        wxUIActionSimulator mouse;
        mouse.MouseMove(area.GetLeft() + area.GetWidth() / 2, area.GetTop() + area.GetHeight() / 2);
        palomet_gui_test::Pump(2);
        mouse.MouseClick();
        PumpUntil([&] { return capture.Snapshot().size() >= 2; });
      },
      RecordBox(wxID_OK, step));
  EXPECT_EQ(step.Message, "Go on?");
  EXPECT_EQ(step.Caption, "Palomet :: Macro");
  EXPECT_EQ(Messages(capture, 2), (std::vector<std::string>{Hex(PLAY), Hex(EDIT)}));

  capture.Clear();
  wxTEST_DIALOG(PressRun(), ExpectBox(wxID_CANCEL, "Palomet :: Macro", "Go on?"));
  // A port delivers in order: the marker sent after the run shows that no
  // step after the question went out.
  frame.CallEngine([&] { frame.Engine.OnDiskPush(); });
  EXPECT_EQ(Messages(capture, 2),
            (std::vector<std::string>{Hex(PLAY), Hex(SwitchMessage(0, 12, 0x40))}));
}

TEST_F(MacroPanelTest, AMacroFileThatIsGoneIsReportedAndTheProgramGoesOn) {
  MidiCapture capture("macro-gone");
  const std::string kept = WriteMacro("kept.pmx", "COMPATIBILITY A5000\nPLAY\n");
  const std::string gone = WriteMacro("gone.pmx", "COMPATIBILITY A5000\nEDIT\n");
  OpenQuickWindow();

  // Gone before it is chosen: the header cannot be read.
  ::unlink(gone.c_str());
  SeenBox error;
  wxTEST_DIALOG(Choose(Window->MacroChoice, ItemOf("gone.pmx")), RecordBox(wxID_OK, error));
  EXPECT_EQ(error.Caption, "Palomet :: Error");
  EXPECT_NE(error.Message.Find("gone.pmx... FILE NOT FOUND !!!"), wxNOT_FOUND) << error.Message;

  // Gone between choosing and running.
  ChooseListed("kept.pmx");
  ::unlink(kept.c_str());
  error = SeenBox();
  wxTEST_DIALOG(PressRun(), RecordBox(wxID_OK, error));
  EXPECT_EQ(error.Caption, "Palomet :: Error");
  EXPECT_TRUE(error.Style & wxICON_ERROR);
  EXPECT_NE(error.Message.Find("kept.pmx... FILE NOT FOUND !!!"), wxNOT_FOUND) << error.Message;

  // Back in place, the same item runs.
  WriteMacro("kept.pmx", "COMPATIBILITY A5000\nPLAY\n");
  PressRun();
  EXPECT_EQ(Messages(capture, 1), std::vector<std::string>{Hex(PLAY)});
}

// The sampler's port goes away while a macro runs: the run stops with the
// error box, and the window goes on and still saves its settings.
TEST_F(MacroPanelTest, ThePortVanishingDuringARunIsReportedAndTheWindowGoesOn) {
  auto capture = std::make_unique<MidiCapture>("macro-vanish");
  const std::string name = capture->PortName();
  WriteMacro("long.pmx", "COMPATIBILITY A5000\nPLAY\nPAUSE 500\nEDIT\nDISK\n");
  Frame& frame = OpenQuickWindow();
  ChooseListed("long.pmx");

  // The run holds the window's thread, so the port is pulled from another
  // one as soon as the first step has arrived, well inside the pause.
  std::thread unplug([&] {
    capture->WaitFor(1);
    capture.reset();
  });
  SeenBox error;
  wxTEST_DIALOG(PressRun(), RecordBox(wxID_OK, error));
  unplug.join();
  EXPECT_EQ(error.Caption, "Palomet :: Error");
  EXPECT_TRUE(error.Style & wxICON_ERROR);
  EXPECT_EQ(error.Message, "Error: the MIDI output port '" + name + "' has gone !!!");
  EXPECT_FALSE(frame.Engine.OutputPortOpen);
  EXPECT_FALSE(wxIsBusy()) << "the busy cursor is back to normal";
  EXPECT_TRUE(frame.IsShown());

  RemoveAll(IniPath());
  CloseWindow();
  EXPECT_FALSE(ReadFile(IniPath()).empty()) << "the settings were not saved after the error";
}

// Run on "<Browse...>" only browses; the chosen file's header is read then,
// so that the next Run checks that file's list and not the one read before.
TEST_F(MacroPanelTest, RunOnBrowseOnlyBrowsesAndReadsTheNewHeader) {
  MidiCapture capture("macro-browse");
  WriteMacro("five.pmx", "COMPATIBILITY A5000\nPLAY\n");
  const std::string elsewhere = ProgramPath("macro-browse-three.pmx");
  WriteFile(elsewhere, "TITLE Three\nCOMPATIBILITY A3000\nEDIT\n");
  Frame& frame = OpenQuickWindow();
  ChooseListed("five.pmx");

  SeenFileDialog dialog;
  wxTEST_DIALOG(Choose(Window->MacroChoice, 0), AnswerFileDialog("", &dialog));
  EXPECT_EQ(frame.MacroChoice->GetSelection(), 0) << "a cancelled browse stays on <Browse...>";
  EXPECT_EQ(dialog.Title, "Choose a file");
  EXPECT_EQ(dialog.Name, "filedlg");
  EXPECT_EQ(dialog.Wildcard, "All macros (*.pmx;*.orv)|*.pmx;*.orv|Palomet macros (*.pmx)|*.pmx|"
                             "Orvik macros (*.orv)|*.orv|All files (*.*)|*.*");
  EXPECT_EQ(dialog.FilterIndex, 0);
  EXPECT_EQ(dialog.Style & (wxFD_OPEN | wxFD_FILE_MUST_EXIST | wxFD_CHANGE_DIR),
            wxFD_OPEN | wxFD_FILE_MUST_EXIST | wxFD_CHANGE_DIR);
  const unsigned listed = frame.MacroChoice->GetCount();

  SeenBox header;
  wxTEST_DIALOG(PressRun(), AnswerFileDialog(elsewhere), RecordBox(wxID_OK, header));
  EXPECT_NE(header.Message.Find("\nTitle: Three \n"), wxNOT_FOUND) << header.Message;
  ASSERT_EQ(frame.MacroChoice->GetCount(), listed + 1);
  EXPECT_EQ(frame.MacroChoice->GetSelection(), static_cast<int>(listed));
  EXPECT_EQ(frame.MacroChoice->GetString(listed), "macro-browse-three.pmx");
  EXPECT_EQ(frame.MacroFiles.back(), wxString::FromUTF8(elsewhere));
  EXPECT_FALSE(frame.Engine.OutputPortOpen) << "Run after a browse ran the macro";

  SeenBox question;
  wxTEST_DIALOG(PressRun(), RecordBox(wxID_YES, question));
  EXPECT_EQ(question.Message, OTHER_MODEL_QUESTION);
  EXPECT_EQ(Messages(capture, 1), std::vector<std::string>{Hex(EDIT)});
  RemoveAll(elsewhere);
}

// An installed copy has more than one macro folder: the shipped macros come
// first, then the user's own; a folder that is missing is passed over.
TEST_F(MacroPanelTest, EveryMacroFolderIsListedInItsOrder) {
  const std::string shipped = ProgramPath("macros-shipped");
  const std::string own = ProgramPath("macros-own");
  for (const std::string& folder : {shipped, own}) {
    RemoveAll(folder);
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
  }
  WriteFile(shipped + "/walk.orv", "PLAY\n");
  WriteFile(shipped + "/rename.pmx", "PLAY\n");
  WriteFile(own + "/mine.orv", "PLAY\n");
  Frame& frame = OpenWindow();
  frame.Files.MacroDirs = {shipped, ProgramPath("macros-missing"), own};
  // "Reset all" lists the folders again.
  Menu(Frame::ID_MENU_RESET);

  const std::vector<std::string> expected = {shipped + "/rename.pmx", shipped + "/walk.orv",
                                             own + "/mine.orv"};
  ASSERT_EQ(frame.MacroFiles.size(), expected.size());
  ASSERT_EQ(frame.MacroChoice->GetCount(), expected.size() + 1);
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(frame.MacroFiles[i].utf8_string(), expected[i]);
    EXPECT_EQ(frame.MacroChoice->GetString(static_cast<unsigned>(i + 1)),
              wxFileName(frame.MacroFiles[i]).GetFullName());
  }
  RemoveAll(shipped);
  RemoveAll(own);
}

// A signal that ends the program stops a running macro before its next
// message, whether it comes during a pause (the window's thread is inside
// the engine) or while a message of the macro is shown (the window's event
// loop runs); the window closes, saving its settings, once the run has
// ended.
TEST_F(MacroPanelTest, ASignalStopsTheRunningMacroAndTheWindowClosesAfterIt) {
  MidiCapture capture("macro-signal");
  const struct {
    const char* Name;
    const char* Macro;
    bool DuringMessage; // else during the pause
  } cases[] = {
      {"during a pause", "COMPATIBILITY A5000\nPLAY\nPAUSE 5000\nEDIT\n", false},
      {"while a message is shown", "COMPATIBILITY A5000\nPLAY\nBOX OK Go on?\nEDIT\n", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    WriteMacro("signalled.pmx", c.Macro);
    Frame& frame = OpenQuickWindow();
    frame.Closer.CloseOnSignals();
    ChooseListed("signalled.pmx");
    wxWeakRef<wxFrame> alive(&frame);
    if (c.DuringMessage) {
      wxTEST_DIALOG(PressRun(),
                    palomet_gui_test::ExpectDialogDoing<wxMessageDialog>([](wxMessageDialog*) {
                      ::kill(::getpid(), SIGTERM);
                      // wx hands the signal on from its loop.
                      palomet_gui_test::Pump(10);
                    }));
    } else {
      std::thread stop([&] {
        capture.WaitFor(1);
        ::kill(::getpid(), SIGTERM);
      });
      PressRun();
      stop.join();
    }
    EXPECT_TRUE(PumpUntil([&] { return !alive; })) << "the window did not close";
    if (!alive) {
      Window = nullptr;
    }
    // Anything the run sent has arrived by now; a little longer for a step
    // after the pause.
    EXPECT_EQ(capture.WaitForBytes(2, std::chrono::milliseconds(300)), std::vector<Bytes>{PLAY});
    EXPECT_FALSE(ReadFile(IniPath()).empty()) << "the settings were not saved";
    RemoveAll(IniPath());
    capture.Clear();
  }
}

// A run leaves the window live: its menus work between two messages, and
// Escape, File > Stop, the Run button (reading "Stop"), Panic and the close
// box end it before the next message. The status line says where it stopped.
TEST_F(MacroPanelTest, TheWindowStaysLiveWhileAMacroRunsAndTheUserCanStopIt) {
  MidiCapture capture("macro-live");
  WriteMacro("long.pmx", "COMPATIBILITY A5000\nPLAY\nLOOP 2\nPAUSE 5000\nEDIT\n");
  Frame& frame = OpenQuickWindow();
  frame.Raise();
  ChooseListed("long.pmx");
  wxButton* run = RunButton();
  ASSERT_NE(run, nullptr);
  wxButton* play = dynamic_cast<wxButton*>(frame.FindWindow(Frame::ID_PLAY));
  ASSERT_NE(play, nullptr);

  // Runs until PLAY has arrived and the macro pauses.
  const auto startRun = [&] {
    capture.Clear();
    PressRun(false);
    ASSERT_TRUE(PumpUntil([&] { return capture.Snapshot().size() >= 1; }));
    palomet_gui_test::Pump(5);
    ASSERT_TRUE(frame.Runner.Running());
  };
  const auto expectStoppedAfterPlay = [&](const char* how) {
    SCOPED_TRACE(how);
    EXPECT_FALSE(frame.Runner.Running());
    EXPECT_EQ(frame.GetStatusBar()->GetStatusText(),
              "Stopped macro long.pmx at line 4, pass 1 of 2");
    EXPECT_EQ(run->GetLabel(), "Run");
    EXPECT_TRUE(play->IsEnabled());
    EXPECT_FALSE(frame.StopItem->IsEnabled());
  };

  startRun();
  EXPECT_EQ(run->GetLabel(), "Stop");
  EXPECT_FALSE(play->IsEnabled()) << "the panel is busy with the run";
  EXPECT_TRUE(frame.StopItem->IsEnabled());
  EXPECT_EQ(frame.GetStatusBar()->GetStatusText(),
            "Running macro long.pmx, line 4, pass 1 of 2 (Esc stops it)");
  // The window's menus work meanwhile: the monitor opens.
  Menu(frame.MonitorItem->GetId());
  EXPECT_NE(frame.MonitorFrame, nullptr);
  frame.CloseMonitor();
  // Escape, as a key the user presses.
  frame.Raise();
  palomet_gui_test::Pump(5);
  wxUIActionSimulator keys;
  keys.Char(WXK_ESCAPE);
  EXPECT_TRUE(PumpUntil([&] { return !frame.Runner.Running(); }));
  expectStoppedAfterPlay("Escape");

  startRun();
  Menu(Frame::ID_MENU_STOP);
  expectStoppedAfterPlay("File > Stop");

  startRun();
  PressRun();
  expectStoppedAfterPlay("the Run button");

  // Panic stops the run first; nothing of the macro comes after it.
  startRun();
  Menu(frame.PanicItem->GetId());
  expectStoppedAfterPlay("Panic");
  const std::vector<palomet_test::Received> got = capture.WaitFor(1 + 32);
  ASSERT_EQ(got.size(), 1u + 32u);
  EXPECT_EQ(got.back().Message[0] & 0xF0, 0xB0) << "Panic's last message is a controller";

  // The close box: the window stops the run and closes as File > Exit does.
  startRun();
  RemoveAll(IniPath());
  wxWeakRef<wxFrame> alive(&frame);
  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr);
  const ::Window window = palomet_test::FindWindowNamed(display, DefaultRootWindow(display),
                                                        frame.GetTitle().utf8_str());
  ASSERT_NE(window, 0u);
  palomet_test::SendCloseRequest(display, window);
  XCloseDisplay(display);
  EXPECT_TRUE(PumpUntil([&] { return !alive; })) << "the window did not close";
  if (!alive) {
    Window = nullptr;
  }
  EXPECT_FALSE(ReadFile(IniPath()).empty()) << "the settings were not saved";
  EXPECT_EQ(capture.WaitForBytes(2, std::chrono::milliseconds(300)), std::vector<Bytes>{PLAY});
}

// A text typed from the Send button stops as a macro does, and says how far
// it got.
TEST_F(MacroPanelTest, ATextBeingTypedStopsAndSaysHowFarItGot) {
  MidiCapture capture("text-live");
  Frame& frame = OpenWindow();
  frame.Engine.PauseTime = 20;
  frame.TextCtrl->ChangeValue("PIANO C3");
  wxCommandEvent click(wxEVT_BUTTON, Frame::ID_SEND);
  click.SetEventObject(frame.FindWindow(Frame::ID_SEND));
  wxTEST_DIALOG(frame.ProcessWindowEvent(click), ExpectBox(wxID_YES, "Palomet :: Text Edit"));
  // The opening (5 messages) and the first character (4 on an A5000).
  ASSERT_TRUE(PumpUntil([&] { return capture.Snapshot().size() >= 10; }));
  EXPECT_EQ(frame.GetStatusBar()->GetStatusText(),
            "Typing 'PIANO C3': 1 of 8 characters (Esc stops it)");
  Menu(Frame::ID_MENU_STOP);
  EXPECT_EQ(frame.GetStatusBar()->GetStatusText(),
            "Stopped typing 'PIANO C3' after 1 of 8 characters");
  const std::size_t sent = capture.Snapshot().size();
  palomet_gui_test::Pump(20);
  wxMilliSleep(100);
  palomet_gui_test::Pump(20);
  EXPECT_EQ(capture.Snapshot().size(), sent) << "a message after the stop";
  EXPECT_TRUE(frame.FindWindow(Frame::ID_SEND)->IsEnabled());
}

// "<Browse...>" picked from the list with the mouse while it is already shown,
// after a cancelled browse, browses again; the list closed without a pick
// leaves it shown and opens nothing.
TEST_F(MacroPanelTest, BrowseChosenAgainFromTheListBrowsesAgain) {
  Frame& frame = OpenQuickWindow();
  frame.Raise();
  palomet_gui_test::Pump(10);
  wxTEST_DIALOG(Choose(frame.MacroChoice, 0), AnswerFileDialog(""));
  ASSERT_EQ(frame.MacroChoice->GetSelection(), 0);

  wxUIActionSimulator simulator;
  const wxRect choice = frame.MacroChoice->GetScreenRect();
  const wxPoint middle(choice.x + choice.width / 2, choice.y + choice.height / 2);
  simulator.MouseMove(middle);
  palomet_gui_test::Pump(5);
  // The list drops down with the item shown over the choice; the second
  // click picks it.
  const auto pickShownItem = [&] {
    simulator.MouseClick();
    palomet_gui_test::Pump(20);
    simulator.MouseClick();
    palomet_gui_test::Pump(20);
  };
  SeenFileDialog again;
  wxTEST_DIALOG(pickShownItem(), AnswerFileDialog("", &again));
  EXPECT_EQ(again.Title, "Choose a file");
  EXPECT_EQ(frame.MacroChoice->GetSelection(), 0);

  simulator.MouseClick();
  palomet_gui_test::Pump(20);
  simulator.Char(WXK_ESCAPE);
  palomet_gui_test::Pump(20);
  EXPECT_EQ(frame.MacroChoice->GetSelection(), 0) << "closed without a pick";
}
