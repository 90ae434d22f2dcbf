// What screen readers learn of the panel, through GTK's accessibility toolkit
// (ATK): a name for every control whose own text does not say what it is, and
// the knob arrows as two push buttons each, which a reader can press. wx has
// no accessibility layer of its own on GTK, and the arrows are drawn by the
// program: to ATK they would be one unnamed panel with nothing to do.
#pragma once

#include <functional>

#include <wx/string.h>
#include <wx/window.h>

/// Names `control` for the accessibility toolkit; a reader says `name`
/// instead of, say, the item a choice shows.
void SetAccessibleName(wxWindow* control, const wxString& name);

/// Shows the accessibility toolkit the window `arrows` as a group called
/// `name` of two push buttons, `upName` and `downName`, each with one
/// action, "click", which calls `turn` (true for the upper arrow) while
/// `arrows` is enabled. A reader's request must not wait for what the turn
/// does: `turn` should only arrange for it (wx's CallAfter).
void ExposeArrows(wxWindow* arrows, const wxString& name, const wxString& upName,
                  const wxString& downName, std::function<void(bool up)> turn);
