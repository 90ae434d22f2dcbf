// palomet_close_window TITLE SECONDS: waits up to SECONDS for a window titled
// TITLE on $DISPLAY and asks it to close, as a window manager's close button
// does. Exit status 0 when the request was sent, 1 when no such window came.
#include "x11_window.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: palomet_close_window TITLE SECONDS\n");
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "palomet_close_window: cannot open the display\n");
    return 1;
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(std::atoi(argv[2]));
  Window window = 0;
  while ((window = palomet_test::FindWindowNamed(display, DefaultRootWindow(display), argv[1])) ==
             0 &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (window == 0) {
    std::fprintf(stderr, "palomet_close_window: no window titled '%s'\n", argv[1]);
    XCloseDisplay(display);
    return 1;
  }
  palomet_test::SendCloseRequest(display, window);
  XCloseDisplay(display);
  return 0;
}
