// The program itself, started from another folder and closed through its
// window's close button: it ends cleanly, also while its splash is still up,
// and keeps its settings beside itself.
#include "gui_fixture.h"

#include "run_command.h"

#include <chrono>
#include <cstring>
#include <fstream>
#include <future>
#include <sstream>
#include <thread>

#include <X11/Xlib.h>

namespace palomet_gui_test {
namespace {

// The top-level X window titled `name`, searched depth-first; 0 if none.
Window FindWindowNamed(Display* display, Window window, const char* name) {
  char* title = nullptr;
  if (XFetchName(display, window, &title) != 0 && title != nullptr) {
    const bool match = std::strcmp(title, name) == 0;
    XFree(title);
    if (match) {
      return window;
    }
  }
  Window root = 0;
  Window parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  if (XQueryTree(display, window, &root, &parent, &children, &count) == 0) {
    return 0;
  }
  Window found = 0;
  for (unsigned int i = 0; i < count && found == 0; ++i) {
    found = FindWindowNamed(display, children[i], name);
  }
  if (children != nullptr) {
    XFree(children);
  }
  return found;
}

// What the close button of a window manager sends.
void SendCloseRequest(Display* display, Window window) {
  XEvent event;
  std::memset(&event, 0, sizeof event);
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display, window, False, NoEventMask, &event);
  XFlush(display);
}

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
