// The window and its dialogs as the user sees them, at the desktop scale of
// the run: the program is registered once at the normal scale, once with
// fonts one and a half times as large (GDK_DPI_SCALE) and once with the whole
// desktop at twice the scale (GDK_SCALE). No control is cut (each gets at
// least the room its text needs), none overlaps another, all lie inside.
#include "gui_fixture.h"

#include "midi_system.h"

#include <cstdlib>
#include <string>

#include <wx/listctrl.h>
#include <wx/statbox.h>
#include <wx/textdlg.h>

namespace palomet_gui_test {
namespace {

// A label needs its text and at least its frame's pixel on each side.
constexpr int FRAME = 2;

bool NormalScale() {
  for (const char* name : {"GDK_DPI_SCALE", "GDK_SCALE"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0' && std::string(value) != "1") {
      return false;
    }
  }
  return true;
}

wxString Describe(const wxWindow* w) {
  wxString label = w->GetLabel();
  if (label.empty()) {
    label = w->GetName();
  }
  return wxString::Format("%s \"%s\" (id %d) at %d,%d %dx%d", w->GetClassInfo()->GetClassName(),
                          label, w->GetId(), w->GetRect().x, w->GetRect().y, w->GetRect().width,
                          w->GetRect().height);
}

std::string Layout(const wxWindow* top) {
  std::string all;
  for (const wxWindow* w : top->GetChildren()) {
    all += "  " + Describe(w).utf8_string() + "\n";
  }
  return all;
}

// What a control needs to show all of its text; checked against its size.
void ExpectRoomForText(wxWindow* w) {
  SCOPED_TRACE(Describe(w).utf8_string());
  const wxSize size = w->GetSize();
  if (auto* arrows = dynamic_cast<Frame::MywxSpinButton*>(w)) {
    EXPECT_GE(size.x, arrows->GetBestSize().x);
    EXPECT_GE(size.y, arrows->GetBestSize().y);
  } else if (auto* choice = dynamic_cast<wxChoice*>(w)) {
    EXPECT_GE(size.x, choice->GetBestSize().x);
    EXPECT_GE(size.y, choice->GetBestSize().y);
    for (unsigned i = 0; i < choice->GetCount(); ++i) {
      EXPECT_GE(size.x, choice->GetSizeFromText(choice->GetString(i)).x) << choice->GetString(i);
    }
  } else if (auto* radio = dynamic_cast<wxRadioButton*>(w)) {
    EXPECT_GE(size.x, radio->GetBestSize().x);
    EXPECT_GE(size.y, radio->GetBestSize().y);
  } else if (auto* text = dynamic_cast<wxTextCtrl*>(w)) {
    EXPECT_GE(size.y, text->GetBestSize().y);
    EXPECT_GE(size.y, text->GetCharHeight() + 2 * FRAME);
  } else if (auto* button = dynamic_cast<wxButton*>(w)) {
    // Not the button's best size: wx makes that at least the size of a
    // dialog's OK button, which the panel's buttons are smaller than by
    // design. The label must fit inside the frame.
    const wxSize label = button->GetTextExtent(button->GetLabel());
    EXPECT_GE(size.x, label.x + 2 * FRAME);
    EXPECT_GE(size.y, label.y + 2 * FRAME);
  } else if (auto* box = dynamic_cast<wxStaticBox*>(w)) {
    EXPECT_GE(size.x, box->GetTextExtent(box->GetLabel()).x + 2 * FRAME);
  } else if (auto* hint = dynamic_cast<wxStaticText*>(w)) {
    EXPECT_GE(size.x, hint->GetTextExtent(hint->GetLabel()).x);
    EXPECT_GE(size.y, hint->GetCharHeight());
  }
}

// The controls of a window, each with room for its text, inside the window,
// overlapping no other control; a group's box holds the controls inside it
// whole or not at all.
void ExpectTidy(wxWindow* top) {
  SCOPED_TRACE("layout:\n" + Layout(top));
  const wxRect inside(top->GetClientSize());
  std::vector<wxWindow*> controls;
  for (wxWindow* w : top->GetChildren()) {
    if (w->IsShown() && !w->IsTopLevel() && dynamic_cast<wxStatusBar*>(w) == nullptr &&
        dynamic_cast<wxMenuBar*>(w) == nullptr) {
      controls.push_back(w);
    }
  }
  ASSERT_FALSE(controls.empty());
  for (wxWindow* w : controls) {
    ExpectRoomForText(w);
    EXPECT_TRUE(inside.Contains(w->GetRect())) << Describe(w) << " is not inside the window";
  }
  for (std::size_t i = 0; i < controls.size(); ++i) {
    for (std::size_t j = i + 1; j < controls.size(); ++j) {
      const wxRect a = controls[i]->GetRect();
      const wxRect b = controls[j]->GetRect();
      const bool boxA = dynamic_cast<wxStaticBox*>(controls[i]) != nullptr;
      const bool boxB = dynamic_cast<wxStaticBox*>(controls[j]) != nullptr;
      const bool nested = (boxA && a.Contains(b)) || (boxB && b.Contains(a));
      EXPECT_TRUE(!a.Intersects(b) || nested)
          << Describe(controls[i]) << " overlaps " << Describe(controls[j]);
    }
  }
}

using LayoutTest = WindowTest;

TEST_F(LayoutTest, EveryControlHasRoomForItsText) {
  Pump(10);
  ExpectTidy(Window);
  // The whole window is on the screen.
  EXPECT_TRUE(wxRect(wxGetDisplaySize()).Contains(Window->GetScreenRect()))
      << Window->GetScreenRect().width << "x" << Window->GetScreenRect().height;
  if (NormalScale()) {
    // The compact panel: the knob arrows take no more room than the panel
    // gives them.
    EXPECT_EQ(Control(Frame::ID_KNOB1_SPIN)->GetSize(), wxSize(15, 25));
  }
}

TEST_F(LayoutTest, SendIsAsHighAsTheTextField) {
  Pump(10);
  const wxRect field = Window->TextCtrl->GetRect();
  const wxRect send = Control(Frame::ID_SEND)->GetRect();
  EXPECT_EQ(send.height, field.height);
  EXPECT_EQ(send.y, field.y) << "side by side";
}

TEST_F(LayoutTest, KnobArrowsAreAsHighAsTheirButtons) {
  Pump(10);
  for (int knob = 0; knob < KNOB_COUNT; ++knob) {
    const wxRect button = Control(Frame::ID_KNOB1 + 2 * knob)->GetRect();
    const wxRect arrows = Control(Frame::ID_KNOB1_SPIN + 2 * knob)->GetRect();
    EXPECT_EQ(arrows.height, button.height) << "knob " << knob + 1;
    EXPECT_EQ(arrows.y, button.y) << "knob " << knob + 1;
    EXPECT_EQ(arrows.x, button.GetRight() + 1) << "knob " << knob + 1;
  }
}

// A larger font enlarges the panel as a whole; it must not just fill the
// room that the normal font leaves.
TEST_F(LayoutTest, LabelsKeepAirBesideThem) {
  Pump(10);
  for (wxWindow* w : Window->GetChildren()) {
    if (auto* button = dynamic_cast<wxButton*>(w)) {
      // At the normal font the narrowest has four pixels on each side, a
      // little over half a character.
      const int air = (button->GetSize().x - button->GetTextExtent(button->GetLabel()).x) / 2;
      EXPECT_GE(2 * air, button->GetCharWidth()) << Describe(button);
    }
  }
}

TEST_F(LayoutTest, TextAndKnobGroupsShareTheirEdges) {
  Pump(10);
  wxStaticBox* textBox = nullptr;
  wxStaticBox* knobBox = nullptr;
  for (wxWindow* w : Window->GetChildren()) {
    if (auto* box = dynamic_cast<wxStaticBox*>(w)) {
      if (box->GetLabel() == "Text Edit") {
        textBox = box;
      } else if (box->GetLabel() == "Knobs") {
        knobBox = box;
      }
    }
  }
  ASSERT_NE(textBox, nullptr);
  ASSERT_NE(knobBox, nullptr);
  EXPECT_EQ(knobBox->GetRect().GetLeft(), textBox->GetRect().GetLeft());
  EXPECT_EQ(knobBox->GetRect().GetRight(), textBox->GetRect().GetRight());
}

TEST_F(LayoutTest, SystemButtonsStandEvenly) {
  Pump(10);
  const wxRect command = Control(Frame::ID_COMMAND)->GetRect();
  const wxRect assignable = Control(Frame::ID_ASSIGNABLE)->GetRect();
  const wxRect audition = Control(Frame::ID_AUDITION)->GetRect();
  EXPECT_EQ(assignable.GetLeft() - command.GetRight(), audition.GetLeft() - assignable.GetRight())
      << "the gaps of the top row";
  // The combinations stand below the buttons they combine with, as wide.
  for (const auto& [below, above] : {std::pair{Frame::ID_CMD_ASSIGNABLE, assignable},
                                     std::pair{Frame::ID_CMD_AUDITION, audition}}) {
    const wxRect combination = Control(below)->GetRect();
    EXPECT_EQ(combination.GetLeft(), above.GetLeft()) << below;
    EXPECT_EQ(combination.width, above.width) << below;
  }
}

// The longest hint the window may have to show, on what to start when no
// MIDI system answers: more than one line of the window's width.
TEST_F(LayoutTest, ALongStatusTextGoesOnInASecondLine) {
  const wxString hint = FromEngineText(midi_system::Hint_NoMidiSystem(
      RtMidi::UNSPECIFIED, {{RtMidi::LINUX_ALSA, "its sequencer cannot be opened"},
                            {RtMidi::UNIX_JACK, "no server is running"}}));
  Window->ShowStatus(hint);
  Pump(10);
  auto* status = dynamic_cast<StatusLine*>(Window->GetStatusBar());
  ASSERT_NE(status, nullptr);
  wxRect field;
  ASSERT_TRUE(status->GetFieldRect(0, field));
  ASSERT_GT(status->GetTextExtent(hint).x, field.width) << "a text that needs two lines";
  wxString shown;
  for (const wxString& line : status->Lines()) {
    EXPECT_LE(status->GetTextExtent(line).x, field.width) << line;
    shown += (shown.empty() ? "" : " ") + line;
  }
  EXPECT_EQ(shown, hint) << "shown whole";
  EXPECT_GE(field.height, static_cast<int>(status->Lines().size()) * status->GetCharHeight());
  EXPECT_TRUE(Window->GetScreenRect().Contains(status->GetScreenRect()));
}

TEST_F(LayoutTest, HotkeyDialogShowsEveryNameWhole) {
  auto* dialog = new Frame::HotkeyConfigFrame(
      Window, Frame::ID_HOTKEY_DIALOG, "", wxDefaultPosition, wxDefaultSize, wxDEFAULT_FRAME_STYLE);
  dialog->Show();
  Pump(10);
  ExpectTidy(dialog);
  EXPECT_EQ(dialog->GetMinSize(), dialog->GetMaxSize()) << "not resizable";

  wxListCtrl* list = dialog->List;
  // Column texts as the list draws them, with the list's font, plus the
  // space the list keeps beside them.
  int columns = 0;
  for (int column = 0; column < list->GetColumnCount(); ++column) {
    wxListItem heading;
    heading.SetMask(wxLIST_MASK_TEXT);
    list->GetColumn(column, heading);
    const int width = list->GetColumnWidth(column);
    EXPECT_GE(width, list->GetTextExtent(heading.GetText()).x + 2 * FRAME) << heading.GetText();
    for (long row = 0; row < list->GetItemCount(); ++row) {
      const wxString text = list->GetItemText(row, column);
      EXPECT_GE(width, list->GetTextExtent(text).x + 2 * FRAME) << text;
    }
    columns += width;
  }
  EXPECT_LE(columns, list->GetClientSize().x) << "no column is hidden to the right";
  // The widest name a key can have fits as well as the names shown now.
  EXPECT_GE(list->GetColumnWidth(1), list->GetTextExtent("Numpad Enter").x + 2 * FRAME);
  dialog->Destroy();
  Pump();
}

TEST_F(LayoutTest, PauseTimeDialogIsAsNarrowAsItsContents) {
  wxTEST_DIALOG(Menu(Frame::ID_MENU_PAUSETIME),
                ExpectDialogDoing<wxTextEntryDialog>(
                    [](wxTextEntryDialog* dialog) {
                      dialog->Layout();
                      ExpectTidy(dialog);
                      const int least = dialog->ClientToWindowSize(dialog->GetSizer()->CalcMin()).x;
                      EXPECT_EQ(dialog->GetSize().x, std::max(200, least));
                    },
                    wxID_CANCEL));
}

} // namespace
} // namespace palomet_gui_test
