// The front panel's routing: each control's message on the capture port, the
// Ctrl step count, the Send questions and the text field's length limits;
// the panel as a screen reader finds it.
#include "gui_fixture.h"

#include "engine_helpers.h"

#include <chrono>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <gtk/gtk.h>
#include <wx/statbox.h>
#include <wx/uiaction.h>

namespace palomet_gui_test {
namespace {

enum class Action { Click, Up, Down };

struct ControlCase {
  Action How;
  int Id;
  int Switch;
  int Data;
};

const ControlCase CONTROL_CASES[] = {
    {Action::Click, Frame::ID_KNOB1, SWITCH_KNOB1_PUSH, 0x40},
    {Action::Click, Frame::ID_KNOB2, SWITCH_KNOB2_PUSH, 0x40},
    {Action::Click, Frame::ID_KNOB3, SWITCH_KNOB3_PUSH, 0x40},
    {Action::Click, Frame::ID_KNOB4, SWITCH_KNOB4_PUSH, 0x40},
    {Action::Click, Frame::ID_KNOB5, SWITCH_KNOB5_PUSH, 0x40},
    {Action::Click, Frame::ID_FN1, SWITCH_FUNCTION1, 0x40},
    {Action::Click, Frame::ID_FN2, SWITCH_FUNCTION2, 0x40},
    {Action::Click, Frame::ID_FN3, SWITCH_FUNCTION3, 0x40},
    {Action::Click, Frame::ID_FN4, SWITCH_FUNCTION4, 0x40},
    {Action::Click, Frame::ID_FN5, SWITCH_FUNCTION5, 0x40},
    {Action::Click, Frame::ID_FN6, SWITCH_FUNCTION6, 0x40},
    {Action::Click, Frame::ID_PLAY, SWITCH_PLAY, 0x40},
    {Action::Click, Frame::ID_EDIT, SWITCH_EDIT, 0x40},
    {Action::Click, Frame::ID_REC, SWITCH_REC, 0x40},
    {Action::Click, Frame::ID_DISK, SWITCH_DISK, 0x40},
    {Action::Click, Frame::ID_UTILITY, SWITCH_UTILITY, 0x40},
    {Action::Click, Frame::ID_COMMAND, SWITCH_COMMAND, 0x00},
    {Action::Click, Frame::ID_ASSIGNABLE, SWITCH_ASSIGNABLE, 0x40},
    {Action::Click, Frame::ID_AUDITION, SWITCH_AUDITION, 0x40},
    {Action::Click, Frame::ID_CMD_ASSIGNABLE, SWITCH_CMD_ASSIGNABLE, 0x40},
    {Action::Click, Frame::ID_CMD_AUDITION, SWITCH_CMD_AUDITION, 0x40},
    {Action::Up, Frame::ID_KNOB1_SPIN, SWITCH_KNOB1, 0x3F},
    {Action::Down, Frame::ID_KNOB1_SPIN, SWITCH_KNOB1, 0x41},
    {Action::Up, Frame::ID_KNOB2_SPIN, SWITCH_KNOB2, 0x3F},
    {Action::Down, Frame::ID_KNOB2_SPIN, SWITCH_KNOB2, 0x41},
    {Action::Up, Frame::ID_KNOB3_SPIN, SWITCH_KNOB3, 0x3F},
    {Action::Down, Frame::ID_KNOB3_SPIN, SWITCH_KNOB3, 0x41},
    {Action::Up, Frame::ID_KNOB4_SPIN, SWITCH_KNOB4, 0x3F},
    {Action::Down, Frame::ID_KNOB4_SPIN, SWITCH_KNOB4, 0x41},
    {Action::Up, Frame::ID_KNOB5_SPIN, SWITCH_KNOB5, 0x3F},
    {Action::Down, Frame::ID_KNOB5_SPIN, SWITCH_KNOB5, 0x41},
};

using PanelTest = WindowTest;

TEST_F(PanelTest, EveryButtonAndKnobArrowSendsItsMessage) {
  for (const ControlCase& c : CONTROL_CASES) {
    SCOPED_TRACE(testing::Message() << "control " << c.Id);
    if (c.How == Action::Click) {
      Click(c.Id);
    } else {
      Turn(c.Id, c.How == Action::Up ? wxEVT_SCROLL_LINEUP : wxEVT_SCROLL_LINEDOWN);
    }
    EXPECT_EQ(Sent(1), std::vector<Bytes>{Switch(c.Switch, c.Data)});
  }
}

TEST_F(PanelTest, ClicksWithoutARouteSendNothing) {
  // An id no control has, the unused 6003, a spin button's id as a click, and
  // the radio buttons' ids as clicks.
  for (int id : {4711, 6003, static_cast<int>(Frame::ID_KNOB1_SPIN),
                 static_cast<int>(Frame::ID_PROGRAM_RADIO)}) {
    wxCommandEvent click(wxEVT_BUTTON, id);
    Window->GetEventHandler()->ProcessEvent(click);
  }
  wxSpinEvent turn(wxEVT_SCROLL_LINEUP, Frame::ID_PLAY);
  Window->GetEventHandler()->ProcessEvent(turn);
  EXPECT_TRUE(Sent(0).empty());
}

TEST_F(PanelTest, CtrlHeldTurnsKnobsFiveSteps) {
  wxWindow* play = Control(Frame::ID_PLAY);
  Key(play, wxEVT_KEY_DOWN, WXK_CONTROL);
  Key(play, wxEVT_KEY_DOWN, WXK_CONTROL); // auto-repeat keeps it at 5
  Turn(Frame::ID_KNOB2_SPIN, wxEVT_SCROLL_LINEUP);
  EXPECT_EQ(Sent(1), std::vector<Bytes>{Switch(SWITCH_KNOB2, 0x40 - 5)});
  Turn(Frame::ID_KNOB2_SPIN, wxEVT_SCROLL_LINEDOWN);
  EXPECT_EQ(Sent(1), std::vector<Bytes>{Switch(SWITCH_KNOB2, 0x40 + 5)});

  Key(play, wxEVT_KEY_UP, WXK_CONTROL);
  Turn(Frame::ID_KNOB2_SPIN, wxEVT_SCROLL_LINEUP);
  EXPECT_EQ(Sent(1), std::vector<Bytes>{Switch(SWITCH_KNOB2, 0x3F)});

  // The text field keeps its keys: Ctrl there changes nothing.
  Key(Window->TextCtrl, wxEVT_KEY_DOWN, WXK_CONTROL);
  Turn(Frame::ID_KNOB2_SPIN, wxEVT_SCROLL_LINEDOWN);
  EXPECT_EQ(Sent(1), std::vector<Bytes>{Switch(SWITCH_KNOB2, 0x41)});
}

// What the engine itself makes of a text on a model, as the reference for
// what the Send button must put on the port.
std::vector<Bytes> TypedText(AxkSamplerType model, const std::string& text) {
  palomet_test::RecordingEngine engine;
  engine.SamplerType = model;
  std::string copy = text;
  engine.SendText(copy);
  return engine.Sent;
}

const wxString A3000_QUESTION = "The 'Text Edit' routine for A3000 is still under beta-testing!!! "
                                "Are you sure you want to continue?";
const wxString WARNING_QUESTION =
    "Unless you are in a 'Text Edit' mode (e.g. after 'rename' for A4000/A5000's), this may "
    "cause harm.\nAre you sure you want to continue?";

struct SendCase {
  const char* What;
  AxkSamplerType Model;
  bool Warn;
  std::vector<int> Answers; // one per question asked, in order
  bool Sends;
};

TEST_F(PanelTest, SendAsksItsQuestionsBeforeTyping) {
  const SendCase cases[] = {
      {"A5000 without warning", SAMPLER_A5000, false, {}, true},
      {"A4000, warning accepted", SAMPLER_A4000, true, {wxID_YES}, true},
      {"A5000, warning declined", SAMPLER_A5000, true, {wxID_NO}, false},
      {"A3000 accepted", SAMPLER_A3000, false, {wxID_YES}, true},
      {"A3000 declined", SAMPLER_A3000, false, {wxID_NO}, false},
      {"A3000 and warning accepted", SAMPLER_A3000, true, {wxID_YES, wxID_YES}, true},
      {"A3000 accepted, warning declined", SAMPLER_A3000, true, {wxID_YES, wxID_NO}, false},
      {"A3000 declined with warning on", SAMPLER_A3000, true, {wxID_NO}, false},
  };
  const std::string text = "Ab 1";
  Window->TextCtrl->ChangeValue(text);
  for (const SendCase& c : cases) {
    SCOPED_TRACE(c.What);
    Window->Engine.SamplerType = c.Model;
    Window->TextEditWarnItem->Check(c.Warn);
    // The first question is the A3000 one whenever the model is A3000.
    const wxString first = c.Model == SAMPLER_A3000 ? A3000_QUESTION : WARNING_QUESTION;
    if (c.Answers.empty()) {
      Click(Frame::ID_SEND);
    } else if (c.Answers.size() == 1) {
      wxTEST_DIALOG(Click(Frame::ID_SEND), ExpectBox(c.Answers[0], "Palomet :: Text Edit", first));
    } else {
      wxTEST_DIALOG(Click(Frame::ID_SEND),
                    ExpectBox(c.Answers[0], "Palomet :: Text Edit", A3000_QUESTION),
                    ExpectBox(c.Answers[1], "Palomet :: Text Edit", WARNING_QUESTION));
    }
    const std::vector<Bytes> expected = c.Sends ? TypedText(c.Model, text) : std::vector<Bytes>{};
    EXPECT_EQ(Sent(expected.size()), expected);
    EXPECT_EQ(Window->TextCtrl->GetValue(), text) << "the field keeps its text";
  }
}

TEST_F(PanelTest, ProgramModeCutsTheTextToEight) {
  auto select = [&](int id) {
    wxCommandEvent chosen(wxEVT_RADIOBUTTON, id);
    chosen.SetInt(1);
    static_cast<wxRadioButton*>(Control(id))->SetValue(true);
    Control(id)->GetEventHandler()->ProcessEvent(chosen);
  };
  // One character at a time, as typing inserts them.
  auto type = [&](const wxString& text) {
    Window->TextCtrl->Clear();
    for (wxUniChar c : text) {
      Window->TextCtrl->WriteText(wxString(c));
    }
    return Window->TextCtrl->GetValue();
  };

  // At start "Program" is selected and the field takes 8 characters.
  EXPECT_TRUE(static_cast<wxRadioButton*>(Control(Frame::ID_PROGRAM_RADIO))->GetValue());
  EXPECT_EQ(type("ABCDEFGHIJKLMNOPQRS"), "ABCDEFGH");

  select(Frame::ID_SAMPLEVOL_RADIO);
  EXPECT_EQ(type("ABCDEFGHIJKLMNOPQRS"), "ABCDEFGHIJKLMNOP");
  EXPECT_EQ(type("ABCDEFGHIJKL"), "ABCDEFGHIJKL");

  select(Frame::ID_PROGRAM_RADIO);
  EXPECT_EQ(Window->TextCtrl->GetValue(), "ABCDEFGH");
  select(Frame::ID_SAMPLEVOL_RADIO);
  EXPECT_EQ(Window->TextCtrl->GetValue(), "ABCDEFGH") << "cut characters do not come back";
  EXPECT_TRUE(Sent(0).empty());
}

// Clicks and keys through the X server, as a person makes them.
class RealInputTest : public WindowTest {
protected:
  std::vector<Bytes> SentWhilePumping(std::size_t count) {
    for (int i = 0; i < 200 && Capture->Snapshot().size() < count; ++i) {
      Pump(1);
    }
    return Sent(count);
  }
  void MoveTo(wxWindow* control, double xFraction = 0.5, double yFraction = 0.5) {
    wxRect r = control->GetScreenRect();
    Simulator.MouseMove(r.x + static_cast<int>(r.width * xFraction),
                        r.y + static_cast<int>(r.height * yFraction));
    Pump();
  }
  wxUIActionSimulator Simulator;
};

TEST_F(RealInputTest, MouseAndKeyboardReachTheSampler) {
  Window->Raise();
  Pump(10);

  MoveTo(Control(Frame::ID_PLAY));
  Simulator.MouseClick();
  EXPECT_EQ(SentWhilePumping(1), std::vector<Bytes>{Switch(SWITCH_PLAY, 0x40)});

  // The knob's arrows stand one above the other.
  MoveTo(Control(Frame::ID_KNOB3_SPIN), 0.5, 0.25);
  Simulator.MouseClick();
  EXPECT_EQ(SentWhilePumping(1), std::vector<Bytes>{Switch(SWITCH_KNOB3, 0x3F)});
  MoveTo(Control(Frame::ID_KNOB3_SPIN), 0.5, 0.75);
  Simulator.MouseClick();
  EXPECT_EQ(SentWhilePumping(1), std::vector<Bytes>{Switch(SWITCH_KNOB3, 0x41)});

  // With the focus on a button, releasing A turns knob 1 up and F3 presses
  // function 3.
  MoveTo(Control(Frame::ID_PLAY));
  Control(Frame::ID_PLAY)->SetFocus();
  Pump();
  Simulator.Char('a');
  EXPECT_EQ(SentWhilePumping(1), std::vector<Bytes>{Switch(SWITCH_KNOB1, 0x3F)});
  Simulator.Char(WXK_F3);
  EXPECT_EQ(SentWhilePumping(1), std::vector<Bytes>{Switch(SWITCH_FUNCTION3, 0x40)});

  // Typing into the text field types and triggers nothing.
  MoveTo(Window->TextCtrl);
  Simulator.MouseClick();
  Pump();
  Simulator.Text("aqw1");
  Pump(20);
  EXPECT_EQ(Window->TextCtrl->GetValue(), "aqw1");
  EXPECT_TRUE(SentWhilePumping(0).empty());
}

// One notch of the mouse wheel where the pointer is: X reports a wheel as
// buttons 4 (away from the user) and 5 (towards the user), which wx's
// simulator does not offer.
void Wheel(unsigned int button) {
  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr);
  XTestFakeButtonEvent(display, button, True, CurrentTime);
  XTestFakeButtonEvent(display, button, False, CurrentTime);
  XCloseDisplay(display);
}

TEST_F(RealInputTest, KnobArrowsTurnByClickHoldAndWheel) {
  Window->Raise();
  Pump(10);
  auto* arrows = dynamic_cast<Frame::MywxSpinButton*>(Control(Frame::ID_KNOB2_SPIN));
  ASSERT_NE(arrows, nullptr);
  const auto moveOnto = [&](bool upper) {
    const wxRect r = arrows->ArrowRect(upper);
    Simulator.MouseMove(arrows->ClientToScreen(wxPoint(r.x + r.width / 2, r.y + r.height / 2)));
    Pump();
  };

  // The upper arrow turns back, the lower one forward; a click gives the
  // arrows the keyboard focus.
  moveOnto(true);
  Simulator.MouseClick();
  EXPECT_EQ(SentWhilePumping(1), std::vector<Bytes>{Switch(SWITCH_KNOB2, 0x3F)});
  EXPECT_TRUE(arrows->HasFocus());
  moveOnto(false);
  Simulator.MouseClick();
  EXPECT_EQ(SentWhilePumping(1), std::vector<Bytes>{Switch(SWITCH_KNOB2, 0x41)});

  // Held down, an arrow turns at once, again after a pause, then steadily
  // until it is let go.
  Simulator.MouseDown();
  for (int i = 0; i < 400 && Capture->Snapshot().size() < 5; ++i) {
    Pump(1);
  }
  Simulator.MouseUp();
  Pump(10);
  const std::vector<palomet_test::Received> held = Capture->Snapshot();
  Capture->Clear();
  ASSERT_GE(held.size(), 5u);
  for (const palomet_test::Received& turn : held) {
    EXPECT_EQ(turn.Message, Switch(SWITCH_KNOB2, 0x41));
  }
  // Only a lower bound: a busy machine makes the pause longer, never shorter.
  EXPECT_GE(held[1].Arrival - held[0].Arrival, std::chrono::milliseconds(400))
      << "the first repeat waits";
  for (int i = 0; i < 40; ++i) {
    Pump(1);
  }
  EXPECT_TRUE(Sent(0).empty()) << "let go, the arrow stops";

  // Each notch of the wheel turns once, as the arrow in its direction.
  Wheel(4);
  Wheel(4);
  EXPECT_EQ(SentWhilePumping(2),
            (std::vector<Bytes>{Switch(SWITCH_KNOB2, 0x3F), Switch(SWITCH_KNOB2, 0x3F)}));
  Wheel(5);
  EXPECT_EQ(SentWhilePumping(1), std::vector<Bytes>{Switch(SWITCH_KNOB2, 0x41)});
}

} // namespace
} // namespace palomet_gui_test

namespace palomet_gui_test {
namespace {

std::string NameOf(AtkObject* object) {
  const char* name = atk_object_get_name(object);
  return name != nullptr ? name : "";
}

// What a screen reader finds through GTK's accessibility toolkit: a name for
// every control, and the knob arrows as push buttons it can press, which
// send what a click on the arrow sends.
TEST_F(RealInputTest, ScreenReadersFindEveryControlByNameAndTurnTheKnobs) {
  for (wxWindow* w : Window->GetChildren()) {
    if (w->IsShown() && !w->IsTopLevel() && dynamic_cast<wxStatusBar*>(w) == nullptr) {
      EXPECT_NE(NameOf(gtk_widget_get_accessible(w->GetHandle())), "")
          << w->GetClassInfo()->GetClassName() << " " << w->GetId();
    }
  }
  const std::pair<wxWindow*, std::string> named[] = {{Window->MidiThruChoice, "MIDI Thru"},
                                                     {Window->MidiOutChoice, "MIDI Out"},
                                                     {Window->DeviceIdChoice, "Device number"},
                                                     {Window->TextCtrl, "Text to send"},
                                                     {Window->MacroChoice, "Macro"},
                                                     {Control(Frame::ID_KNOB1), "Knob1"}};
  for (const auto& [control, name] : named) {
    EXPECT_EQ(NameOf(gtk_widget_get_accessible(control->GetHandle())), name);
  }

  for (int knob = 0; knob < KNOB_COUNT; ++knob) {
    const std::string name = "Knob " + std::to_string(knob + 1);
    SCOPED_TRACE(name);
    AtkObject* arrows =
        gtk_widget_get_accessible(Control(Frame::ID_KNOB1_SPIN + 2 * knob)->GetHandle());
    EXPECT_EQ(NameOf(arrows), name);
    ASSERT_EQ(atk_object_get_n_accessible_children(arrows), 2);
    for (int i = 0; i < 2; ++i) {
      AtkObject* arrow = atk_object_ref_accessible_child(arrows, i);
      EXPECT_EQ(NameOf(arrow), name + (i == 0 ? " up" : " down"));
      EXPECT_EQ(atk_object_get_role(arrow), ATK_ROLE_PUSH_BUTTON);
      EXPECT_EQ(atk_object_get_index_in_parent(arrow), i);
      EXPECT_EQ(atk_object_get_parent(arrow), arrows);
      AtkStateSet* states = atk_object_ref_state_set(arrow);
      EXPECT_TRUE(atk_state_set_contains_state(states, ATK_STATE_ENABLED));
      EXPECT_TRUE(atk_state_set_contains_state(states, ATK_STATE_SHOWING));
      g_object_unref(states);
      ASSERT_TRUE(ATK_IS_ACTION(arrow));
      EXPECT_EQ(atk_action_get_n_actions(ATK_ACTION(arrow)), 1);
      EXPECT_STREQ(atk_action_get_name(ATK_ACTION(arrow), 0), "click");
      g_object_unref(arrow);
    }
  }

  // Pressed through the toolkit, as a reader's user presses them.
  AtkObject* knob3 = gtk_widget_get_accessible(Control(Frame::ID_KNOB3_SPIN)->GetHandle());
  for (int i : {0, 1, 1}) {
    AtkObject* arrow = atk_object_ref_accessible_child(knob3, i);
    EXPECT_TRUE(atk_action_do_action(ATK_ACTION(arrow), 0));
    g_object_unref(arrow);
  }
  EXPECT_EQ(SentWhilePumping(3),
            (std::vector<Bytes>{Switch(SWITCH_KNOB3, 0x3F), Switch(SWITCH_KNOB3, 0x41),
                                Switch(SWITCH_KNOB3, 0x41)}));
  // A disabled arrow (the panel while a macro runs) is no button to press.
  Control(Frame::ID_KNOB3_SPIN)->Disable();
  AtkObject* up = atk_object_ref_accessible_child(knob3, 0);
  AtkStateSet* states = atk_object_ref_state_set(up);
  EXPECT_FALSE(atk_state_set_contains_state(states, ATK_STATE_ENABLED));
  g_object_unref(states);
  EXPECT_FALSE(atk_action_do_action(ATK_ACTION(up), 0));
  g_object_unref(up);
  Pump(10);
  EXPECT_TRUE(Capture->Snapshot().empty()) << "nothing more was sent";
  Control(Frame::ID_KNOB3_SPIN)->Enable();
}

} // namespace
} // namespace palomet_gui_test
