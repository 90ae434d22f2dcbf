// The MIDI monitor window and Panic: a session's lines in order and in words,
// the clock filter, the line limit, copy and save, its keys kept from the
// hotkeys, and Panic's bytes on the capture port.
#include "gui_fixture.h"

#include "engine_helpers.h"
#include "monitor_window.h"
#include "x11_window.h"

#include <atomic>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

#include <wx/clipbrd.h>
#include <wx/display.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/uiaction.h>

namespace palomet_gui_test {
namespace {

const char* const MINUS = "\xE2\x88\x92";

struct Row {
  std::string Direction;
  std::string Hex;
  std::string Meaning;
  bool operator==(const Row& other) const {
    return Direction == other.Direction && Hex == other.Hex && Meaning == other.Meaning;
  }
};

std::ostream& operator<<(std::ostream& out, const Row& row) {
  return out << row.Direction << " | " << row.Hex << " | " << row.Meaning;
}

class MonitorTest : public WindowTest {
protected:
  void BeforeWindow() override { Source = std::make_unique<palomet_test::MidiSource>("gui-mon"); }

  // Starts the thru from the source, as the user does, and waits until it
  // carries.
  void StartThru() {
    Choose(Window->MidiThruChoice,
           palomet_test::InputPortNamed(Window->Engine, Source->PortName()) + 1);
    ASSERT_TRUE(palomet_test::WaitUntilThruCarries(*Source, *Capture))
        << "the thru never came up";
  }

  // Opens the monitor from the View menu, below the main window.
  MidiMonitorFrame* OpenMonitor() {
    Menu(Window->MonitorItem->GetId());
    MidiMonitorFrame* monitor = Window->MonitorFrame;
    EXPECT_NE(monitor, nullptr);
    if (monitor != nullptr) {
      const wxRect main = Window->GetScreenRect();
      monitor->SetSize(0, main.GetBottom() + 10, 1000, 760 - main.GetBottom() - 10);
      Pump();
    }
    return monitor;
  }

  // Lets the monitor's timer run until its list has `count` rows (or about
  // `rounds` times 10 ms passed).
  static long WaitForRows(MidiMonitorFrame* monitor, long count, int rounds = 500) {
    for (int i = 0; i < rounds && monitor->List->GetItemCount() < count; ++i) {
      Pump(1);
      wxMilliSleep(10);
    }
    // Room for a row too many to show up.
    for (int i = 0; i < 15; ++i) {
      Pump(1);
      wxMilliSleep(10);
    }
    return monitor->List->GetItemCount();
  }

  static std::vector<Row> Rows(MidiMonitorFrame* monitor) {
    std::vector<Row> rows;
    wxListCtrl* list = monitor->List;
    for (long i = 0; i < list->GetItemCount(); ++i) {
      rows.push_back({list->GetItemText(i, 1).utf8_string(), list->GetItemText(i, 2).utf8_string(),
                      list->GetItemText(i, 3).utf8_string()});
    }
    return rows;
  }

  // Clicks a control of either window as a person does, with the mouse.
  static void ClickWithMouse(wxWindow* control) {
    wxUIActionSimulator simulator;
    const wxRect r = control->GetScreenRect();
    simulator.MouseMove(r.x + r.width / 2, r.y + r.height / 2);
    Pump(5);
    simulator.MouseClick();
    Pump(10);
  }

  std::unique_ptr<palomet_test::MidiSource> Source;
};

TEST_F(MonitorTest, ASessionInOrderAndInWords) {
  StartThru();
  MidiMonitorFrame* monitor = OpenMonitor();
  ASSERT_NE(monitor, nullptr);
  EXPECT_TRUE(Window->Engine.Monitor.Running());
  EXPECT_EQ(monitor->GetTitle(), "Palomet :: MIDI monitor");
  Window->Raise();
  Pump(10);

  // A click, a hotkey and a knob turn with Ctrl, as a person makes them.
  ClickWithMouse(Control(Frame::ID_PLAY));
  ASSERT_EQ(Sent(1), std::vector<Bytes>{Switch(SWITCH_PLAY, 0x40)});
  wxUIActionSimulator simulator;
  simulator.Char('2'); // Edit
  Pump(10);
  ASSERT_EQ(Sent(1), std::vector<Bytes>{Switch(SWITCH_EDIT, 0x40)});
  simulator.Char('z', wxMOD_CONTROL); // knob 2 up, five steps
  Pump(10);
  ASSERT_EQ(Sent(1), std::vector<Bytes>{Switch(SWITCH_KNOB2, 0x40 - 5)});
  // A note through the thru, then an engine error.
  Source->Send({0x90, 60, 100});
  ASSERT_EQ(Sent(1), (std::vector<Bytes>{{0x90, 60, 100}}));
  Window->Engine.DeviceID = 16;
  wxTEST_DIALOG(Click(Frame::ID_PLAY), ExpectBox(wxID_OK, "Palomet :: Error"));

  const std::vector<Row> expected = {
      {"out", "F0 43 10 58 03 09 00 00 00 00 00 40 F7", "Play (device 1)"},
      {"out", "F0 43 10 58 03 0A 00 00 00 00 00 40 F7", "Edit (device 1)"},
      {"out", "F0 43 10 58 03 7C 00 00 00 00 00 3B F7",
       std::string("Knob2 ") + MINUS + "5 (device 1)"},
      {"in", "90 3C 64", "Note On ch 1 C3 vel 100"},
      {"thru", "90 3C 64", "Note On ch 1 C3 vel 100"},
      {"error", "", "Error: invalid device ID !!!"},
  };
  WaitForRows(monitor, static_cast<long>(expected.size()));
  EXPECT_EQ(Rows(monitor), expected);
  // Times count from the window's opening, in order.
  long previous = -1;
  for (long i = 0; i < monitor->List->GetItemCount(); ++i) {
    long time = -1;
    ASSERT_TRUE(monitor->List->GetItemText(i, 0).ToLong(&time));
    EXPECT_GE(time, previous) << i;
    previous = time;
  }
  EXPECT_EQ(monitor->DroppedEvents(), 0u);
  EXPECT_TRUE(monitor->DroppedText->GetLabel().empty());

  // Closed, the monitor stops watching; opened again it starts empty.
  monitor->Close();
  Pump(10);
  EXPECT_EQ(Window->MonitorFrame, nullptr);
  EXPECT_FALSE(Window->Engine.Monitor.Running());
  monitor = OpenMonitor();
  EXPECT_EQ(WaitForRows(monitor, 1, 50), 0);
}

TEST_F(MonitorTest, ClockAndActiveSensingOnlyWhenAskedFor) {
  StartThru();
  MidiMonitorFrame* monitor = OpenMonitor();
  ASSERT_NE(monitor, nullptr);
  EXPECT_FALSE(monitor->TimingBox->IsChecked());
  Source->Send({0xF8});
  Source->Send({0xFA});
  Source->Send({0xF8});
  Source->Send({0xFE}); // seen coming in, never forwarded
  ASSERT_EQ(Sent(3).size(), 3u);
  const std::vector<Row> quiet = {{"in", "FA", "Start"}, {"thru", "FA", "Start"}};
  WaitForRows(monitor, 2);
  EXPECT_EQ(Rows(monitor), quiet);

  ClickWithMouse(monitor->TimingBox);
  ASSERT_TRUE(monitor->TimingBox->IsChecked());
  const std::vector<Row> everything = {{"in", "F8", "Clock"},         {"thru", "F8", "Clock"},
                                       {"in", "FA", "Start"},         {"thru", "FA", "Start"},
                                       {"in", "F8", "Clock"},         {"thru", "F8", "Clock"},
                                       {"in", "FE", "Active Sensing"}};
  EXPECT_EQ(Rows(monitor), everything);

  ClickWithMouse(monitor->TimingBox);
  EXPECT_EQ(Rows(monitor), quiet);
}

// The monitor opens beside the main window, never over it, on the screen;
// Escape, pressed as a key, closes it.
TEST_F(MonitorTest, OpensBesideTheMainWindowAndEscapeClosesIt) {
  Menu(Window->MonitorItem->GetId());
  MidiMonitorFrame* monitor = Window->MonitorFrame;
  ASSERT_NE(monitor, nullptr);
  Pump(10);
  const wxRect main = Window->GetScreenRect();
  const wxRect placed = monitor->GetScreenRect();
  EXPECT_FALSE(placed.Intersects(main)) << "over the main window";
  const wxRect screen = wxDisplay(0u).GetClientArea();
  EXPECT_TRUE(screen.Contains(placed)) << "off the screen";

  monitor->Raise();
  monitor->List->SetFocus();
  Pump(10);
  wxUIActionSimulator keys;
  keys.Char(WXK_ESCAPE);
  for (int i = 0; i < 100 && Window->MonitorFrame != nullptr; ++i) {
    Pump(1);
    wxMilliSleep(10);
  }
  EXPECT_EQ(Window->MonitorFrame, nullptr) << "Escape left the monitor open";
}

// Active sensing alone, as a keyboard sends it every 300 ms while idle: the
// thru drops it, the monitor shows it once asked to.
TEST_F(MonitorTest, ActiveSensingAloneIsShownWhenAskedFor) {
  StartThru();
  MidiMonitorFrame* monitor = OpenMonitor();
  ASSERT_NE(monitor, nullptr);
  ClickWithMouse(monitor->TimingBox);
  ASSERT_TRUE(monitor->TimingBox->IsChecked());
  for (int i = 0; i < 500; ++i) {
    Source->Send({0xFE});
  }
  WaitForRows(monitor, 500);
  const std::vector<Row> rows = Rows(monitor);
  ASSERT_EQ(rows.size(), 500u);
  EXPECT_EQ(rows.front(), (Row{"in", "FE", "Active Sensing"}));
  EXPECT_TRUE(Sent(0).empty()) << "the thru forwarded active sensing";
}

// The monitor's own events, made by the engine's monitor as the send path
// makes them: 12,000 in three takes, each a message that names its number.
TEST_F(MonitorTest, KeepsTheLastTenThousandLines) {
  MidiMonitorFrame* monitor = OpenMonitor();
  ASSERT_NE(monitor, nullptr);
  const auto numbered = [](int i) {
    return Bytes{0xF0, 0x7D, static_cast<unsigned char>(i >> 7),
                 static_cast<unsigned char>(i & 0x7F), 0xF7};
  };
  const int total = 12000;
  for (int batch = 0; batch < 3; ++batch) {
    for (int i = batch * 4000; i < (batch + 1) * 4000; ++i) {
      Window->Engine.Monitor.Note(MONITOR_OUT, numbered(i));
    }
    WaitForRows(monitor, std::min<long>((batch + 1) * 4000, 10000));
  }
  ASSERT_EQ(monitor->List->GetItemCount(), 10000);
  EXPECT_EQ(monitor->DroppedEvents(), 0u);
  const auto hex = [](const Bytes& m) {
    std::string text = palomet_test::Hex(m);
    text.pop_back();
    return text;
  };
  EXPECT_EQ(monitor->List->GetItemText(0, 2).utf8_string(), hex(numbered(total - 10000)));
  EXPECT_EQ(monitor->List->GetItemText(9999, 2).utf8_string(), hex(numbered(total - 1)));
  EXPECT_EQ(monitor->List->GetItemText(9999, 3), "SysEx 5 bytes");

  // More than the ring holds between two takes is dropped, and counted.
  for (std::size_t i = 0; i < MidiMonitor::CAPACITY + 10; ++i) {
    Window->Engine.Monitor.Note(MONITOR_OUT, numbered(1));
  }
  for (int i = 0; i < 100 && monitor->DroppedEvents() == 0; ++i) {
    Pump(1);
    wxMilliSleep(10);
  }
  EXPECT_EQ(monitor->DroppedEvents(), 10u);
  EXPECT_TRUE(monitor->DroppedText->GetLabel().StartsWith("10 events dropped"))
      << monitor->DroppedText->GetLabel();
  EXPECT_EQ(monitor->List->GetItemCount(), 10000);

  ClickWithMouse(monitor->ClearButton);
  EXPECT_EQ(monitor->List->GetItemCount(), 0);
  EXPECT_TRUE(monitor->DroppedText->GetLabel().empty());
}

TEST_F(MonitorTest, PauseHoldsTheListAndCopyAndSaveGiveTheLines) {
  MidiMonitorFrame* monitor = OpenMonitor();
  ASSERT_NE(monitor, nullptr);
  Click(Frame::ID_EDIT);
  Click(Frame::ID_FN2);
  ASSERT_EQ(WaitForRows(monitor, 2), 2);

  ClickWithMouse(monitor->PauseBox);
  ASSERT_TRUE(monitor->PauseBox->IsChecked());
  Click(Frame::ID_FN3);
  // Several of the monitor's rounds.
  EXPECT_EQ(WaitForRows(monitor, 3, 50), 2) << "a paused list stands still";
  ClickWithMouse(monitor->PauseBox);
  ASSERT_EQ(WaitForRows(monitor, 3), 3) << "what came meanwhile shows when the pause ends";
  EXPECT_EQ(monitor->List->GetItemText(2, 3), "Fn3 (device 1)");

  // Lines in the layout of the console's monitor: time, direction, bytes,
  // meaning.
  const wxString first = monitor->LineText(0);
  const std::string edit = "F0 43 10 58 03 0A 00 00 00 00 00 40 F7";
  const std::string hexColumn = edit + std::string(MONITOR_HEX_BYTES * 3 - 1 - edit.size(), ' ');
  EXPECT_TRUE(first.EndsWith("  out      " + hexColumn + "  Edit (device 1)")) << first;

  monitor->List->SetItemState(0, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
  monitor->List->SetItemState(2, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
  ClickWithMouse(monitor->CopyButton);
  wxString copied;
  {
    wxClipboardLocker locker;
    ASSERT_TRUE(!!locker);
    wxTextDataObject text;
    ASSERT_TRUE(wxTheClipboard->GetData(text));
    copied = text.GetText();
  }
  EXPECT_EQ(copied, monitor->LineText(0) + "\n" + monitor->LineText(2) + "\n");

  const wxString path = wxFileName::CreateTempFileName("palomet-monitor-");
  wxTEST_DIALOG(ClickWithMouse(monitor->SaveButton),
                ExpectDialogDoing<wxFileDialog>([&](wxFileDialog* dialog) {
                  EXPECT_TRUE(dialog->HasFlag(wxFD_SAVE));
                  dialog->SetPath(path);
                  // GTK's chooser takes the name only once it has loaded the
                  // folder.
                  for (int i = 0; i < 500 && dialog->GetPath() != path; ++i) {
                    Pump(1);
                  }
                  EXPECT_EQ(dialog->GetPath(), path);
                }));
  std::ifstream file(path.utf8_string());
  std::stringstream saved;
  saved << file.rdbuf();
  EXPECT_EQ(saved.str(), (monitor->LineText(0) + "\n" + monitor->LineText(1) + "\n" +
                          monitor->LineText(2) + "\n")
                             .utf8_string());
  wxRemoveFile(path);
}

// The list as the screen shows it while lines stream in, and after a pause
// ends with a backlog: never blank, not even for a frame.
TEST_F(MonitorTest, TheListNeverGoesBlankAsLinesComeOrAPauseEnds) {
  StartThru();
  MidiMonitorFrame* monitor = OpenMonitor();
  ASSERT_NE(monitor, nullptr);
  // Above the main window, where nothing covers it.
  monitor->SetSize(0, 0, 1000, std::max(150, Window->GetScreenRect().GetTop()));
  monitor->Raise();
  Pump(10);

  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr);
  std::atomic<bool> streaming{true};
  std::thread notes([&] {
    for (int n = 0; streaming; ++n) {
      Source->Send({0x90, static_cast<unsigned char>(n % 100), 64});
      wxMilliSleep(5);
    }
  });
  const auto ink = [&] {
    Pump(1);
    const wxRect r = monitor->List->GetScreenRect();
    return palomet_test::DarkPixels(display, r.x, r.y, r.width, r.height);
  };
  // How many looks at the list, in `ms`, found less than half the text the
  // list shows when full.
  int full = 0;
  const auto blankLooks = [&](int ms) {
    int blank = 0;
    for (const wxLongLong end = wxGetLocalTimeMillis() + ms; wxGetLocalTimeMillis() < end;) {
      blank += ink() < full / 2 ? 1 : 0;
    }
    return blank;
  };
  EXPECT_GE(WaitForRows(monitor, 100), 100);
  for (int i = 0; i < 10; ++i) {
    full = std::max(full, ink());
  }
  EXPECT_EQ(blankLooks(1000), 0) << "while lines come";
  ClickWithMouse(monitor->PauseBox);
  for (int i = 0; i < 50; ++i) {
    Pump(1);
  }
  ClickWithMouse(monitor->PauseBox);
  EXPECT_EQ(blankLooks(1000), 0) << "after the pause ended";

  streaming = false;
  notes.join();
  XCloseDisplay(display);
}

TEST_F(MonitorTest, ItsKeysAreNoHotkeys) {
  MidiMonitorFrame* monitor = OpenMonitor();
  ASSERT_NE(monitor, nullptr);
  int keysSeen = 0;
  monitor->List->Bind(wxEVT_KEY_UP, [&](wxKeyEvent& event) {
    ++keysSeen;
    event.Skip();
  });
  monitor->Raise();
  monitor->List->SetFocus();
  Pump(10);
  wxUIActionSimulator simulator;
  for (int key : std::initializer_list<int>{'1', 'a', 'w', WXK_F1}) {
    simulator.Char(key);
    Pump(5);
  }
  Pump(10);
  EXPECT_EQ(keysSeen, 4) << "the keys went elsewhere";
  EXPECT_TRUE(Sent(0).empty());
}

TEST_F(MonitorTest, PanicFromTheMenuSilencesEveryChannelAndTheThrusNotes) {
  StartThru();
  Window->Engine.PauseTime = 2000; // Panic waits for none of it
  Source->Send({0x91, 64, 90});
  ASSERT_EQ(Sent(1).size(), 1u);
  MidiMonitorFrame* monitor = OpenMonitor();
  ASSERT_NE(monitor, nullptr);

  const auto start = std::chrono::steady_clock::now();
  Menu(Window->PanicItem->GetId());
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
  std::vector<Bytes> expected = palomet_test::PanicMessages();
  expected.push_back({0x81, 64, 0x00});
  EXPECT_EQ(Sent(expected.size()), expected);

  ASSERT_EQ(WaitForRows(monitor, 33), 33);
  const std::vector<Row> rows = Rows(monitor);
  EXPECT_EQ(rows[0], (Row{"out", "B0 78 00", "All Sound Off ch 1"}));
  EXPECT_EQ(rows[1], (Row{"out", "B0 7B 00", "All Notes Off ch 1"}));
  EXPECT_EQ(rows[31], (Row{"out", "BF 7B 00", "All Notes Off ch 16"}));
  EXPECT_EQ(rows[32], (Row{"out", "81 40 00", "Note Off ch 2 E3 vel 0"}));

  // With no output port left, Panic's error shows as every engine error.
  Window->Engine.SetPort_MidiOutput(Window->Engine.OutputPortCount);
  wxTEST_DIALOG(Menu(Window->PanicItem->GetId()), ExpectBox(wxID_OK, "Palomet :: Error"));
}

} // namespace
} // namespace palomet_gui_test
