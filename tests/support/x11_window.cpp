/*
 * Talks to the X server through plain Xlib, over a connection the caller opens and keeps. Titles,
 * child lists and images that Xlib allocates are freed here.
 */
#include "x11_window.h"

#include <cstring>

#include <X11/Xutil.h>

namespace palomet_test {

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
  // Failure counts as not found, so a window that cannot be queried ends only its own branch of
  // the search.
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

void SendCloseRequest(Display* display, Window window) {
  XEvent event;
  std::memset(&event, 0, sizeof event);
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  // With an empty event mask the server delivers the event to the client that created the window.
  // XFlush then pushes it out, as Xlib may otherwise keep it buffered.
  XSendEvent(display, window, False, NoEventMask, &event);
  XFlush(display);
}

int DarkPixels(Display* display, int x, int y, int width, int height) {
  // Read from the server, not through the toolkit: what the user sees.
  XImage* image = XGetImage(display, DefaultRootWindow(display), x, y, static_cast<unsigned>(width),
                            static_cast<unsigned>(height), AllPlanes, ZPixmap);
  if (image == nullptr) {
    return -1;
  }
  int dark = 0;
  for (int row = 0; row < height; ++row) {
    for (int column = 0; column < width; ++column) {
      const unsigned long pixel = XGetPixel(image, column, row);
      // Dividing by the mask cancels the channel's position, so the pixel layout does not matter:
      // with mask 0xFF0000, a red of 0x7F0000 gives 127, dark, and 0x800000 gives 128, not dark.
      const auto red = (pixel & image->red_mask) * 255 / image->red_mask;
      const auto green = (pixel & image->green_mask) * 255 / image->green_mask;
      const auto blue = (pixel & image->blue_mask) * 255 / image->blue_mask;
      dark += red < 128 && green < 128 && blue < 128 ? 1 : 0;
    }
  }
  XDestroyImage(image);
  return dark;
}

} // namespace palomet_test
