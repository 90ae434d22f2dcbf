// Hotkeys: key names, the default table at work on the capture port, Ctrl
// with a knob key, the text field, and the dialog that reassigns keys.
#include "gui_fixture.h"

#include <wx/uiaction.h>

namespace palomet_gui_test {
namespace {

// The name is filled in even for a key that may not serve: 32 gives false and "Space", and a code
// without a name of its own gives its number, as 389 gives "key<389>".
TEST(HotkeyNames, NamesAndWhetherTheKeyMayServe) {
  const struct {
    unsigned int Code;
    const char* Name;
    bool Usable;
  } cases[] = {
      {65, "A", true},          {33, "!", true},
      {126, "~", true},         {331, "Numpad 7", true},
      {324, "Numpad 0", true},  {340, "F1", true},
      {351, "F12", true},       {370, "Numpad Enter", true},
      {387, "Numpad *", true},  {388, "Numpad +", true},
      {390, "Numpad -", true},  {391, "Numpad .", true},
      {392, "Numpad /", true},  {8, "Back", false},
      {9, "Tab", false},        {13, "Return", false},
      {27, "Esc", false},       {32, "Space", false},
      {127, "Del", false},      {389, "key<389>", false},
      {308, "key<308>", false}, {0, "key<0>", false},
      {317, "key<317>", false}, {128, "key<128>", false},
  };
  for (const auto& c : cases) {
    // A preset text, so that a call that leaves the name untouched shows up as a mismatch.
    wxString name = "unchanged";
    EXPECT_EQ(Hotkey_To_wxString(c.Code, name), c.Usable) << c.Code;
    EXPECT_EQ(name, c.Name) << c.Code;
  }
  // The accented letters of a French keyboard, as Latin-1 characters.
  for (unsigned int code : {224u, 231u, 232u, 233u}) {
    wxString name;
    EXPECT_TRUE(Hotkey_To_wxString(code, name)) << code;
    EXPECT_EQ(name, wxString(wxUniChar(code))) << code;
  }
}

using HotkeyTest = WindowTest;

// Each key goes down and up on a different control, to show that the hotkeys work wherever the
// focus is. Knob keys send one step either side of 0x40: 'A' gives 0x3F and 'Q' gives 0x41. An
// empty list means that the key must send nothing.
TEST_F(HotkeyTest, DefaultKeysPressTheirControls) {
  const struct {
    int Key;
    int Modifiers;
    int Target; // the control that has the focus
    std::vector<Bytes> Expected;
  } cases[] = {
      {'A', 0, Frame::ID_PLAY, {Switch(SWITCH_KNOB1, 0x3F)}},
      {'Q', 0, Frame::ID_KNOB1_SPIN, {Switch(SWITCH_KNOB1, 0x41)}},
      {'W', 0, Frame::ID_MIDIOUT_CHOICE, {Switch(SWITCH_KNOB1_PUSH, 0x40)}},
      {'W', wxMOD_SHIFT, Frame::ID_SAMPLEVOL_RADIO, {Switch(SWITCH_KNOB1_PUSH, 0x40)}},
      {'B', 0, Frame::ID_FN2, {Switch(SWITCH_KNOB5_PUSH, 0x40)}},
      {'G', 0, Frame::ID_FN2, {Switch(SWITCH_KNOB5, 0x41)}},
      {WXK_F3, 0, Frame::ID_SEND, {Switch(SWITCH_FUNCTION3, 0x40)}},
      {'1', 0, Frame::ID_PLAY, {Switch(SWITCH_PLAY, 0x40)}},
      {'0', 0, Frame::ID_PLAY, {Switch(SWITCH_CMD_AUDITION, 0x40)}},
      {'6', 0, Frame::ID_PLAY, {Switch(SWITCH_COMMAND, 0x00)}},
      {'H', 0, Frame::ID_PLAY, {}},
      {WXK_SPACE, 0, Frame::ID_PLAY, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "key " << c.Key);
    wxWindow* target = Control(c.Target);
    // Built by hand because Key() cannot set the Shift flag.
    wxKeyEvent down(wxEVT_KEY_DOWN);
    down.m_keyCode = c.Key;
    down.m_shiftDown = (c.Modifiers & wxMOD_SHIFT) != 0;
    target->GetEventHandler()->ProcessEvent(down);
    EXPECT_TRUE(Sent(0).empty()) << "a key acts when it is released";
    wxKeyEvent up(wxEVT_KEY_UP);
    up.m_keyCode = c.Key;
    up.m_shiftDown = down.m_shiftDown;
    target->GetEventHandler()->ProcessEvent(up);
    EXPECT_EQ(Sent(c.Expected.size()), c.Expected);
  }
}

// Key() sets no modifier flags, so the window has to remember Ctrl from its own press and release.
// While it is held, a knob key moves five steps: 'Z' sends 0x40 - 5 = 0x3B and 'S' sends 0x45.
TEST_F(HotkeyTest, CtrlWithAKnobKeyTurnsFiveSteps) {
  wxWindow* play = Control(Frame::ID_PLAY);
  Key(play, wxEVT_KEY_DOWN, WXK_CONTROL);
  Key(play, wxEVT_KEY_DOWN, 'Z');
  Key(play, wxEVT_KEY_UP, 'Z');
  EXPECT_EQ(Sent(1), std::vector<Bytes>{Switch(SWITCH_KNOB2, 0x40 - 5)});
  // No press comes first: the release alone makes the key act.
  Key(play, wxEVT_KEY_UP, 'S');
  EXPECT_EQ(Sent(1), std::vector<Bytes>{Switch(SWITCH_KNOB2, 0x40 + 5)});
  Key(play, wxEVT_KEY_UP, WXK_CONTROL);
  // With Ctrl released the same key is back to a single step, 0x3F.
  Key(play, wxEVT_KEY_UP, 'Z');
  EXPECT_EQ(Sent(1), std::vector<Bytes>{Switch(SWITCH_KNOB2, 0x3F)});
}

TEST_F(HotkeyTest, TextFieldKeepsItsKeys) {
  for (int key : std::initializer_list<int>{'A', 'W', '1', WXK_F1}) {
    Key(Window->TextCtrl, wxEVT_KEY_DOWN, key);
    Key(Window->TextCtrl, wxEVT_KEY_UP, key);
  }
  // Sent is called once, after the loop, so a message from any of the four keys would still be
  // waiting here.
  EXPECT_TRUE(Sent(0).empty());
}

// The dialog's list as the user sees it: row i's function and key name.
std::pair<wxString, wxString> Row(wxListCtrl* list, long row) {
  return {list->GetItemText(row, 0), list->GetItemText(row, 1)};
}

void KeyInList(wxListCtrl* list, wxEventType type, int keyCode) {
  wxKeyEvent key(type);
  key.m_keyCode = keyCode;
  key.SetEventObject(list);
  list->GetEventHandler()->ProcessEvent(key);
}

void Select(wxListCtrl* list, long row) {
  // The last argument is the mask of flags to change, the one before it their new values; both are
  // set here.
  list->SetItemState(row, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                     wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
}

TEST_F(HotkeyTest, DialogReassignsKeysAndRefusesTheOthers) {
  using Dialog = Frame::HotkeyConfigFrame;
  // Runs in place of the modal loop, once the menu command has built the dialog. A failing ASSERT
  // leaves only this lambda; the dialog is still answered and the test goes on after it.
  const auto inDialog = [&](Dialog* dialog) {
    EXPECT_EQ(dialog->GetTitle(), "Hotkeys");
    EXPECT_EQ(dialog->GetId(), Frame::ID_HOTKEY_DIALOG);
    EXPECT_EQ(dialog->GetMinSize(), dialog->GetMaxSize());
    wxListCtrl* list = dialog->List;
    ASSERT_EQ(list->GetItemCount(), 31);
    EXPECT_EQ(list->GetColumnCount(), 2);
    // Row i must show entry i of the window's table, since the checks below use one number for
    // both.
    for (long i = 0; i < 31; ++i) {
      wxString key;
      Hotkey_To_wxString(static_cast<unsigned>(Window->Hotkeys[i].KeyCode), key);
      EXPECT_EQ(Row(list, i), std::make_pair(wxString(Window->Hotkeys[i].Name), key)) << i;
      EXPECT_EQ(list->GetItemData(i), static_cast<wxUIntPtr>(i));
    }
    // Fixed texts at the start, middle and end, because the loop above would also pass if table
    // and list were wrong in the same way.
    EXPECT_EQ(Row(list, 0), std::make_pair(wxString("Knob1 Up"), wxString("A")));
    EXPECT_EQ(Row(list, 15), std::make_pair(wxString("Function 1"), wxString("F1")));
    EXPECT_EQ(Row(list, 30), std::make_pair(wxString("Cmd+Audition"), wxString("0")));

    // No row selected: a free key goes nowhere.
    KeyInList(list, wxEVT_KEY_UP, 'H');
    EXPECT_EQ(Row(list, 21).second, "1");

    Select(list, 21); // "Play"
    // Stops here if the table was reordered, before the checks below blame the wrong row.
    ASSERT_EQ(Row(list, 21).first, "Play");
    // 'A' already belongs to "Knob1 Up" and '1' is this row's own key; the others may not serve as
    // hotkeys at all.
    const int refusedKeys[] = {'A', '1', WXK_SPACE, WXK_RETURN, WXK_BACK, WXK_CONTROL, WXK_DOWN};
    for (int refused : refusedKeys) {
      KeyInList(list, wxEVT_KEY_UP, refused);
      EXPECT_EQ(Row(list, 21).second, "1") << refused;
      EXPECT_EQ(Window->Hotkeys[21].KeyCode, '1') << refused;
    }
    KeyInList(list, wxEVT_KEY_DOWN, 'H');
    EXPECT_EQ(Row(list, 21).second, "1") << "a key is taken on its release";
    KeyInList(list, wxEVT_KEY_UP, 'H');
    EXPECT_EQ(Row(list, 21).second, "H");
    // The window's table changes while the dialog is still open, not when it is closed.
    EXPECT_EQ(Window->Hotkeys[21].KeyCode, 'H');

    Select(list, 22); // "Edit"
    KeyInList(list, wxEVT_KEY_UP, WXK_NUMPAD5);
    EXPECT_EQ(Row(list, 22).second, "Numpad 5");

    // Letters typed into the list do not move the selection.
    wxKeyEvent typed(wxEVT_CHAR);
    typed.m_keyCode = 'K';
    typed.m_uniChar = 'K';
    // True means that a handler took the character, so it does not go on to the list's own search,
    // where 'K' would match the "Knob" rows.
    EXPECT_TRUE(list->GetEventHandler()->ProcessEvent(typed));
    EXPECT_EQ(list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED), 22);
  };
  wxTEST_DIALOG(Menu(Frame::ID_MENU_HOTKEYS), ExpectDialogDoing<Dialog>(inDialog));

  // Back in the window, the reassigned keys must work at once, and '1', which nothing uses now,
  // must send nothing.
  wxWindow* play = Control(Frame::ID_PLAY);
  Key(play, wxEVT_KEY_UP, 'H');
  EXPECT_EQ(Sent(1), std::vector<Bytes>{Switch(SWITCH_PLAY, 0x40)});
  Key(play, wxEVT_KEY_UP, '1');
  EXPECT_TRUE(Sent(0).empty()) << "the old key is free";
  Key(play, wxEVT_KEY_UP, WXK_NUMPAD5);
  EXPECT_EQ(Sent(1), std::vector<Bytes>{Switch(SWITCH_EDIT, 0x40)});

  // Opened again, the dialog shows the new keys.
  wxTEST_DIALOG(Menu(Frame::ID_MENU_HOTKEYS), ExpectDialogDoing<Dialog>([](Dialog* dialog) {
                  EXPECT_EQ(Row(dialog->List, 21).second, "H");
                  EXPECT_EQ(Row(dialog->List, 22).second, "Numpad 5");
                }));
}

// The dialog shown (not modal, which the test hooks would answer), its first
// row selected and the pointer over its list, so that keys pressed through
// the X server reach it.
Frame::HotkeyConfigFrame* ShowForRealKeys(Frame* owner, wxUIActionSimulator& simulator) {
  // The caller must destroy the dialog.
  auto* dialog = new Frame::HotkeyConfigFrame(owner, Frame::ID_HOTKEY_DIALOG, "", wxDefaultPosition,
                                              wxDefaultSize, wxDEFAULT_FRAME_STYLE);
  dialog->Show();
  dialog->Raise();
  // The dialog must be on the screen before its list can take the focus and report where it lies.
  Pump(10);
  Select(dialog->List, 0);
  dialog->List->SetFocus();
  const wxRect r = dialog->List->GetScreenRect();
  simulator.MouseMove(r.x + r.width / 2, r.y + r.height / 2);
  Pump(10);
  return dialog;
}

// The dialog under real key presses: the arrow keys move the selection, a
// letter neither jumps to a row nor is lost, and is taken on its release.
TEST_F(HotkeyTest, DialogUnderRealKeys) {
  wxUIActionSimulator simulator;
  auto* dialog = ShowForRealKeys(Window, simulator);
  wxListCtrl* list = dialog->List;

  const auto selected = [&] {
    return list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
  };
  simulator.Char(WXK_DOWN);
  // The key travels through the X server and comes back as events, so it gets more rounds than a
  // direct ProcessEvent call needs: 20 rounds sleep at least 100 ms.
  Pump(20);
  EXPECT_EQ(selected(), 1);
  EXPECT_EQ(Row(list, 1).second, "Q") << "an arrow key is no hotkey";

  simulator.Char('k');
  Pump(20);
  EXPECT_EQ(selected(), 1) << "a letter does not jump to the rows that begin with it";
  // A lower-case 'k' is typed, but the key is stored and shown as 'K'.
  EXPECT_EQ(Row(list, 1).second, "K");
  EXPECT_EQ(Window->Hotkeys[1].KeyCode, 'K');
  dialog->Destroy();
  Pump();
}

// Esc closes the dialog, which has no button to close it, and assigns
// nothing.
TEST_F(HotkeyTest, EscapeClosesTheDialog) {
  wxUIActionSimulator simulator;
  auto* dialog = ShowForRealKeys(Window, simulator);
  ASSERT_TRUE(dialog->IsShown());

  simulator.Char(WXK_ESCAPE);
  Pump(20);
  // Esc hides the dialog without deleting it, so its list can still be read below and the test
  // destroys it itself.
  EXPECT_FALSE(dialog->IsShown());
  // Row 0 is selected and would have taken the key, so an unchanged "A" shows that Esc was not
  // assigned.
  EXPECT_EQ(Row(dialog->List, 0).second, "A");
  dialog->Destroy();
  Pump();
}

} // namespace
} // namespace palomet_gui_test
