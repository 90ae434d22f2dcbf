// A program's window seen from outside, as a window manager sees it: found
// by its title and asked to close as the title bar's close button asks.
#pragma once

#include <X11/Xlib.h>

namespace palomet_test {

/// The window titled `name` at or below `window`, searched depth-first; 0 if
/// none.
Window FindWindowNamed(Display* display, Window window, const char* name);

/// Sends what a window manager's close button sends: WM_DELETE_WINDOW.
void SendCloseRequest(Display* display, Window window);

} // namespace palomet_test
