// The MIDI monitor window, and the View menu's item that opens it.
#include "monitor_window.h"

#include "accessible.h"
#include "atomic_file.h"
#include "palomet_wxframe.h"

#include <algorithm>
#include <cstring>

#include <wx/clipbrd.h>
#include <wx/display.h>
#include <wx/filedlg.h>

namespace {

// The list asks for cells by column number, so this order has to match the order of the
// AppendColumn calls.
enum MonitorColumn { COLUMN_TIME, COLUMN_DIRECTION, COLUMN_BYTES, COLUMN_MEANING };

// Starting at -1 makes the search include row 0. Rows come back in ascending order, so copied text
// keeps the order of the list.
std::vector<long> SelectedRows(const wxListCtrl* list) {
  std::vector<long> rows;
  for (long row = list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); row >= 0;
       row = list->GetNextItem(row, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED)) {
    rows.push_back(row);
  }
  return rows;
}

// The value 0 under the selection mask clears that one state and leaves others, such as the focus,
// alone.
void Deselect(wxListCtrl* list, const std::vector<long>& rows) {
  for (long row : rows) {
    list->SetItemState(row, 0, wxLIST_STATE_SELECTED);
  }
}

} // namespace

// A virtual list stores no texts: it knows a row count and asks for the cells it draws, so the
// events live in the owning frame alone.
MidiMonitorFrame::MywxMonitorList::MywxMonitorList(wxWindow* parent, MidiMonitorFrame* owner)
    : wxListCtrl(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                 wxLC_REPORT | wxLC_VIRTUAL | wxLC_HRULES),
      Owner(owner) {
  SetFont(wxFontInfo(9).Family(wxFONTFAMILY_TELETYPE));
  AppendColumn("Time (ms)", wxLIST_FORMAT_RIGHT, 90);
  AppendColumn("Direction", wxLIST_FORMAT_LEFT, 80);
  AppendColumn("Bytes", wxLIST_FORMAT_LEFT, 380);
  AppendColumn("Meaning", wxLIST_FORMAT_LEFT, 300);
  ErrorAttr.SetTextColour(*wxRED);
  WarningAttr.SetTextColour(wxColour(160, 90, 0));
}

// Called for one cell at a time. The frame caches the last row it worded, so the columns of a row
// drawn in turn share one conversion.
wxString MidiMonitorFrame::MywxMonitorList::OnGetItemText(long item, long column) const {
  const MonitorLine& line = Owner->Line(item);
  switch (column) {
  case COLUMN_TIME:
    return line.Time;
  case COLUMN_DIRECTION:
    return line.Direction;
  case COLUMN_BYTES:
    return FromEngineText(line.Hex);
  default:
    return FromEngineText(line.Meaning);
  }
}

// Looks at the event itself, as the colour needs no wording. Null means the list's normal look.
wxItemAttr* MidiMonitorFrame::MywxMonitorList::OnGetItemAttr(long item) const {
  const MonitorDirection direction = Owner->Shown()[static_cast<std::size_t>(item)].Direction;
  if (direction == MONITOR_ERROR) {
    return &ErrorAttr;
  }
  return direction == MONITOR_WARNING ? &WarningAttr : nullptr;
}

MidiMonitorFrame::MidiMonitorFrame(Palomet_wxFrame* owner)
    : wxFrame(owner, wxID_ANY, "Palomet :: MIDI monitor", wxDefaultPosition, wxSize(900, 420)),
      Owner(owner) {
  // Nothing done here may reach the main window: its routing would take a
  // click for a panel control's, and its keys are the hotkeys.
  SetExtraStyle(GetExtraStyle() | wxWS_EX_BLOCK_EVENTS);
  SetIcon(owner->Icon);

  auto* panel = new wxPanel(this);
  List = new MywxMonitorList(panel, this);
  SetAccessibleName(List, "MIDI messages");
  TimingBox = new wxCheckBox(panel, wxID_ANY, "Show clock and active sensing");
  PauseBox = new wxCheckBox(panel, wxID_ANY, "Pause");
  ClearButton = new wxButton(panel, wxID_ANY, "Clear");
  CopyButton = new wxButton(panel, wxID_ANY, "Copy");
  SaveButton = new wxButton(panel, wxID_ANY, "Save...");
  DroppedText = new wxStaticText(panel, wxID_ANY, "");

  auto* controls = new wxBoxSizer(wxHORIZONTAL);
  controls->Add(TimingBox, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 12);
  controls->Add(PauseBox, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 12);
  controls->Add(DroppedText, 1, wxALIGN_CENTER_VERTICAL | wxRIGHT, 12);
  controls->Add(ClearButton, 0, wxRIGHT, 4);
  controls->Add(CopyButton, 0, wxRIGHT, 4);
  controls->Add(SaveButton, 0);
  auto* top = new wxBoxSizer(wxVERTICAL);
  top->Add(List, 1, wxEXPAND | wxALL, 4);
  top->Add(controls, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 4);
  panel->SetSizer(top);

  TimingBox->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { OnTimingFilter(); });
  PauseBox->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { OnPause(); });
  ClearButton->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnClear(); });
  CopyButton->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnCopy(); });
  SaveButton->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnSave(); });
  List->Bind(wxEVT_KEY_DOWN, [this](wxKeyEvent& event) {
    if (event.GetKeyCode() == 'C' && event.GetModifiers() == wxMOD_CONTROL) {
      OnCopy();
      return;
    }
    event.Skip();
  });
  CloseOnEscape(this);
  Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) {
    // Let go of the engine now: the window itself goes a little later, when
    // the main window (and its engine) may be gone already.
    Detach();
    Destroy();
  });

  Opened = std::chrono::steady_clock::now();
  Owner->Engine.Monitor.Start();
  Timer.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { TakeEvents(); });
  Timer.Start(POLL_INTERVAL_MS);
}

// Covers the window being deleted without a close event, as CloseMonitor does.
MidiMonitorFrame::~MidiMonitorFrame() {
  Detach();
}

// A null Owner marks a window that has already let go, so the second call, from the destructor
// after a close, does nothing.
void MidiMonitorFrame::Detach() {
  if (Owner == nullptr) {
    return;
  }
  // The timer stops first because its handler reaches the engine through Owner, which is null from
  // here on.
  Timer.Stop();
  // Nobody watches any more: the engine's send path goes back to costing
  // one load.
  Owner->Engine.Monitor.Stop();
  // With the pointer cleared, the View menu can open a new monitor while this window still waits
  // to be destroyed.
  Owner->MonitorFrame = nullptr;
  Owner = nullptr;
}

// Each list has its own limit, so a flood of clock events pushes old lines out of Everything but
// not out of Quiet. The event is copied into Quiet before it is moved into Everything; the other
// order would copy an emptied event.
void MidiMonitorFrame::Lines::Add(MonitorEvent event) {
  if (!IsTiming_MonitorEvent(event)) {
    Quiet.push_back(event);
    if (Quiet.size() > LINES_KEPT) {
      Quiet.pop_front();
    }
  }
  Everything.push_back(std::move(event));
  if (Everything.size() > LINES_KEPT) {
    Everything.pop_front();
  }
}

void MidiMonitorFrame::Lines::Clear() {
  Everything.clear();
  Quiet.clear();
}

// Row numbers are indexes into this list, so they change meaning when the box is switched or lines
// fall off the front.
const std::deque<MonitorEvent>& MidiMonitorFrame::Shown() const {
  return TimingBox->IsChecked() ? Kept.Everything : Kept.Quiet;
}

// The reference holds until another row is asked for. The cache is keyed by row number alone, so
// whatever changes the shown list must reset CachedRow, which ShowLines does.
const MonitorLine& MidiMonitorFrame::Line(long row) const {
  if (row != CachedRow) {
    CachedLine = Words_MonitorEvent(Shown()[static_cast<std::size_t>(row)], Opened);
    CachedRow = row;
  }
  return CachedLine;
}

wxString MidiMonitorFrame::LineText(long row) const {
  return FromEngineText(Text_MonitorLine(Line(row)));
}

wxString MidiMonitorFrame::SelectedText() const {
  wxString text;
  for (long row : SelectedRows(List)) {
    text += LineText(row) + "\n";
  }
  return text;
}

void MidiMonitorFrame::TakeEvents() {
  std::vector<MonitorEvent> events;
  const std::size_t dropped = Owner->Engine.Monitor.Take(events);
  if (dropped > 0) {
    Dropped += dropped;
    ShowDropped();
  }
  if (events.empty()) {
    return;
  }
  // Events are still taken from the engine during a pause, but wait in Held so that the rows on
  // screen stand still.
  if (PauseBox->IsChecked()) {
    for (MonitorEvent& event : events) {
      Held.Add(std::move(event));
    }
    return;
  }
  // Lines lost from the front are worked out from sizes. With a limit of 100, 98 lines before and
  // 5 added leave 100, so 98 + 5 - 100 = 3 were trimmed.
  const std::size_t before = Shown().size();
  std::size_t added = 0;
  for (MonitorEvent& event : events) {
    // Counts what enters the view now shown, and has to look at the event before the next line
    // moves it away.
    added += TimingBox->IsChecked() || !IsTiming_MonitorEvent(event) ? 1 : 0;
    Kept.Add(std::move(event));
  }
  ShowLines(before + added - Shown().size());
}

void MidiMonitorFrame::ShowLines(std::size_t trimmed) {
  CachedRow = -1;
  const long count = static_cast<long>(Shown().size());
  if (trimmed > 0) {
    // The selection stays on its lines as they move up.
    const std::vector<long> selected = SelectedRows(List);
    Deselect(List, selected);
    for (long row : selected) {
      if (row >= static_cast<long>(trimmed) && row - static_cast<long>(trimmed) < count) {
        List->SetItemState(row - static_cast<long>(trimmed), wxLIST_STATE_SELECTED,
                           wxLIST_STATE_SELECTED);
      }
    }
  }
  List->SetItemCount(count);
  if (count > 0) {
    // The list lays its rows out again only when it next idles, and skips
    // every paint until then: GTK would show it blank for a frame or more at
    // each new batch of lines (for long after a pause ends). Placing a row
    // lays them out now, and the list is painted at once.
    const long top = std::min(List->GetTopItem(), count - 1);
    List->EnsureVisible(PauseBox->IsChecked() ? std::max(top, 0L) : count - 1);
  }
  List->Refresh();
  List->Update();
}

// Ticking the box needs no work here, as TakeEvents looks at it; clearing it appends what was
// held.
void MidiMonitorFrame::OnPause() {
  if (PauseBox->IsChecked()) {
    return;
  }
  const std::size_t before = Shown().size();
  const std::size_t added = TimingBox->IsChecked() ? Held.Everything.size() : Held.Quiet.size();
  // The two lists are joined separately and not through Add, which would put the quiet events of
  // Everything into Quiet a second time.
  for (MonitorEvent& event : Held.Everything) {
    Kept.Everything.push_back(std::move(event));
  }
  for (MonitorEvent& event : Held.Quiet) {
    Kept.Quiet.push_back(std::move(event));
  }
  Held.Clear();
  for (std::deque<MonitorEvent>* lines : {&Kept.Everything, &Kept.Quiet}) {
    while (lines->size() > LINES_KEPT) {
      lines->pop_front();
    }
  }
  ShowLines(before + added - Shown().size());
}

void MidiMonitorFrame::OnTimingFilter() {
  // Another view: no selection carries over.
  Deselect(List, SelectedRows(List));
  ShowLines(0);
}

void MidiMonitorFrame::OnClear() {
  Kept.Clear();
  // Without this, events held during a pause would come back when it ends.
  Held.Clear();
  Dropped = 0;
  ShowDropped();
  Deselect(List, SelectedRows(List));
  ShowLines(0);
}

void MidiMonitorFrame::OnCopy() {
  const wxString text = SelectedText();
  if (text.empty()) {
    return;
  }
  wxClipboardLocker locker;
  if (!locker) {
    return;
  }
  // The clipboard takes ownership of the data object, so it is not deleted here.
  wxTheClipboard->SetData(new wxTextDataObject(text));
}

void MidiMonitorFrame::OnSave() {
  wxFileDialog dialog(this, "Save the monitor's lines", "", "midi-monitor.txt",
                      "Text files (*.txt)|*.txt|All files (*.*)|*.*",
                      wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
  if (dialog.ShowModal() != wxID_OK) {
    return;
  }
  // Built after the dialog closes, since the timer can go on adding lines while it is open. The
  // whole current view is written, whatever is selected; events held by a pause are not in it.
  std::string text;
  const std::deque<MonitorEvent>& shown = Shown();
  for (const MonitorEvent& event : shown) {
    text += Text_MonitorLine(Words_MonitorEvent(event, Opened)) + "\n";
  }
  const std::string path = dialog.GetPath().mb_str(wxConvFile).data();
  // Zero means success; any other value is an error number that strerror can word.
  if (const int error = Write_AtomicFile(path, text, ATOMIC_REPLACE); error != 0) {
    wxMessageDialog box(this,
                        FromEngineText("The lines could not be saved to " + path + " (" +
                                       std::strerror(error) + ")."),
                        "Palomet :: MIDI monitor", wxOK | wxICON_ERROR);
    box.ShowModal();
  }
}

void MidiMonitorFrame::ShowDropped() {
  DroppedText->SetLabel(Dropped == 0 ? wxString()
                                     : wxString::Format("%zu events dropped: they came faster "
                                                        "than the monitor could take them",
                                                        Dropped));
}

namespace {

// Where a window of `size` goes beside `main` on `screen` without covering
// it: right, left, below or above, the first side it fits on; else the side
// with the most room, the window made as small as that room.
wxRect BesideWindow(const wxRect& main, wxSize size, const wxRect& screen) {
  constexpr int GAP = 8;
  const wxRect sides[] = {
      wxRect(wxPoint(main.GetRight() + 1 + GAP, screen.y),
             wxPoint(screen.GetRight(), screen.GetBottom())),
      wxRect(wxPoint(screen.x, screen.y), wxPoint(main.x - 1 - GAP, screen.GetBottom())),
      wxRect(wxPoint(screen.x, main.GetBottom() + 1 + GAP),
             wxPoint(screen.GetRight(), screen.GetBottom())),
      wxRect(wxPoint(screen.x, screen.y), wxPoint(screen.GetRight(), main.y - 1 - GAP)),
  };
  const wxRect* chosen = nullptr;
  for (const wxRect& side : sides) {
    if (side.width >= size.x && side.height >= size.y) {
      chosen = &side;
      break;
    }
  }
  if (chosen == nullptr) {
    chosen = &sides[0];
    for (const wxRect& side : sides) {
      if (std::max(side.width, 0) * std::max(side.height, 0) >
          std::max(chosen->width, 0) * std::max(chosen->height, 0)) {
        chosen = &side;
      }
    }
    size.DecTo(wxSize(std::max(chosen->width, 1), std::max(chosen->height, 1)));
  }
  // Level with the main window (right or left) or below its left edge.
  const bool across = chosen == &sides[0] || chosen == &sides[1];
  wxPoint at(chosen == &sides[1] ? chosen->GetRight() + 1 - size.x : chosen->x,
             chosen == &sides[3] ? chosen->GetBottom() + 1 - size.y : chosen->y);
  if (across) {
    at.y = std::clamp(main.y, chosen->y, std::max(chosen->y, chosen->GetBottom() + 1 - size.y));
  } else {
    at.x = std::clamp(main.x, chosen->x, std::max(chosen->x, chosen->GetRight() + 1 - size.x));
  }
  return wxRect(at, size);
}

} // namespace

void Palomet_wxFrame::OnViewMonitor(wxCommandEvent& /*event*/) {
  if (MonitorFrame == nullptr) {
    MonitorFrame = new MidiMonitorFrame(this);
    // As its help page says: beside the main window, not over its panel.
    const int display = wxDisplay::GetFromWindow(this);
    const wxRect screen =
        wxDisplay(display == wxNOT_FOUND ? 0u : static_cast<unsigned>(display)).GetClientArea();
    MonitorFrame->SetSize(BesideWindow(GetScreenRect(), MonitorFrame->GetSize(), screen));
  }
  MonitorFrame->Show();
  MonitorFrame->Raise();
}

void Palomet_wxFrame::CloseMonitor() {
  // Gone before the engine it watches; its destructor clears the pointer.
  // (One the user closed has let go of the engine already.)
  delete MonitorFrame;
}
