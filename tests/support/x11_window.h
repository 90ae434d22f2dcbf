// A program's window seen from outside, as a window manager sees it: found
// by its title and asked to close as the title bar's close button asks; and
// what the screen shows, as the X server holds it.
#pragma once

#include <X11/Xlib.h>

namespace palomet_test {

/// The window titled `name` at or below `window`, searched depth-first; 0 if
/// none.
Window FindWindowNamed(Display* display, Window window, const char* name);

/// Sends what a window manager's close button sends: WM_DELETE_WINDOW.
void SendCloseRequest(Display* display, Window window);

/// How many pixels of the screen's rectangle at `x`, `y` (`width` by
/// `height`) are dark (red, green and blue each below half), as the screen
/// shows them now: text, mostly.
int DarkPixels(Display* display, int x, int y, int width, int height);

} // namespace palomet_test
