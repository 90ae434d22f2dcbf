// The settings file: what is read from it, that it is applied once, what is
// written, "Reset all", a save that fails part-way or when the window closes,
// and the output choice without any MIDI system.
#include "settings_fixture.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <jack/jack.h>
#include <wx/weakref.h>

using namespace palomet_settings_test;
using palomet_gui_test::ExpectBox;
using palomet_test::Hex;
using palomet_test::MidiCapture;
using palomet_test::MidiSource;

namespace {

int KeyOf(const Palomet_wxFrame& frame, const std::string& name) {
  for (const Palomet_wxFrame::Hotkey& hotkey : frame.Hotkeys) {
    if (hotkey.Name == name) {
      return hotkey.KeyCode;
    }
  }
  ADD_FAILURE() << "no hotkey " << name;
  return -1;
}

// Names beside palomet.ini that a save may have left behind.
std::vector<std::string> LeftoverFiles(const std::string& folder) {
  std::vector<std::string> left;
  for (const std::string& name : FolderEntries(folder)) {
    if (name.rfind("palomet.ini.", 0) == 0) {
      left.push_back(name);
    }
  }
  return left;
}

struct LoadCase {
  const char* Name;
  std::string File;
  std::function<void(Frame&)> Check;
};

class SettingsFileTest : public SettingsWindowTest {};

} // namespace

// One output port (the capture) and two input ports (the sources) for every
// case, so that port numbers are bounded against known counts.
TEST_F(SettingsFileTest, ValuesReadFromTheFile) {
  MidiCapture capture("settings-out");
  MidiSource first("settings-in1");
  MidiSource second("settings-in2");

  auto pauseIs = [](uint32_t pause) {
    return [pause](Frame& f) { EXPECT_EQ(f.Engine.PauseTime, pause); };
  };
  const LoadCase cases[] = {
      {"MIDIThru beyond the input ports is the last one, and the thru opens", "MIDIThru=7\n",
       [](Frame& f) {
         EXPECT_EQ(f.Engine.InputPort, 1);
         EXPECT_TRUE(f.Engine.InputPortOpen);
         EXPECT_EQ(f.MidiThruChoice->GetSelection(), 2);
       }},
      {"MIDIThru below -1 is off", "MIDIThru=-5\n",
       [](Frame& f) {
         EXPECT_EQ(f.Engine.InputPort, -1);
         EXPECT_FALSE(f.Engine.InputPortOpen);
         EXPECT_EQ(f.MidiThruChoice->GetSelection(), 0);
       }},
      {"MIDIPort beyond the output ports is the last one", "MIDIPort=3\n",
       [](Frame& f) {
         EXPECT_EQ(f.Engine.OutputPort, 0);
         EXPECT_EQ(f.MidiOutChoice->GetSelection(), 0);
       }},
      {"MIDIPort below -1 is no port and no selection", "MIDIPort=-9\n",
       [](Frame& f) {
         EXPECT_EQ(f.Engine.OutputPort, -1);
         EXPECT_EQ(f.MidiOutChoice->GetSelection(), wxNOT_FOUND);
       }},
      {"PauseTime=350ms", "PauseTime=350ms\n", pauseIs(350)},
      {"PauseTime=abc is ignored", "PauseTime=abc\n", pauseIs(200)},
      {"PauseTime with a minus sign is ignored", "PauseTime=-5\n", pauseIs(200)},
      {"PauseTime above a minute is ignored", "PauseTime=70000\n", pauseIs(200)},
      {"PauseTime of a minute is taken", "PauseTime=60000\n", pauseIs(60000)},
      {"PauseTime beyond unsigned long is ignored", "PauseTime=99999999999999999999999\n",
       pauseIs(200)},
      {"DeviceID=16 is ignored", "DeviceID=16\n",
       [](Frame& f) {
         EXPECT_EQ(f.Engine.DeviceID, 0);
         EXPECT_EQ(f.DeviceIdChoice->GetSelection(), 0);
       }},
      {"DeviceID=-1 is ignored", "DeviceID=-1\n",
       [](Frame& f) { EXPECT_EQ(f.Engine.DeviceID, 0); }},
      {"DeviceID=15 is taken", "DeviceID=15\n",
       [](Frame& f) {
         EXPECT_EQ(f.Engine.DeviceID, 15);
         EXPECT_EQ(f.DeviceIdChoice->GetSelection(), 15);
       }},
      {"SamplerType=3 is ignored", "SamplerType=3\n",
       [](Frame& f) {
         EXPECT_EQ(f.Engine.SamplerType, SAMPLER_A5000);
         EXPECT_TRUE(f.SamplerModelItems[2]->IsChecked());
       }},
      {"SamplerType=1 checks A4000", "SamplerType=1\n",
       [](Frame& f) {
         EXPECT_EQ(f.Engine.SamplerType, SAMPLER_A4000);
         EXPECT_TRUE(f.SamplerModelItems[1]->IsChecked());
         EXPECT_FALSE(f.SamplerModelItems[2]->IsChecked());
       }},
      {"the later of two lines wins, in any order", "PauseTime=100\nDeviceID=3\nPauseTime=300\n",
       [](Frame& f) {
         EXPECT_EQ(f.Engine.PauseTime, 300u);
         EXPECT_EQ(f.Engine.DeviceID, 3);
       }},
      {"a blank before the key and another letter case are ignored", " MIDIThru=1\nmiditHRU=1\n",
       [](Frame& f) { EXPECT_EQ(f.Engine.InputPort, -1); }},
      {"a blank after the equals sign is fine", "MIDIThru= 1\n",
       [](Frame& f) {
         EXPECT_EQ(f.Engine.InputPort, 1);
         EXPECT_TRUE(f.Engine.InputPortOpen);
       }},
      {"a blank in a hotkey name matches none", "Hotkey 'Knob1Up'=66\n",
       [](Frame& f) { EXPECT_EQ(KeyOf(f, "Knob1 Up"), 66); }},
      {"a blank in a hotkey name matches any white space", "Hotkey\t'Knob2 \t Down'=77\n",
       [](Frame& f) { EXPECT_EQ(KeyOf(f, "Knob2 Down"), 77); }},
      {"a key code the dialog refuses is taken", "Hotkey 'Knob1 Up'=8\n",
       [](Frame& f) { EXPECT_EQ(KeyOf(f, "Knob1 Up"), 8); }},
      {"two functions with one key code", "Hotkey 'Play'=65\n",
       [](Frame& f) {
         EXPECT_EQ(KeyOf(f, "Play"), 65);
         EXPECT_EQ(KeyOf(f, "Knob1 Up"), 65);
       }},
      {"TextEditWarn=0 unchecks the item", "TextEditWarn=0\n",
       [](Frame& f) { EXPECT_FALSE(f.TextEditWarnItem->IsChecked()); }},
      {"a 600-character line: its rest after 499 characters is a line of its own",
       std::string(499, 'x') + "PauseTime=321" + std::string(88, 'y') + "\n", pauseIs(321)},
      {"the first 499 characters are one piece", std::string(498, 'x') + "PauseTime=321\n",
       pauseIs(200)},
      {"CR LF line ends and a last line without one", "DeviceID=4\r\nPauseTime=250",
       [](Frame& f) {
         EXPECT_EQ(f.Engine.DeviceID, 4);
         EXPECT_EQ(f.Engine.PauseTime, 250u);
       }},
  };
  for (const LoadCase& c : cases) {
    SCOPED_TRACE(c.Name);
    WriteFile(IniPath(), c.File);
    Frame& frame = OpenWindow();
    // The ports offered; the engine also counts its own output once the
    // thru has opened it.
    ASSERT_EQ(frame.Ports.Thrus.size(), 2u);
    ASSERT_EQ(frame.Ports.Outputs.size(), 1u);
    c.Check(frame);
    CloseWindow();
  }
}

TEST_F(SettingsFileTest, ThruFromTheFileForwardsToTheOutput) {
  MidiCapture capture("settings-thru-out");
  MidiSource first("settings-thru-in1");
  MidiSource second("settings-thru-in2");
  WriteFile(IniPath(), "MIDIThru=7\n");
  Frame& frame = OpenWindow();
  ASSERT_EQ(frame.Engine.InputPort, 1);
  const Bytes note{0x90, 0x3C, 0x64};
  second.Send(note);
  std::vector<Bytes> got = capture.WaitForBytes(1);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(Hex(got[0]), Hex(note));
}

namespace {

// Counts the JACK connections made to and broken from one port while it
// lives, as the server reports them to any client.
class ConnectionCount {
public:
  explicit ConnectionCount(std::string port) : Port(std::move(port)) {
    const std::string name = "palomet-test-connections-" + std::to_string(::getpid());
    Client = jack_client_open(name.c_str(), JackNoStartServer, nullptr);
    if (Client == nullptr) {
      ADD_FAILURE() << "cannot watch the JACK server's connections";
      return;
    }
    jack_set_port_connect_callback(Client, &ConnectionCount::OnConnect, this);
    jack_activate(Client);
  }
  ~ConnectionCount() {
    if (Client != nullptr) {
      jack_deactivate(Client);
      jack_client_close(Client);
    }
  }
  ConnectionCount(const ConnectionCount&) = delete;
  ConnectionCount& operator=(const ConnectionCount&) = delete;

  /// Waits up to two seconds for `made` connections, then a little longer
  /// for any that should not come.
  void Settle(int made) {
    for (int i = 0; i < 200 && Made < made; ++i) {
      palomet_gui_test::Pump(1);
    }
    for (int i = 0; i < 30; ++i) {
      palomet_gui_test::Pump(1);
    }
  }

  std::atomic<int> Made{0};
  std::atomic<int> Broken{0};

private:
  static void OnConnect(jack_port_id_t a, jack_port_id_t b, int connect, void* self) {
    auto* count = static_cast<ConnectionCount*>(self);
    for (jack_port_id_t id : {a, b}) {
      jack_port_t* port = jack_port_by_id(count->Client, id);
      if (port != nullptr && count->Port == jack_port_name(port)) {
        ++(connect != 0 ? count->Made : count->Broken);
      }
    }
  }

  std::string Port;
  jack_client_t* Client = nullptr;
};

} // namespace

// The settings reach the engine once: the thru that the file names is
// connected to its port, and neither the thru nor the output is connected
// first to a default and then moved.
TEST_F(SettingsFileTest, TheFileIsAppliedOnce) {
  MidiCapture capture("settings-once-out");
  MidiSource first("settings-once-in1");
  MidiSource second("settings-once-in2");
  ConnectionCount thru(second.PortName());
  ConnectionCount output(capture.PortName());
  WriteFile(IniPath(), "MIDIThru=1\nMIDIPort=0\nPauseTime=0\n");
  Frame& frame = OpenWindow();
  ASSERT_EQ(frame.Engine.InputPort, 1);
  thru.Settle(1);
  EXPECT_EQ(thru.Made, 1) << "the thru is connected to its port once";
  EXPECT_EQ(thru.Broken, 0) << "and not closed and opened again";
  EXPECT_EQ(output.Broken, 0);

  second.Send({0x90, 0x3C, 0x64});
  EXPECT_EQ(capture.WaitForBytes(1).size(), 1u) << "the thru runs";
  EXPECT_EQ(output.Made, 1);
  EXPECT_EQ(output.Broken, 0);
}

TEST_F(SettingsFileTest, FirstStartShowsTheDefaultsAndWritesTheDefaultFile) {
  MidiCapture capture("settings-default");
  Frame& frame = OpenWindow();
  ASSERT_EQ(frame.Engine.OutputPortCount, 1);
  EXPECT_EQ(frame.MidiThruChoice->GetSelection(), 0);
  EXPECT_EQ(frame.MidiThruChoice->GetString(0), "<off>");
  EXPECT_EQ(frame.MidiOutChoice->GetSelection(), 0);
  EXPECT_EQ(frame.DeviceIdChoice->GetSelection(), 0);
  EXPECT_EQ(frame.Engine.PauseTime, 200u);
  EXPECT_TRUE(frame.TextEditWarnItem->IsChecked());
  EXPECT_TRUE(frame.SamplerModelItems[2]->IsChecked());
  EXPECT_FALSE(frame.Engine.InputPortOpen);
  CloseWindow();

  EXPECT_EQ(ReadFile(IniPath()), DEFAULT_FILE);
  EXPECT_TRUE(LeftoverFiles(ProgramFolder()).empty());
}

TEST_F(SettingsFileTest, ChangedValuesSurviveARestart) {
  MidiCapture capture("settings-restart");
  WriteFile(IniPath(),
            "TextEditWarn=0\nSamplerType=1\nPauseTime=350ms\nDeviceID=5\nHotkey 'Knob1Up'=8\n");
  OpenWindow();
  CloseWindow();
  std::string expected = DEFAULT_FILE;
  for (auto [from, to] : {std::pair<std::string, std::string>{"DeviceID=0", "DeviceID=5"},
                          {"PauseTime=200", "PauseTime=350"},
                          {"TextEditWarn=1", "TextEditWarn=0"},
                          {"SamplerType=2", "SamplerType=1"},
                          {"'Knob1 Up'=65", "'Knob1 Up'=8"}}) {
    expected.replace(expected.find(from), from.size(), to);
  }
  EXPECT_EQ(ReadFile(IniPath()), expected);

  Frame& again = OpenWindow();
  EXPECT_FALSE(again.TextEditWarnItem->IsChecked());
  EXPECT_TRUE(again.SamplerModelItems[1]->IsChecked());
  EXPECT_EQ(KeyOf(again, "Knob1 Up"), 8);
}

TEST_F(SettingsFileTest, ResetAllStopsTheThruAndRestoresTheDefaults) {
  MidiCapture capture("settings-reset-out");
  MidiSource first("settings-reset-in1");
  MidiSource second("settings-reset-in2");
  const std::string added = ProgramPath("settings-added.pmx");
  WriteFile(added, "PLAY\n");
  WriteFile(IniPath(), "MIDIThru=1\nPauseTime=0\nHotkey 'Play'=72\n");
  Frame& frame = OpenWindow();
  ASSERT_TRUE(frame.Engine.InputPortOpen);
  const Bytes note{0x90, 0x40, 0x7F};
  second.Send(note);
  ASSERT_EQ(capture.WaitForBytes(1).size(), 1u) << "the thru does not run";

  frame.TextCtrl->SetValue("PIANO");
  wxTEST_DIALOG(Choose(Window->MacroChoice, 0), AnswerFileDialog(added),
                ExpectBox(wxID_OK, "Palomet :: Macro"));
  ASSERT_EQ(frame.MacroChoice->GetCount(), 2u);

  wxCommandEvent reset(wxEVT_COMMAND_MENU_SELECTED, Frame::ID_MENU_RESET);
  frame.GetEventHandler()->ProcessEvent(reset);

  EXPECT_FALSE(frame.Engine.InputPortOpen);
  EXPECT_TRUE(second.WaitForDisconnection()) << "the thru's input port is still connected";
  EXPECT_EQ(frame.Engine.InputPort, -1);
  EXPECT_EQ(frame.MidiThruChoice->GetSelection(), 0);
  EXPECT_EQ(KeyOf(frame, "Play"), 49);
  EXPECT_EQ(frame.Engine.PauseTime, 200u);
  EXPECT_TRUE(frame.TextCtrl->GetValue().empty());
  EXPECT_EQ(frame.MacroChoice->GetCount(), 1u);
  EXPECT_FALSE(wxFileExists(wxString::FromUTF8(IniPath())));

  CloseWindow();
  EXPECT_EQ(ReadFile(IniPath()), DEFAULT_FILE);
  RemoveAll(added);
}

namespace {

// Sets or clears the immutable flag of a file or folder; false where the
// file system or the user's rights do not allow it.
bool SetImmutable(const std::string& path, bool on) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY);
  if (fd < 0) {
    return false;
  }
  int flags = 0;
  bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  if (done) {
    flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  }
  ::close(fd);
  return done;
}

} // namespace

// Each fault is a real one of the file system: the old settings must stay
// as they were and no half-written file may be left beside them.
TEST_F(SettingsFileTest, AFailedSaveKeepsTheOldFile) {
  MidiCapture capture("settings-save");
  Frame& frame = OpenWindow();
  frame.Engine.PauseTime = 123;
  const std::string folder = ProgramPath("settings-save-test");
  const std::string target = folder + "/palomet.ini";
  RemoveAll(folder);
  ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
  const std::string old = "PauseTime=999\n";

  struct Fault {
    const char* Name;
    std::function<bool()> Make; // false: this fault cannot be made here
    std::function<void()> Undo;
  };
  rlimit sizeLimit{};
  ::getrlimit(RLIMIT_FSIZE, &sizeLimit);
  const Fault faults[] = {
      {"writing stops at a file size limit",
       [&] {
         std::signal(SIGXFSZ, SIG_IGN);
         rlimit small = sizeLimit;
         small.rlim_cur = 64;
         return ::setrlimit(RLIMIT_FSIZE, &small) == 0;
       },
       [&] { ::setrlimit(RLIMIT_FSIZE, &sizeLimit); }},
      {"the folder takes no new file",
       [&] {
         if (SetImmutable(folder, true)) {
           return true;
         }
         // Without the flag a read-only folder does it, except for root.
         return ::geteuid() != 0 && ::chmod(folder.c_str(), 0555) == 0;
       },
       [&] {
         SetImmutable(folder, false);
         ::chmod(folder.c_str(), 0755);
       }},
  };
  for (const Fault& fault : faults) {
    SCOPED_TRACE(fault.Name);
    WriteFile(target, old);
    if (!fault.Make()) {
      std::printf("[   NOTE   ] not checked here (fault cannot be made): %s\n", fault.Name);
      continue;
    }
    frame.SaveConfig(target.c_str());
    fault.Undo();
    EXPECT_EQ(ReadFile(target), old);
    EXPECT_EQ(FolderEntries(folder), std::vector<std::string>{"palomet.ini"});
  }

  // The rename itself fails when the name is taken by a folder.
  RemoveAll(target);
  ASSERT_EQ(::mkdir(target.c_str(), 0755), 0);
  WriteFile(target + "/inside", old);
  frame.SaveConfig(target.c_str());
  EXPECT_EQ(FolderEntries(target), std::vector<std::string>{"inside"});
  EXPECT_EQ(FolderEntries(folder), std::vector<std::string>{"palomet.ini"});
  RemoveAll(target);

  // Without a fault the same call replaces the file, keeping its rights.
  WriteFile(target, old);
  ASSERT_EQ(::chmod(target.c_str(), 0600), 0);
  frame.SaveConfig(target.c_str());
  EXPECT_NE(ReadFile(target).find("\nPauseTime=123\n"), std::string::npos);
  struct stat saved {};
  ASSERT_EQ(::stat(target.c_str(), &saved), 0);
  EXPECT_EQ(saved.st_mode & 0777, 0600u);
  EXPECT_EQ(FolderEntries(folder), std::vector<std::string>{"palomet.ini"});
  RemoveAll(folder);
}

// A save that fails when the window closes is shown before the window goes,
// with the file's path and the system's reason; what was there stays whole.
TEST_F(SettingsFileTest, AFailedSaveOnClosingIsShownWithThePathAndTheReason) {
  MidiCapture capture("settings-close-fails");
  const std::string blocker = ProgramPath("settings-blocker");
  const struct {
    const char* Name;
    std::string Path;   // where the window keeps its settings
    std::string Reason; // in the box
    std::function<void()> Make;
    std::function<void()> Check; // what was there is whole
  } cases[] = {
      {"a folder stands where the file goes", IniPath(), std::strerror(EISDIR),
       [] {
         ASSERT_EQ(::mkdir(IniPath().c_str(), 0755), 0);
         WriteFile(IniPath() + "/inside", "kept");
       },
       [] {
         EXPECT_EQ(FolderEntries(IniPath()), std::vector<std::string>{"inside"});
         EXPECT_EQ(ReadFile(IniPath() + "/inside"), "kept");
       }},
      {"its folder cannot be made", blocker + "/palomet/palomet.ini",
       blocker + ": " + std::strerror(ENOTDIR), [&] { WriteFile(blocker, "kept"); },
       [&] { EXPECT_EQ(ReadFile(blocker), "kept"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    Frame& frame = OpenWindow();
    frame.Files.SettingsFile = c.Path;
    c.Make();
    wxWeakRef<wxFrame> alive(&frame);
    SeenBox seen;
    wxTEST_DIALOG(Menu(Frame::ID_MENU_EXIT), RecordBox(wxID_OK, seen));
    EXPECT_EQ(seen.Caption, "Palomet :: Error");
    EXPECT_EQ(seen.Message.utf8_string(),
              "Error: the settings could not be saved to " + c.Path + " (" + c.Reason + ") !!!");
    EXPECT_TRUE(palomet_gui_test::PumpUntil([&] { return !alive; })) << "the window went";
    if (!alive) {
      Window = nullptr;
    }
    c.Check();
    RemoveAll(IniPath());
    RemoveAll(blocker);
  }
}

// Without any MIDI system the empty output choice says what to start.
// Started before any MIDI system, with its ports remembered by name: the
// window says what to start, and connects within a second or so once the
// server is there.
TEST_F(SettingsFileTest, AMidiSystemThatStartsLaterIsJoinedWithTheRememberedPorts) {
  PALOMET_SKIP_UNDER_ALSA("the VM's sequencer is always there");
  MidiCapture capture("later");
  WriteFile(IniPath(), "MIDIPortName=" + capture.PortName() + "\n");
  const char* const server = std::getenv("JACK_DEFAULT_SERVER");
  const std::string kept = server != nullptr ? server : "";
  ::setenv("JACK_DEFAULT_SERVER", "palomet-test-no-such-server", 1);
  Frame& frame = OpenWindow();
  const std::string hint = frame.Engine.MidiSystemHint();
  palomet_gui_test::Pump(5);
  if (server != nullptr) {
    ::setenv("JACK_DEFAULT_SERVER", kept.c_str(), 1);
  } else {
    ::unsetenv("JACK_DEFAULT_SERVER");
  }
  if (hint.empty()) {
    GTEST_SKIP() << "a MIDI system other than JACK answers on this machine";
  }
  const wxString whole(hint.c_str(), wxConvISO8859_1);
  EXPECT_EQ(frame.MidiOutChoice->GetString(frame.MidiOutChoice->GetSelection()),
            wxString::FromUTF8(capture.PortName() + " (not connected)"));
  EXPECT_EQ(frame.MidiOutChoice->GetToolTipText(), whole) << "no word on why";
  EXPECT_EQ(frame.GetStatusBar()->GetStatusText(), whole);

  EXPECT_TRUE(palomet_gui_test::PumpUntil([&] { return frame.Engine.OutputPort >= 0; }, 3))
      << "the window never joined the server";
  EXPECT_EQ(frame.Engine.MidiSystemHint(), "");
  EXPECT_EQ(frame.MidiOutChoice->GetSelection(),
            ItemOfPort(frame.MidiOutChoice, capture.PortName()));
  EXPECT_EQ(frame.GetStatusBar()->GetStatusText(), "");
  frame.Engine.PauseTime = 0;
  Click(Frame::ID_PLAY);
  EXPECT_EQ(capture.WaitForBytes(1).size(), 1u) << "a press after the server came";
}

TEST_F(SettingsFileTest, WithoutAnyMidiSystemTheOutputChoiceSaysWhatToStart) {
  const char* const server = std::getenv("JACK_DEFAULT_SERVER");
  const std::string kept = server != nullptr ? server : "";
  ::setenv("JACK_DEFAULT_SERVER", "palomet-test-no-such-server", 1);
  Frame& frame = OpenWindow();
  if (server != nullptr) {
    ::setenv("JACK_DEFAULT_SERVER", kept.c_str(), 1);
  } else {
    ::unsetenv("JACK_DEFAULT_SERVER");
  }
  const std::string hint = frame.Engine.MidiSystemHint();
  if (hint.empty()) {
    GTEST_SKIP() << "a MIDI system other than JACK answers on this machine";
  }
  ASSERT_EQ(frame.MidiOutChoice->GetCount(), 1u);
  EXPECT_EQ(frame.MidiOutChoice->GetString(0), wxString(hint.c_str(), wxConvISO8859_1));
  EXPECT_EQ(frame.MidiOutChoice->GetSelection(), 0);
  // Too long for any choice: the choice keeps the width it was built with
  // (that of the thru's choice, which holds only "<off>"), and the tooltip
  // and the status line hold the hint whole.
  const wxString whole(hint.c_str(), wxConvISO8859_1);
  EXPECT_EQ(frame.MidiOutChoice->GetSize().x, frame.MidiThruChoice->GetSize().x);
  EXPECT_EQ(frame.MidiOutChoice->GetToolTipText(), whole);
  EXPECT_EQ(frame.GetStatusBar()->GetStatusText(), whole);
  EXPECT_EQ(frame.MidiThruChoice->GetCount(), 1u);
  EXPECT_EQ(frame.MidiThruChoice->GetSelection(), 0);
  // The entry is no port to choose.
  Choose(frame.MidiOutChoice, 0);
  EXPECT_EQ(frame.Engine.OutputPort, -1);
  EXPECT_EQ(frame.MidiOutChoice->GetSelection(), 0);
}
