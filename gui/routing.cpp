// Panel event routing: every click, knob turn and hotkey reaches the engine
// through the main window's ProcessEvent; the controls hand their keys to it.
#include "palomet_wxframe.h"

#include <iterator>

namespace {

using Frame = Palomet_wxFrame;

// The window id of each panel control's button or spin button: a button
// presses its control, a spin button turns its knob.
struct PanelWindow {
  PanelControlId Control;
  int Id;
};

// Read in both directions: WindowIdOf goes from control to id, PanelControlOfWindow from id to
// control. Both stop at the first match, so a control or an id must stand in one row only.
// EnablePanel walks the same rows, so a row added here is also enabled and disabled with the rest.
const PanelWindow PANEL_WINDOWS[] = {
    {CONTROL_PLAY, Frame::ID_PLAY},
    {CONTROL_EDIT, Frame::ID_EDIT},
    {CONTROL_REC, Frame::ID_REC},
    {CONTROL_DISK, Frame::ID_DISK},
    {CONTROL_UTILITY, Frame::ID_UTILITY},
    {CONTROL_COMMAND, Frame::ID_COMMAND},
    {CONTROL_ASSIGNABLE, Frame::ID_ASSIGNABLE},
    {CONTROL_AUDITION, Frame::ID_AUDITION},
    {CONTROL_CMD_ASSIGNABLE, Frame::ID_CMD_ASSIGNABLE},
    {CONTROL_CMD_AUDITION, Frame::ID_CMD_AUDITION},
    {CONTROL_FN1, Frame::ID_FN1},
    {CONTROL_FN2, Frame::ID_FN2},
    {CONTROL_FN3, Frame::ID_FN3},
    {CONTROL_FN4, Frame::ID_FN4},
    {CONTROL_FN5, Frame::ID_FN5},
    {CONTROL_FN6, Frame::ID_FN6},
    {CONTROL_KNOB1_PUSH, Frame::ID_KNOB1},
    {CONTROL_KNOB2_PUSH, Frame::ID_KNOB2},
    {CONTROL_KNOB3_PUSH, Frame::ID_KNOB3},
    {CONTROL_KNOB4_PUSH, Frame::ID_KNOB4},
    {CONTROL_KNOB5_PUSH, Frame::ID_KNOB5},
    {CONTROL_KNOB1_TURN, Frame::ID_KNOB1_SPIN},
    {CONTROL_KNOB2_TURN, Frame::ID_KNOB2_SPIN},
    {CONTROL_KNOB3_TURN, Frame::ID_KNOB3_SPIN},
    {CONTROL_KNOB4_TURN, Frame::ID_KNOB4_SPIN},
    {CONTROL_KNOB5_TURN, Frame::ID_KNOB5_SPIN},
};
// Compares the number of rows only: a control listed twice while another is left out still
// compiles.
static_assert(std::size(PANEL_WINDOWS) == PANEL_CONTROL_COUNT, "one window per panel control");

bool IsKeyEvent(const wxEvent& event) {
  const wxEventType type = event.GetEventType();
  return type == wxEVT_KEY_DOWN || type == wxEVT_KEY_UP || type == wxEVT_CHAR;
}

// The keyboard belongs to the hotkeys: a panel control gives its keys to the
// main window, which is always its parent.
bool ForwardKeys(wxWindow* control, wxEvent& event, bool& handled) {
  // On false `handled` is left as it was; the callers read it only after true and otherwise use
  // their base class.
  if (!IsKeyEvent(event) || control->GetParent() == nullptr) {
    return false;
  }
  // The parent's answer is passed back, and the control's own class does not see the key, so a
  // focused button is not pressed by the space bar.
  handled = control->GetParent()->GetEventHandler()->ProcessEvent(event);
  return true;
}

} // namespace

// Gives wxID_NONE for a control that has no row.
int Palomet_wxFrame::WindowIdOf(PanelControlId control) {
  for (const PanelWindow& window : PANEL_WINDOWS) {
    if (window.Control == control) {
      return window.Id;
    }
  }
  return wxID_NONE;
}

// Gives nullptr for an id without a row, such as ID_SEND, so callers must test the result before
// reading its Action.
const PanelControl* Palomet_wxFrame::PanelControlOfWindow(int id) {
  for (const PanelWindow& window : PANEL_WINDOWS) {
    if (window.Id == id) {
      return &PanelControlOf(window.Control);
    }
  }
  return nullptr;
}

// Keys are sorted out first, then clicks, knob arrows and radio buttons. A branch that returns
// true ends the event here; what no branch takes goes on to wxFrame, wxEVT_CHAR among it.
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
    if (event.GetId() == ID_SEND) {
      // The click counts as handled even when the user declines a question or the engine call
      // fails.
      CallEngine([this] { OnSendPush(); });
      return true;
    }
    // A click with a spin button's id is no press.
    const PanelControl* control = PanelControlOfWindow(event.GetId());
    if (control != nullptr && control->Action == ACTION_PRESS) {
      // Taken before the engine call, so that the recorded time is that of the click and not of
      // the call's end.
      const auto start = MacroRecorder::Clock::now();
      // Only a press that CallEngine reports as carried out enters the recording.
      if (CallEngine([&] { Engine.Press_PanelControl(control->Id); })) {
        Recording.Press(control->Id, start);
      }
      return true;
    }
    return wxFrame::ProcessEvent(event);
  }
  if (type == wxEVT_SCROLL_LINEUP || type == wxEVT_SCROLL_LINEDOWN) {
    wxBusyCursor busy;
    const PanelControl* control = PanelControlOfWindow(event.GetId());
    if (control != nullptr && control->Action == ACTION_TURN) {
      // The upper arrow turns backward.
      const int steps = type == wxEVT_SCROLL_LINEUP ? -KnobSteps : KnobSteps;
      const auto start = MacroRecorder::Clock::now();
      // `steps` carries the direction: with KnobSteps at 5, the upper arrow sends -5 and the lower
      // one 5, and the recording gets the same signed value.
      if (CallEngine([&] { Engine.Turn_PanelControl(control->Id, steps); })) {
        Recording.Turn(control->Id, steps, start);
      }
      return true;
    }
    return wxFrame::ProcessEvent(event);
  }
  if (type == wxEVT_COMMAND_RADIOBUTTON_SELECTED) {
    if (event.GetId() == ID_PROGRAM_RADIO) {
      // The limit holds for later typing only, so text already in the field is cut separately:
      // with a limit of 8, ten characters keep their first 8.
      TextCtrl->SetMaxLength(PROGRAM_NAME_MAX_LENGTH);
      TextCtrl->SetValue(TextCtrl->GetValue().Left(PROGRAM_NAME_MAX_LENGTH));
      return true;
    }
    if (event.GetId() == ID_SAMPLEVOL_RADIO) {
      // Only the limit is raised; characters cut off for a program name do not come back.
      TextCtrl->SetMaxLength(TEXT_ENTRY_MAX_LENGTH);
      return true;
    }
  }
  return wxFrame::ProcessEvent(event);
}

// Any answer but Yes returns before the text is read, so nothing is sent or recorded. The A3000
// question does not depend on the menu item, so both questions can appear in turn.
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
  // Converted once, so that the keys sent and the recorded text come from the same string.
  const std::string text = ToSamplerText(TextCtrl->GetValue());
  // Timed from here: the questions' time is the user's, not the macro's.
  const auto start = MacroRecorder::Clock::now();
  // The callback holds its own copies of the text and the start time, so it does not depend on
  // this function's locals.
  Runner.Start_Text(text, Engine.Keys_Text(text),
                    [this, text, start] { Recording.Text(text, start); });
}

void Palomet_wxFrame::EnablePanel(bool enable) {
  for (const PanelWindow& window : PANEL_WINDOWS) {
    // An id without a window is skipped.
    if (wxWindow* control = FindWindow(window.Id)) {
      control->Enable(enable);
    }
  }
  // These two have no row in the table. The cast gives both list entries the same type, which the
  // braced list needs.
  for (wxWindow* control : {FindWindow(ID_SEND), static_cast<wxWindow*>(MacroChoice)}) {
    if (control != nullptr) {
      control->Enable(enable);
    }
  }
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
  return ForwardKeys(this, event, handled) ? handled : wxControl::ProcessEvent(event);
}

bool Palomet_wxFrame::MywxRadioButton::ProcessEvent(wxEvent& event) {
  bool handled = false;
  return ForwardKeys(this, event, handled) ? handled : wxRadioButton::ProcessEvent(event);
}

// Does not use ForwardKeys like the other controls: the field needs its keys itself, so the base
// class runs first and edits the text.
bool Palomet_wxFrame::MywxTextCtrl::ProcessEvent(wxEvent& event) {
  const bool handled = wxTextCtrl::ProcessEvent(event);
  // Key releases stop here: typing a name must not fire the hotkeys.
  return event.GetEventType() == wxEVT_KEY_UP ? true : handled;
}
