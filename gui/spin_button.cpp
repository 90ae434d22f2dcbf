// A knob's turn control: two arrows, one above the other, drawn by the
// program. GTK's own spin button lays its buttons side by side as "-" and
// "+", needs more than four times the width and reads "+" where the knob
// turns back; this one is drawn the way the sampler's users know it.
#include "palomet_wxframe.h"

#include <algorithm>

#include <wx/dcbuffer.h>
#include <wx/renderer.h>

namespace {

// An arrow held down turns once at once, again after the first delay and
// then at a steady rate, as GTK's spin buttons do.
constexpr int REPEAT_FIRST_DELAY_MS = 500;
constexpr int REPEAT_INTERVAL_MS = 50;

// The size at the panel's normal font (see PanelPixels); a larger font makes
// it larger.
constexpr int ARROWS_WIDTH = 15;
constexpr int ARROWS_HEIGHT = 25;

// A filled triangle pointing up or down, centred in `box`.
void DrawTriangle(wxDC& dc, const wxRect& box, bool up, const wxColour& colour) {
  // Odd widths keep the tip on a whole pixel.
  int width = std::min(box.width - 6, (box.height - 4) * 2);
  width = std::max(3, width - (width + 1) % 2);
  const int height = (width + 1) / 2;
  const int left = box.x + (box.width - width) / 2;
  const int top = box.y + (box.height - height) / 2;
  const int tipY = up ? top : top + height - 1;
  const int baseY = up ? top + height - 1 : top;
  const wxPoint corners[] = {{left, baseY}, {left + width - 1, baseY}, {left + width / 2, tipY}};
  dc.SetPen(wxPen(colour));
  dc.SetBrush(wxBrush(colour));
  dc.DrawPolygon(3, corners);
}

} // namespace

Palomet_wxFrame::MywxSpinButton::MywxSpinButton(wxWindow* parent, wxWindowID id, const wxPoint& pos,
                                                const wxSize& size, long style,
                                                const wxString& name)
    : wxControl(parent, id, pos, size, (style & ~wxBORDER_MASK) | wxBORDER_NONE, wxDefaultValidator,
                name),
      Repeat(this) {
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  SetInitialSize(size);
  Bind(wxEVT_PAINT, &MywxSpinButton::OnPaint, this);
  for (const wxEventTypeTag<wxMouseEvent>& type :
       {wxEVT_LEFT_DOWN, wxEVT_LEFT_DCLICK, wxEVT_LEFT_UP, wxEVT_MOTION, wxEVT_ENTER_WINDOW,
        wxEVT_LEAVE_WINDOW}) {
    Bind(type, &MywxSpinButton::OnMouse, this);
  }
  Bind(wxEVT_MOUSEWHEEL, &MywxSpinButton::OnWheel, this);
  Bind(wxEVT_MOUSE_CAPTURE_LOST, [this](wxMouseCaptureLostEvent&) { Release(); });
  Bind(wxEVT_TIMER, &MywxSpinButton::OnRepeat, this);
  // The focus is drawn as a frame around both arrows.
  Bind(wxEVT_SET_FOCUS, [this](wxFocusEvent& event) {
    Refresh();
    event.Skip();
  });
  Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& event) {
    Refresh();
    event.Skip();
  });
}

Palomet_wxFrame::MywxSpinButton::~MywxSpinButton() = default;

wxSize Palomet_wxFrame::MywxSpinButton::DoGetBestSize() const {
  // Each arrow is a little more than a line of the panel's text high.
  const int line = GetCharHeight();
  return wxSize(std::max(PanelPixels(ARROWS_WIDTH), line + 2),
                std::max(PanelPixels(ARROWS_HEIGHT), line + 8));
}

wxRect Palomet_wxFrame::MywxSpinButton::ArrowRect(bool upper) const {
  const wxSize size = GetClientSize();
  const int upperHeight = size.y / 2;
  return upper ? wxRect(0, 0, size.x, upperHeight)
               : wxRect(0, upperHeight, size.x, size.y - upperHeight);
}

Palomet_wxFrame::MywxSpinButton::Arrow
Palomet_wxFrame::MywxSpinButton::ArrowAt(const wxPoint& point) const {
  if (ArrowRect(true).Contains(point)) {
    return ARROW_UP;
  }
  return ArrowRect(false).Contains(point) ? ARROW_DOWN : ARROW_NONE;
}

void Palomet_wxFrame::MywxSpinButton::Turn(Arrow arrow) {
  wxSpinEvent event(arrow == ARROW_UP ? wxEVT_SCROLL_LINEUP : wxEVT_SCROLL_LINEDOWN, GetId());
  event.SetEventObject(this);
  // Travels to the main window like any command event.
  HandleWindowEvent(event);
}

void Palomet_wxFrame::MywxSpinButton::TurnSoon(bool up) {
  CallAfter([this, up] { Turn(up ? ARROW_UP : ARROW_DOWN); });
}

void Palomet_wxFrame::MywxSpinButton::Release() {
  Repeat.Stop();
  if (Pressed != ARROW_NONE) {
    Pressed = ARROW_NONE;
    Armed = false;
    Refresh();
  }
}

void Palomet_wxFrame::MywxSpinButton::OnMouse(wxMouseEvent& event) {
  const Arrow under = ArrowAt(event.GetPosition());
  const wxEventType type = event.GetEventType();
  if (type == wxEVT_LEFT_DOWN || type == wxEVT_LEFT_DCLICK) {
    // A quick second click is a second turn, not a double click.
    if (under == ARROW_NONE) {
      return;
    }
    SetFocus();
    if (!HasCapture()) {
      CaptureMouse();
    }
    Pressed = under;
    Armed = true;
    Refresh();
    Update();
    Repeat.StartOnce(REPEAT_FIRST_DELAY_MS);
    Turn(under);
    return;
  }
  if (type == wxEVT_LEFT_UP) {
    if (HasCapture()) {
      ReleaseMouse();
    }
    Release();
    return;
  }
  const Arrow hovered = type == wxEVT_LEAVE_WINDOW ? ARROW_NONE : under;
  const bool armed = Pressed != ARROW_NONE && under == Pressed;
  if (hovered != Hovered || armed != Armed) {
    Hovered = hovered;
    Armed = armed;
    Refresh();
  }
  event.Skip();
}

void Palomet_wxFrame::MywxSpinButton::OnRepeat(wxTimerEvent& /*event*/) {
  if (Pressed == ARROW_NONE) {
    return;
  }
  // The turn may take a while (the pause before each message); the next one
  // is timed from its end, so that held arrows never queue up turns.
  if (Armed) {
    Turn(Pressed);
  }
  if (Pressed != ARROW_NONE) {
    Repeat.StartOnce(REPEAT_INTERVAL_MS);
  }
}

void Palomet_wxFrame::MywxSpinButton::OnWheel(wxMouseEvent& event) {
  if (event.GetWheelAxis() != wxMOUSE_WHEEL_VERTICAL || event.GetWheelDelta() <= 0) {
    event.Skip();
    return;
  }
  // Rolling away from the user is the upper arrow. Fine-grained wheels send
  // parts of a notch; a turn is made for each whole one.
  WheelRotation += event.GetWheelRotation();
  const int delta = event.GetWheelDelta();
  while (WheelRotation >= delta) {
    WheelRotation -= delta;
    Turn(ARROW_UP);
  }
  while (WheelRotation <= -delta) {
    WheelRotation += delta;
    Turn(ARROW_DOWN);
  }
}

void Palomet_wxFrame::MywxSpinButton::OnPaint(wxPaintEvent& /*event*/) {
  wxAutoBufferedPaintDC dc(this);
  dc.SetBackground(wxBrush(GetParent()->GetBackgroundColour()));
  dc.Clear();
  wxRendererNative& renderer = wxRendererNative::Get();
  const wxColour ink =
      wxSystemSettings::GetColour(IsEnabled() ? wxSYS_COLOUR_BTNTEXT : wxSYS_COLOUR_GRAYTEXT);
  for (Arrow arrow : {ARROW_UP, ARROW_DOWN}) {
    const wxRect box = ArrowRect(arrow == ARROW_UP);
    int flags = 0;
    if (!IsEnabled()) {
      flags |= wxCONTROL_DISABLED;
    } else if (Pressed == arrow && Armed) {
      flags |= wxCONTROL_PRESSED;
    } else if (Hovered == arrow) {
      flags |= wxCONTROL_CURRENT;
    }
    renderer.DrawPushButton(this, dc, box, flags);
    DrawTriangle(dc, box, arrow == ARROW_UP, ink);
  }
  if (HasFocus()) {
    renderer.DrawFocusRect(this, dc, GetClientRect().Deflate(1), wxCONTROL_FOCUSED);
  }
}
