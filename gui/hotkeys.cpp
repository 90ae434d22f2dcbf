// Hotkeys: the default table, key names, and the key handling that turns a
// released key into the click of its panel control.
#include "palomet_wxframe.h"

namespace {

using Frame = Palomet_wxFrame;

enum class HotkeyEvent { Up, Down, Push };

struct DefaultHotkey {
  const char* Name;
  int Number;
  HotkeyEvent Event;
  int ControlId;
  int KeyCode;
};

// The 31 functions in table order. The letters form one column per knob on
// an A Z E R T keyboard: top row turns up, middle row down, bottom row pushes.
const DefaultHotkey DEFAULT_HOTKEYS[] = {
    {"Knob1 Up", 1, HotkeyEvent::Up, Frame::ID_KNOB1_SPIN, 65},
    {"Knob1 Down", 2, HotkeyEvent::Down, Frame::ID_KNOB1_SPIN, 81},
    {"Knob1 Push", 0, HotkeyEvent::Push, Frame::ID_KNOB1, 87},
    {"Knob2 Up", 4, HotkeyEvent::Up, Frame::ID_KNOB2_SPIN, 90},
    {"Knob2 Down", 5, HotkeyEvent::Down, Frame::ID_KNOB2_SPIN, 83},
    {"Knob2 Push", 3, HotkeyEvent::Push, Frame::ID_KNOB2, 88},
    {"Knob3 Up", 7, HotkeyEvent::Up, Frame::ID_KNOB3_SPIN, 69},
    {"Knob3 Down", 8, HotkeyEvent::Down, Frame::ID_KNOB3_SPIN, 68},
    {"Knob3 Push", 6, HotkeyEvent::Push, Frame::ID_KNOB3, 67},
    {"Knob4 Up", 10, HotkeyEvent::Up, Frame::ID_KNOB4_SPIN, 82},
    {"Knob4 Down", 11, HotkeyEvent::Down, Frame::ID_KNOB4_SPIN, 70},
    {"Knob4 Push", 9, HotkeyEvent::Push, Frame::ID_KNOB4, 86},
    {"Knob5 Up", 13, HotkeyEvent::Up, Frame::ID_KNOB5_SPIN, 84},
    {"Knob5 Down", 14, HotkeyEvent::Down, Frame::ID_KNOB5_SPIN, 71},
    {"Knob5 Push", 12, HotkeyEvent::Push, Frame::ID_KNOB5, 66},
    {"Function 1", 15, HotkeyEvent::Push, Frame::ID_FN1, 340},
    {"Function 2", 16, HotkeyEvent::Push, Frame::ID_FN2, 341},
    {"Function 3", 17, HotkeyEvent::Push, Frame::ID_FN3, 342},
    {"Function 4", 18, HotkeyEvent::Push, Frame::ID_FN4, 343},
    {"Function 5", 19, HotkeyEvent::Push, Frame::ID_FN5, 344},
    {"Function 6", 20, HotkeyEvent::Push, Frame::ID_FN6, 345},
    {"Play", 21, HotkeyEvent::Push, Frame::ID_PLAY, 49},
    {"Edit", 22, HotkeyEvent::Push, Frame::ID_EDIT, 50},
    {"Rec", 23, HotkeyEvent::Push, Frame::ID_REC, 51},
    {"Disk", 24, HotkeyEvent::Push, Frame::ID_DISK, 52},
    {"Utility", 25, HotkeyEvent::Push, Frame::ID_UTILITY, 53},
    {"Command", 26, HotkeyEvent::Push, Frame::ID_COMMAND, 54},
    {"Assignable", 27, HotkeyEvent::Push, Frame::ID_ASSIGNABLE, 55},
    {"Audition", 28, HotkeyEvent::Push, Frame::ID_AUDITION, 56},
    {"Cmd+Assignable", 29, HotkeyEvent::Push, Frame::ID_CMD_ASSIGNABLE, 57},
    {"Cmd+Audition", 30, HotkeyEvent::Push, Frame::ID_CMD_AUDITION, 48},
};

// The key codes the settings file stores are wx's own on this toolkit.
static_assert(WXK_BACK == 8 && WXK_TAB == 9 && WXK_RETURN == 13 && WXK_ESCAPE == 27 &&
                  WXK_SPACE == 32 && WXK_DELETE == 127 && WXK_CONTROL == 308 &&
                  WXK_NUMPAD0 == 324 && WXK_NUMPAD9 == 333 && WXK_F1 == 340 && WXK_F12 == 351 &&
                  WXK_NUMPAD_ENTER == 370 && WXK_NUMPAD_MULTIPLY == 387 && WXK_NUMPAD_ADD == 388 &&
                  WXK_NUMPAD_SEPARATOR == 389 && WXK_NUMPAD_SUBTRACT == 390 &&
                  WXK_NUMPAD_DECIMAL == 391 && WXK_NUMPAD_DIVIDE == 392,
              "key codes differ from the settings file's");

int16_t EventTypeOf(HotkeyEvent event) {
  wxEventType type = wxEVT_COMMAND_BUTTON_CLICKED;
  if (event == HotkeyEvent::Up) {
    type = wxEVT_SCROLL_LINEUP;
  } else if (event == HotkeyEvent::Down) {
    type = wxEVT_SCROLL_LINEDOWN;
  }
  return static_cast<int16_t>(type);
}

// Key names that are fixed words; `Usable` tells whether the key may be a
// hotkey.
struct KeyName {
  unsigned int Code;
  const char* Name;
  bool Usable;
};

const KeyName KEY_NAMES[] = {
    {8, "Back", false},          {9, "Tab", false},       {13, "Return", false},
    {27, "Esc", false},          {32, "Space", false},    {127, "Del", false},
    {370, "Numpad Enter", true}, {387, "Numpad *", true}, {388, "Numpad +", true},
    {390, "Numpad -", true},     {391, "Numpad .", true}, {392, "Numpad /", true},
};

} // namespace

bool Hotkey_To_wxString(unsigned int keyCode, wxString& name) {
  for (const KeyName& key : KEY_NAMES) {
    if (key.Code == keyCode) {
      name = key.Name;
      return key.Usable;
    }
  }
  if ((keyCode >= 33 && keyCode <= 126) || keyCode == 224 || keyCode == 231 || keyCode == 232 ||
      keyCode == 233) {
    // One Latin-1 character; the accented ones sit on French keyboards.
    name = wxString(wxUniChar(keyCode));
    return true;
  }
  if (keyCode >= 324 && keyCode <= 333) {
    name = wxString::Format("Numpad %u", keyCode - 324);
    return true;
  }
  if (keyCode >= 340 && keyCode <= 351) {
    name = wxString::Format("F%u", keyCode - 339);
    return true;
  }
  name = wxString::Format("key<%d>", static_cast<int>(keyCode));
  return false;
}

void Palomet_wxFrame::InitHotkeys() {
  Hotkeys.clear();
  for (const DefaultHotkey& entry : DEFAULT_HOTKEYS) {
    Hotkeys.push_back(
        Hotkey{entry.Number, entry.KeyCode, entry.Name, EventTypeOf(entry.Event), entry.ControlId});
  }
}

bool Palomet_wxFrame::OnKeyDown(wxKeyEvent& event) {
  if (event.GetKeyCode() == WXK_CONTROL) {
    KnobSteps = 5;
  }
  return true;
}

bool Palomet_wxFrame::OnKeyUp(wxKeyEvent& event) {
  const int keyCode = event.GetKeyCode();
  if (keyCode == WXK_CONTROL) {
    KnobSteps = 1;
  }
  // The panel is busy with a run; its keys wait like its buttons.
  if (Runner.Running()) {
    return true;
  }
  for (const Hotkey& hotkey : Hotkeys) {
    if (hotkey.KeyCode == keyCode) {
      // The very event the control would send, so a hotkey takes the road
      // of a click.
      wxCommandEvent command(static_cast<wxEventType>(hotkey.EventType), hotkey.ControlId);
      command.SetEventObject(this);
      ProcessEvent(command);
      break;
    }
  }
  return true;
}
