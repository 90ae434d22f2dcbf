// Settings > "Hotkeys": a list of the 31 functions in which the user selects
// one and presses its new key.
#include "palomet_wxframe.h"

#include "accessible.h"

#include <algorithm>

Palomet_wxFrame::HotkeyConfigFrame::MywxListCtrl::MywxListCtrl(HotkeyConfigFrame* owner,
                                                               wxWindowID id, const wxPoint& pos,
                                                               const wxSize& size, long style)
    : wxListCtrl(owner, id, pos, size, style), Owner(owner) {}

Palomet_wxFrame::HotkeyConfigFrame::MywxListCtrl::~MywxListCtrl() = default;

bool Palomet_wxFrame::HotkeyConfigFrame::MywxListCtrl::ProcessEvent(wxEvent& event) {
  const wxEventType type = event.GetEventType();
  if (type == wxEVT_KEY_DOWN || type == wxEVT_KEY_UP) {
    return Owner->ProcessEvent(event);
  }
  if (type == wxEVT_CHAR && static_cast<wxKeyEvent&>(event).GetUnicodeKey() != WXK_NONE) {
    // Typing a letter would otherwise jump to the row that begins with it.
    // The arrow and page keys have no character and pass: the generic list
    // of GTK moves its selection on their character events.
    return true;
  }
  return wxListCtrl::ProcessEvent(event);
}

Palomet_wxFrame::HotkeyConfigFrame::HotkeyConfigFrame(wxWindow* parent, int id,
                                                      const wxString& title, const wxPoint& pos,
                                                      const wxSize& size, long style)
    : wxDialog(parent, id, title, pos, size, style), Owner(static_cast<Palomet_wxFrame*>(parent)),
      List(nullptr) {
  SetTitle("Hotkeys");
  SetIcon(Owner->Icon);

  auto* sizer = new wxBoxSizer(wxVERTICAL);
  auto* hint = new wxStaticText(this, wxID_ANY, "Select a function and enter a new hotkey :");
  sizer->Add(hint, 0, wxALL, 5);

  List = new MywxListCtrl(this, id, wxDefaultPosition, wxSize(260, 380),
                          wxLC_REPORT | wxLC_SINGLE_SEL | wxLC_HRULES | wxLC_VRULES);
  SetAccessibleName(List, "Hotkeys");
  List->InsertColumn(0, "Function", wxLIST_FORMAT_LEFT, 100);
  List->InsertColumn(1, "Hotkey", wxLIST_FORMAT_CENTRE, 140);
  for (size_t i = 0; i < Owner->Hotkeys.size(); ++i) {
    const Hotkey& hotkey = Owner->Hotkeys[i];
    const long row = List->InsertItem(static_cast<long>(i), FromEngineText(hotkey.Name));
    List->SetItemData(row, static_cast<long>(i));
    wxString keyName;
    Hotkey_To_wxString(static_cast<unsigned int>(hotkey.KeyCode), keyName);
    List->SetItem(row, 1, keyName);
  }
  FitColumns();
  sizer->Add(List, 0, wxALL | wxALIGN_CENTER, 5);
  SetSizer(sizer);

  // 300 x 450 at the panel's normal font, larger where the texts need it; the
  // user cannot resize it.
  const wxSize fitted = sizer->ComputeFittingWindowSize(this);
  const wxSize fixed(std::max(300, fitted.x), std::max(450, fitted.y));
  SetSize(fixed);
  SetMaxSize(fixed);
  SetMinSize(fixed);
  Layout();
}

void Palomet_wxFrame::HotkeyConfigFrame::FitColumns() {
  // The list draws its texts with a little space on each side.
  const int margin = 2 * wxMax(List->FromDIP(6), List->GetCharWidth());
  auto widest = [&](int column, int width) {
    for (long row = 0; row < List->GetItemCount(); ++row) {
      width = std::max(width, List->GetTextExtent(List->GetItemText(row, column)).x + margin);
    }
    return width;
  };
  // The key column has room for any key the user may still assign.
  int keys = List->GetTextExtent("Hotkey").x + margin;
  for (unsigned int code = 0; code <= WXK_NUMPAD_DIVIDE; ++code) {
    wxString name;
    if (Hotkey_To_wxString(code, name)) {
      keys = std::max(keys, List->GetTextExtent(name).x + margin);
    }
  }
  const int functions = widest(0, std::max(100, List->GetTextExtent("Function").x + margin));
  keys = widest(1, std::max(140, keys));
  List->SetColumnWidth(0, functions);
  List->SetColumnWidth(1, keys);
  // Both columns whole beside the scroll bar.
  const int frame = List->GetSize().x - List->GetClientSize().x;
  const int scrollBar = wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, List);
  List->SetInitialSize(
      wxSize(std::max(260, functions + keys + scrollBar + std::max(frame, 2)), 380));
}

Palomet_wxFrame::HotkeyConfigFrame::~HotkeyConfigFrame() = default;

bool Palomet_wxFrame::HotkeyConfigFrame::ProcessEvent(wxEvent& event) {
  if (event.GetEventType() == wxEVT_KEY_UP) {
    return OnKeyUp(static_cast<wxKeyEvent&>(event));
  }
  // Esc can never be a hotkey, so it is free to close the dialog as it
  // closes any other; the dialog has no button that would do it.
  if (event.GetEventType() == wxEVT_CHAR_HOOK &&
      static_cast<wxKeyEvent&>(event).GetKeyCode() == WXK_ESCAPE) {
    EndDialog(wxID_CANCEL);
    return true;
  }
  return wxDialog::ProcessEvent(event);
}

bool Palomet_wxFrame::HotkeyConfigFrame::OnKeyUp(wxKeyEvent& event) {
  const long row = List->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
  if (row < 0) {
    return false;
  }
  const unsigned int keyCode = static_cast<unsigned int>(event.GetKeyCode());
  if (!IsValidHotkey(keyCode)) {
    return false;
  }
  Owner->Hotkeys[static_cast<size_t>(row)].KeyCode = static_cast<int32_t>(keyCode);
  wxString keyName;
  Hotkey_To_wxString(keyCode, keyName);
  List->SetItem(row, 1, keyName);
  return false;
}

bool Palomet_wxFrame::HotkeyConfigFrame::IsValidHotkey(unsigned int keyCode) {
  for (const Hotkey& hotkey : Owner->Hotkeys) {
    if (static_cast<unsigned int>(hotkey.KeyCode) == keyCode) {
      return false;
    }
  }
  wxString name;
  return Hotkey_To_wxString(keyCode, name);
}

void Palomet_wxFrame::OnConfigureHotkeys(wxCommandEvent& /*event*/) {
  HotkeyConfigFrame dialog(this, ID_HOTKEY_DIALOG, "", wxDefaultPosition, wxDefaultSize,
                           wxDEFAULT_FRAME_STYLE);
  dialog.ShowModal();
}
