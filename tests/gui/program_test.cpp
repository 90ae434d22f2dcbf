// The program itself, started from another folder and closed through its
// window's close button: it ends cleanly, also while its splash is still up,
// and keeps its settings beside itself.
#include "gui_fixture.h"

#include "run_command.h"
#include "x11_window.h"

#include <chrono>
#include <fstream>
#include <future>
#include <sstream>
#include <thread>

namespace palomet_gui_test {
namespace {

using palomet_test::FindWindowNamed;
using palomet_test::SendCloseRequest;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(Program, ClosedByItsWindowItSavesBesideItselfAndEnds) {
  const std::string settings = std::string(PALOMET_PROGRAM_DIR) + "/palomet.ini";
  // The build folder may hold the settings of someone's own runs.
  const bool hadSettings = wxFileExists(settings);
  const std::string kept = hadSettings ? ReadFile(settings) : std::string();
  if (hadSettings) {
    wxRemoveFile(settings);
  }

  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr);
  auto run = std::async(std::launch::async, [] {
    return palomet_test::RunCommand({std::string(PALOMET_PROGRAM_DIR) + "/palomet"}, "",
                                    std::chrono::seconds(30));
  });
  // Closed as soon as it appears, while the splash is still on screen.
  Window window = 0;
  for (int i = 0; i < 1000 && window == 0; ++i) {
    window = FindWindowNamed(display, DefaultRootWindow(display), "Palomet");
    if (window == 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  ASSERT_NE(window, 0u) << "the program showed no window";
  SendCloseRequest(display, window);
  const palomet_test::CommandResult result = run.get();
  XCloseDisplay(display);

  EXPECT_EQ(result.ExitCode, 0) << result.Err;
  EXPECT_TRUE(wxFileExists(settings)) << "settings written next to the program";
  EXPECT_EQ(ReadFile(settings).rfind("MIDIThru=", 0), 0u);
  wxRemoveFile(settings);
  if (hadSettings) {
    std::ofstream(settings) << kept;
  }
}

} // namespace
} // namespace palomet_gui_test
