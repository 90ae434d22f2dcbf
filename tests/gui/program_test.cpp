// The program itself, started from another folder: closed through its
// window's close button it ends cleanly, also while its splash is still up,
// and keeps its settings beside itself, or in the user's configuration folder
// when its own folder is read-only; ended by a signal it closes as File >
// Exit does.
#include "gui_fixture.h"

#include "temp_folder.h"

#include "run_command.h"
#include "x11_window.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <thread>

#include <unistd.h>

namespace palomet_gui_test {
namespace {

namespace fs = std::filesystem;
using palomet_test::FindWindowNamed;
using palomet_test::SendCloseRequest;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Waits for the program's window and asks it to close, as a window
// manager's close button does; false when no window came.
bool CloseItsWindow() {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    return false;
  }
  Window window = 0;
  for (int i = 0; i < 3000 && window == 0; ++i) {
    window = FindWindowNamed(display, DefaultRootWindow(display), "Palomet");
    if (window == 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  if (window != 0) {
    SendCloseRequest(display, window);
  }
  XCloseDisplay(display);
  return window != 0;
}

// A portable copy of the program, alone in a folder of its own, which goes
// again afterwards.
class ProgramCopy {
public:
  ProgramCopy() : Root(Top.Path()), Folder(Top / "bin") {
    if (Root.empty()) {
      ADD_FAILURE() << "no temporary folder";
      return;
    }
    fs::create_directory(Folder);
    fs::copy_file(std::string(PALOMET_PROGRAM_DIR) + "/palomet", Program());
  }

  std::string Program() const { return Folder + "/palomet"; }
  /// What the copy's folder holds.
  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(Folder)) {
      names.push_back(entry.path().filename().string());
    }
    return names;
  }

private:
  palomet_test::TempFolder Top{"palomet-copy"};

public:
  const std::string Root;
  const std::string Folder;
};

// Runs `command` with `folder` mounted read-only for it alone (a private
// mount namespace, as root can make one), as an installed copy's folder is
// for its user.
std::vector<std::string> ReadOnly(const std::string& folder, const std::string& command) {
  return {
      "/usr/bin/env", "unshare",
      "-m",           "sh",
      "-c",           "mount --bind \"$0\" \"$0\" && mount -o remount,bind,ro \"$0\" && " + command,
      folder};
}

// Whether the process `pid` has a handler for `signal` now.
bool Catches(pid_t pid, int signal) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("SigCgt:", 0) == 0) {
      const unsigned long long caught = std::strtoull(line.c_str() + 7, nullptr, 16);
      return (caught >> (signal - 1)) & 1;
    }
  }
  return false;
}

TEST(Program, ClosedByItsWindowItSavesBesideItselfAndEnds) {
  const std::string settings = std::string(PALOMET_PROGRAM_DIR) + "/palomet.ini";
  // The build folder may hold the settings of someone's own runs.
  const bool hadSettings = wxFileExists(settings);
  const std::string kept = hadSettings ? ReadFile(settings) : std::string();
  if (hadSettings) {
    wxRemoveFile(settings);
  }

  auto run = std::async(std::launch::async, [] {
    return palomet_test::RunCommand({std::string(PALOMET_PROGRAM_DIR) + "/palomet"}, "",
                                    std::chrono::seconds(30));
  });
  // Closed as soon as it appears, while the splash is still on screen.
  ASSERT_TRUE(CloseItsWindow()) << "the program showed no window";
  const palomet_test::CommandResult result = run.get();

  EXPECT_EQ(result.ExitCode, 0) << result.Err;
  EXPECT_TRUE(wxFileExists(settings)) << "settings written next to the program";
  EXPECT_EQ(ReadFile(settings).rfind("MIDIThru=", 0), 0u);
  wxRemoveFile(settings);
  if (hadSettings) {
    std::ofstream(settings) << kept;
  }
}

// A copy whose folder its user may not write keeps the settings in the
// user's configuration folder, which the first save makes.
TEST(Program, AReadOnlyCopyKeepsItsSettingsInTheUsersConfigFolder) {
  ProgramCopy copy;
  const palomet_test::CommandResult probe =
      palomet_test::RunCommand(ReadOnly(copy.Folder, "! touch \"$0/probe\" 2>/dev/null"));
  if (probe.ExitCode != 0) {
    GTEST_SKIP() << "no read-only mount here (it needs root): " << probe.Err;
  }
  const std::string config = copy.Root + "/config";

  bool closed = false;
  const palomet_test::CommandResult result = palomet_test::RunCommand(
      ReadOnly(copy.Folder, "XDG_CONFIG_HOME='" + config + "' exec \"$0/palomet\""), "",
      std::chrono::seconds(30), [&](pid_t) { closed = CloseItsWindow(); });

  ASSERT_TRUE(closed) << "the program showed no window: " << result.Err;
  EXPECT_EQ(result.ExitCode, 0) << result.Err;
  EXPECT_EQ(ReadFile(config + "/palomet/palomet.ini").rfind("MIDIThru=", 0), 0u)
      << "no settings in " << config << "/palomet";
  EXPECT_EQ(copy.Files(), std::vector<std::string>{"palomet"}) << "nothing left beside the program";
}

// SIGTERM, SIGHUP and SIGINT close the window as File > Exit does: the
// settings are saved, the note the thru left sounding is switched off, and
// the program ends with status 0.
TEST(Program, EndedByASignalItClosesAsExitDoes) {
  palomet_test::MidiCapture sampler("program-sampler");
  palomet_test::MidiSource keys("program-keys");
  const palomet_test::Bytes noteOn{0x90, 0x3C, 0x64};
  const palomet_test::Bytes noteOff{0x80, 0x3C, 0x00};
  for (int signal : {SIGTERM, SIGHUP, SIGINT}) {
    SCOPED_TRACE(strsignal(signal));
    ProgramCopy copy;
    const std::string settings = copy.Folder + "/palomet.ini";
    // Without hotkey lines, which the save adds.
    std::ofstream(settings) << "PauseTime=321\nMIDIPortName=" << sampler.PortName()
                            << "\nMIDIThruName=" << keys.PortName() << "\n";
    sampler.Clear();

    bool forwarded = false;
    bool caught = false;
    const palomet_test::CommandResult result =
        palomet_test::RunCommand({copy.Program()}, "", std::chrono::seconds(30), [&](pid_t pid) {
          // The thru from the named ports shows that the program has read
          // its settings.
          for (int i = 0; i < 400 && sampler.Snapshot().empty(); ++i) {
            keys.Send(noteOn);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
          }
          forwarded = !sampler.Snapshot().empty();
          for (int i = 0; i < 1000 && !(caught = Catches(pid, signal)); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
          }
          ::kill(pid, signal);
        });

    ASSERT_TRUE(forwarded) << "the thru never forwarded: " << result.Err;
    EXPECT_TRUE(caught) << "the program never handled the signal";
    EXPECT_EQ(result.Signal, 0) << "ended by the signal itself";
    EXPECT_EQ(result.ExitCode, 0) << result.Err;
    const std::vector<palomet_test::Bytes> got =
        sampler.WaitForBytes(1000, std::chrono::milliseconds(200));
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(palomet_test::Hex(got.back()), palomet_test::Hex(noteOff))
        << "the note the thru left sounding";
    const std::string saved = ReadFile(settings);
    EXPECT_NE(saved.find("\nPauseTime=321\n"), std::string::npos) << saved;
    EXPECT_NE(saved.find("\nHotkey 'Play'=49\n"), std::string::npos) << "not saved again";
    const std::string names = "MIDIPortName=" + sampler.PortName() +
                              "\nMIDIThruName=" + keys.PortName() + "\n" + "MIDISystem=auto\n";
    EXPECT_EQ(saved.substr(saved.size() - std::min(saved.size(), names.size())), names);
  }
}

} // namespace
} // namespace palomet_gui_test
