// Panel event routing: every click, knob turn and hotkey reaches the engine
// through the main window's ProcessEvent; the controls hand their keys to it.
#include "palomet_wxframe.h"

namespace {

using Frame = Palomet_wxFrame;

// What each panel button does, keyed by its control id.
struct ButtonRoute {
  int Id;
  void (*Press)(Frame& frame);
};

const ButtonRoute BUTTON_ROUTES[] = {
    {Frame::ID_SEND, [](Frame& f) { f.OnSendPush(); }},
    {Frame::ID_KNOB1, [](Frame& f) { f.Engine.OnKnobPush(0); }},
    {Frame::ID_KNOB2, [](Frame& f) { f.Engine.OnKnobPush(1); }},
    {Frame::ID_KNOB3, [](Frame& f) { f.Engine.OnKnobPush(2); }},
    {Frame::ID_KNOB4, [](Frame& f) { f.Engine.OnKnobPush(3); }},
    {Frame::ID_KNOB5, [](Frame& f) { f.Engine.OnKnobPush(4); }},
    {Frame::ID_FN1, [](Frame& f) { f.Engine.OnFunctionPush(0); }},
    {Frame::ID_FN2, [](Frame& f) { f.Engine.OnFunctionPush(1); }},
    {Frame::ID_FN3, [](Frame& f) { f.Engine.OnFunctionPush(2); }},
    {Frame::ID_FN4, [](Frame& f) { f.Engine.OnFunctionPush(3); }},
    {Frame::ID_FN5, [](Frame& f) { f.Engine.OnFunctionPush(4); }},
    {Frame::ID_FN6, [](Frame& f) { f.Engine.OnFunctionPush(5); }},
    {Frame::ID_PLAY, [](Frame& f) { f.Engine.OnPlayPush(); }},
    {Frame::ID_EDIT, [](Frame& f) { f.Engine.OnEditPush(); }},
    {Frame::ID_REC, [](Frame& f) { f.Engine.OnRecPush(); }},
    {Frame::ID_DISK, [](Frame& f) { f.Engine.OnDiskPush(); }},
    {Frame::ID_UTILITY, [](Frame& f) { f.Engine.OnUtilityPush(); }},
    {Frame::ID_COMMAND, [](Frame& f) { f.Engine.OnCommandPush(); }},
    {Frame::ID_ASSIGNABLE, [](Frame& f) { f.Engine.OnAssignablePush(); }},
    {Frame::ID_AUDITION, [](Frame& f) { f.Engine.OnAuditionPush(); }},
    {Frame::ID_CMD_ASSIGNABLE, [](Frame& f) { f.Engine.OnCommandAssignablePush(); }},
    {Frame::ID_CMD_AUDITION, [](Frame& f) { f.Engine.OnCommandAuditionPush(); }},
};

// Which knob each spin button turns.
struct SpinRoute {
  int Id;
  int Knob;
};

const SpinRoute SPIN_ROUTES[] = {
    {Frame::ID_KNOB1_SPIN, 0}, {Frame::ID_KNOB2_SPIN, 1}, {Frame::ID_KNOB3_SPIN, 2},
    {Frame::ID_KNOB4_SPIN, 3}, {Frame::ID_KNOB5_SPIN, 4},
};

const ButtonRoute* FindButtonRoute(int id) {
  for (const ButtonRoute& route : BUTTON_ROUTES) {
    if (route.Id == id) {
      return &route;
    }
  }
  return nullptr;
}

const SpinRoute* FindSpinRoute(int id) {
  for (const SpinRoute& route : SPIN_ROUTES) {
    if (route.Id == id) {
      return &route;
    }
  }
  return nullptr;
}

bool IsKeyEvent(const wxEvent& event) {
  const wxEventType type = event.GetEventType();
  return type == wxEVT_KEY_DOWN || type == wxEVT_KEY_UP || type == wxEVT_CHAR;
}

// The keyboard belongs to the hotkeys: a panel control gives its keys to the
// main window, which is always its parent.
bool ForwardKeys(wxWindow* control, wxEvent& event, bool& handled) {
  if (!IsKeyEvent(event) || control->GetParent() == nullptr) {
    return false;
  }
  handled = control->GetParent()->GetEventHandler()->ProcessEvent(event);
  return true;
}

} // namespace

bool Palomet_wxFrame::ProcessEvent(wxEvent& event) {
  const wxEventType type = event.GetEventType();
  if (type == wxEVT_KEY_DOWN) {
    return OnKeyDown(static_cast<wxKeyEvent&>(event));
  }
  if (type == wxEVT_KEY_UP) {
    return OnKeyUp(static_cast<wxKeyEvent&>(event));
  }
  if (type == wxEVT_COMMAND_BUTTON_CLICKED) {
    wxBusyCursor busy;
    if (const ButtonRoute* route = FindButtonRoute(event.GetId())) {
      CallEngine([&] { route->Press(*this); });
      return true;
    }
    return wxFrame::ProcessEvent(event);
  }
  if (type == wxEVT_SCROLL_LINEUP || type == wxEVT_SCROLL_LINEDOWN) {
    wxBusyCursor busy;
    if (const SpinRoute* route = FindSpinRoute(event.GetId())) {
      const int knob = route->Knob;
      const int steps = KnobSteps;
      if (type == wxEVT_SCROLL_LINEUP) {
        CallEngine([&] { Engine.OnKnobUp(knob, steps); });
      } else {
        CallEngine([&] { Engine.OnKnobDown(knob, steps); });
      }
      return true;
    }
    return wxFrame::ProcessEvent(event);
  }
  if (type == wxEVT_COMMAND_RADIOBUTTON_SELECTED) {
    if (event.GetId() == ID_PROGRAM_RADIO) {
      TextCtrl->SetMaxLength(8);
      TextCtrl->SetValue(TextCtrl->GetValue().Left(8));
      return true;
    }
    if (event.GetId() == ID_SAMPLEVOL_RADIO) {
      TextCtrl->SetMaxLength(16);
      return true;
    }
  }
  return wxFrame::ProcessEvent(event);
}

void Palomet_wxFrame::OnSendPush() {
  if (Engine.SamplerType == SAMPLER_A3000) {
    wxMessageDialog question(this,
                             "The 'Text Edit' routine for A3000 is still under beta-testing!!! "
                             "Are you sure you want to continue?",
                             "Palomet :: Text Edit", wxYES_NO | wxNO_DEFAULT | wxICON_ERROR);
    if (question.ShowModal() != wxID_YES) {
      return;
    }
  }
  if (TextEditWarnItem->IsChecked()) {
    wxMessageDialog question(this,
                             "Unless you are in a 'Text Edit' mode (e.g. after 'rename' for "
                             "A4000/A5000's), this may cause harm.\nAre you sure you want to "
                             "continue?",
                             "Palomet :: Text Edit", wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION);
    if (question.ShowModal() != wxID_YES) {
      return;
    }
  }
  // The sampler's names are 8-bit text; characters beyond Latin-1 are passed
  // on as '?' for the engine to judge.
  const wxString value = TextCtrl->GetValue();
  std::string text;
  for (wxUniChar c : value) {
    const auto code = c.GetValue();
    text.push_back(code < 256 ? static_cast<char>(code) : '?');
  }
  Engine.SendText(text);
}

bool Palomet_wxFrame::MywxButton::ProcessEvent(wxEvent& event) {
  bool handled = false;
  return ForwardKeys(this, event, handled) ? handled : wxButton::ProcessEvent(event);
}

bool Palomet_wxFrame::MywxChoice::ProcessEvent(wxEvent& event) {
  bool handled = false;
  return ForwardKeys(this, event, handled) ? handled : wxChoice::ProcessEvent(event);
}

bool Palomet_wxFrame::MywxSpinButton::ProcessEvent(wxEvent& event) {
  bool handled = false;
  return ForwardKeys(this, event, handled) ? handled : wxSpinButton::ProcessEvent(event);
}

bool Palomet_wxFrame::MywxRadioButton::ProcessEvent(wxEvent& event) {
  bool handled = false;
  return ForwardKeys(this, event, handled) ? handled : wxRadioButton::ProcessEvent(event);
}

bool Palomet_wxFrame::MywxTextCtrl::ProcessEvent(wxEvent& event) {
  const bool handled = wxTextCtrl::ProcessEvent(event);
  // Key releases stop here: typing a name must not fire the hotkeys.
  return event.GetEventType() == wxEVT_KEY_UP ? true : handled;
}
