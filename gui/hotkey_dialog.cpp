// Settings > "Hotkeys": a list of the 31 functions in which the user selects
// one and presses its new key.
#include "palomet_wxframe.h"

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
  SetSize(300, 450);
  SetMaxSize(wxSize(300, 450));
  SetMinSize(wxSize(300, 450));

  auto* sizer = new wxBoxSizer(wxVERTICAL);
  auto* hint = new wxStaticText(this, wxID_ANY, "Select a function and enter a new hotkey :");
  sizer->Add(hint, 0, wxALL, 5);

  List = new MywxListCtrl(this, id, wxDefaultPosition, wxSize(260, 380),
                          wxLC_REPORT | wxLC_SINGLE_SEL | wxLC_HRULES | wxLC_VRULES);
  List->InsertColumn(0, "Function", wxLIST_FORMAT_LEFT, 100);
  List->InsertColumn(1, "Hotkey", wxLIST_FORMAT_CENTRE, 140);
  for (size_t i = 0; i < Owner->Hotkeys.size(); ++i) {
    const Hotkey& hotkey = Owner->Hotkeys[i];
    const long row =
        List->InsertItem(static_cast<long>(i), wxString(hotkey.Name.c_str(), wxConvISO8859_1));
    List->SetItemData(row, static_cast<long>(i));
    wxString keyName;
    Hotkey_To_wxString(static_cast<unsigned int>(hotkey.KeyCode), keyName);
    List->SetItem(row, 1, keyName);
  }
  sizer->Add(List, 0, wxALL | wxALIGN_CENTER, 5);
  SetSizer(sizer);
  Layout();
}

Palomet_wxFrame::HotkeyConfigFrame::~HotkeyConfigFrame() = default;

bool Palomet_wxFrame::HotkeyConfigFrame::ProcessEvent(wxEvent& event) {
  if (event.GetEventType() == wxEVT_KEY_UP) {
    return OnKeyUp(static_cast<wxKeyEvent&>(event));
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
