// The main window's status line, and what it shows when. A passing text
// (news: a warning, "Macro saved to ...") stays for PASSING_SHOWN_MS or until
// the next one; otherwise the line shows the lasting text its window keeps
// up to date (a run's progress, a recording's count, the MIDI hint).
//
// It has room for two lines of its text, so that a long message (the hint on
// which MIDI system to start, above all) goes on in a second line instead of
// being cut at the window's edge. What two lines cannot hold ends in "..."
// and is shown whole in the tooltip.
#pragma once

#include <vector>

#include <wx/statusbr.h>
#include <wx/timer.h>

class StatusLine : public wxStatusBar {
public:
  /// How long a passing text stays.
  static constexpr int PASSING_SHOWN_MS = 6000;

  explicit StatusLine(wxWindow* parent);

  /// Shows `text` for PASSING_SHOWN_MS, or until the next passing text; then
  /// the lasting text.
  void ShowPassing(const wxString& text);
  /// The text shown while no passing text is up.
  void SetLasting(const wxString& text);
  /// A passing text gives way now: the window has news of its own (a run or
  /// a recording just begun).
  void EndPassing();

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
  wxString Lasting;
  wxTimer PassingTimer;
};
