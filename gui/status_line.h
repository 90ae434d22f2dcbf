// The main window's status line. It has room for two lines of its text, so
// that a long message (the hint on which MIDI system to start, above all)
// goes on in a second line instead of being cut at the window's edge. What
// two lines cannot hold ends in "..." and is shown whole in the tooltip.
#pragma once

#include <vector>

#include <wx/statusbr.h>

class StatusLine : public wxStatusBar {
public:
  explicit StatusLine(wxWindow* parent);

  /// The lines the status line shows for its text, as it draws them.
  const std::vector<wxString>& Lines() const { return Shown; }

protected:
  wxSize DoGetBestSize() const override;
  void DoUpdateStatusText(int field) override;
  void DrawFieldText(wxDC& dc, const wxRect& rect, int field, int textHeight) override;

private:
  static constexpr std::size_t LINES = 2;

  // Breaks the text into the lines that fit the field, at spaces.
  void Wrap();
  int TextWidth() const;

  std::vector<wxString> Shown;
  int WrappedAt = -1;
};
