#include "status_line.h"

#include <wx/control.h>
#include <wx/dc.h>
#include <wx/dcclient.h>
#include <wx/textwrapper.h>

namespace {

// The lines wxTextWrapper makes of a text.
class LineCollector : public wxTextWrapper {
public:
  std::vector<wxString> Lines;

protected:
  void OnOutputLine(const wxString& line) override { Lines.push_back(line); }
};

} // namespace

StatusLine::StatusLine(wxWindow* parent)
    // No size grip on a window that cannot be resized; no wxSTB_SHOW_TIPS:
    // the tooltip is this class's.
    : wxStatusBar(parent, wxID_ANY, wxFULL_REPAINT_ON_RESIZE), PassingTimer(this) {
  // The generic status line sized itself for one line while it was made.
  InvalidateBestSize();
  SetMinHeight(GetBestSize().y - 2 * GetBorderY());
  Bind(wxEVT_TIMER, [this](wxTimerEvent&) { SetLasting(Lasting); });
  Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
    if (TextWidth() != WrappedAt) {
      Wrap();
    }
    event.Skip();
  });
}

void StatusLine::ShowPassing(const wxString& text) {
  SetStatusText(text);
  PassingTimer.StartOnce(PASSING_SHOWN_MS);
}

void StatusLine::SetLasting(const wxString& text) {
  Lasting = text;
  if (!PassingTimer.IsRunning() && GetStatusText() != Lasting) {
    SetStatusText(Lasting);
  }
}

void StatusLine::EndPassing() {
  PassingTimer.Stop();
  SetLasting(Lasting);
}

wxSize StatusLine::DoGetBestSize() const {
  const wxSize one = wxStatusBar::DoGetBestSize();
  return wxSize(one.x, one.y + (static_cast<int>(LINES) - 1) * GetCharHeight());
}

int StatusLine::TextWidth() const {
  wxRect field;
  if (!GetFieldRect(0, field)) {
    return -1;
  }
  // The generic status line keeps a border's room on each side of a text.
  return field.width - 2 * GetBorderX();
}

void StatusLine::DoUpdateStatusText(int field) {
  Wrap();
  wxStatusBar::DoUpdateStatusText(field);
}

void StatusLine::Wrap() {
  const wxString text = GetStatusText(0);
  const int width = TextWidth();
  WrappedAt = width;
  Shown.clear();
  if (text.empty() || width <= 0) {
    UnsetToolTip();
    return;
  }
  LineCollector wrapper;
  wrapper.Wrap(this, text, width);
  std::vector<wxString>& lines = wrapper.Lines;
  bool cut = false;
  if (lines.size() > LINES) {
    wxString rest;
    for (std::size_t i = LINES - 1; i < lines.size(); ++i) {
      rest += (rest.empty() ? "" : " ") + lines[i];
    }
    lines.resize(LINES);
    lines.back() = rest;
    cut = true;
  }
  // A word wider than the line stays whole in the wrapper's output.
  wxClientDC dc(this);
  dc.SetFont(GetFont());
  for (wxString& line : lines) {
    const wxString whole = line;
    line = wxControl::Ellipsize(whole, dc, wxELLIPSIZE_END, width);
    cut = cut || line != whole;
  }
  Shown = lines;
  if (cut) {
    SetToolTip(text);
  } else {
    UnsetToolTip();
  }
}

void StatusLine::DrawFieldText(wxDC& dc, const wxRect& rect, int /*field*/, int textHeight) {
  const int height = static_cast<int>(Shown.size()) * textHeight;
  int y = rect.y + (rect.height - height) / 2;
  for (const wxString& line : Shown) {
    dc.DrawText(line, rect.x + GetBorderX(), y);
    y += textHeight;
  }
}
