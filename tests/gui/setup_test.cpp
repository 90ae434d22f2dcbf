// The Setup choices and the Settings menu: thru, output port, device number,
// sampler model, pause time, and engine errors shown while the program goes on.
#include "gui_fixture.h"

#include "engine_helpers.h"

namespace palomet_gui_test {
namespace {

// Controller changes: the engine keeps no state for them when the thru
// stops, so what arrives is exactly what passed.
const Bytes VOLUME = {0xB0, 0x07, 0x64};
const Bytes PAN = {0xB1, 0x0A, 0x40};

class ThruTest : public WindowTest {
protected:
  void BeforeWindow() override {
    First = std::make_unique<palomet_test::MidiSource>("gui-src-a");
    Second = std::make_unique<palomet_test::MidiSource>("gui-src-b");
  }
  // The thru choice's item for a source port.
  int ItemOf(const palomet_test::MidiSource& source) {
    return ItemOfPort(Window->MidiThruChoice, source.PortName());
  }
  std::unique_ptr<palomet_test::MidiSource> First;
  std::unique_ptr<palomet_test::MidiSource> Second;
};

TEST_F(ThruTest, ThruChoiceStartsMovesAndStopsTheThru) {
  const int first = ItemOf(*First);
  const int second = ItemOf(*Second);
  ASSERT_GE(first, 1);
  ASSERT_GE(second, 1);
  EXPECT_EQ(Window->MidiThruChoice->GetString(0), "<off>");
  EXPECT_EQ(Window->MidiThruChoice->GetString(first),
            wxString::Format("MIDI Thru #%2i : ", first) + First->PortName().c_str());
  EXPECT_EQ(Window->MidiThruChoice->GetSelection(), 0);

  First->Send(VOLUME);
  EXPECT_TRUE(Sent(0).empty()) << "thru is off at start";

  Choose(Window->MidiThruChoice, first);
  First->Send(VOLUME);
  EXPECT_EQ(Sent(1), std::vector<Bytes>{VOLUME});

  Choose(Window->MidiThruChoice, second);
  First->Send(VOLUME);
  Second->Send(PAN);
  EXPECT_EQ(Sent(1), std::vector<Bytes>{PAN}) << "only the newly chosen port passes";

  Choose(Window->MidiThruChoice, 0);
  Second->Send(VOLUME);
  EXPECT_TRUE(Sent(0).empty());
  EXPECT_EQ(Window->Engine.InputPort, -1);
}

// The thru runs on a thread of its own: its error reaches the user as a
// box shown by the window's own thread, and the program goes on.
TEST_F(ThruTest, ThruErrorIsShownByTheWindow) {
  Choose(Window->MidiThruChoice, ItemOf(*First));
  // A number past the list, also when the window re-counts the ports while
  // the thru registers its own.
  Window->Engine.SetPort_MidiOutput(Window->Engine.OutputPortCount + 1000);
  bool shown = false;
  const auto box = [&](wxMessageDialog* dialog) {
    shown = true;
    EXPECT_EQ(dialog->GetCaption(), "Palomet :: Error");
    EXPECT_EQ(dialog->GetMessage(), "Wrong MIDI Output port");
  };
  First->Send(VOLUME);
  wxTEST_DIALOG(
      [&] {
        for (int i = 0; i < 400 && !shown; ++i) {
          Pump(1);
        }
      }(),
      ExpectDialogDoing<wxMessageDialog>(box));
  EXPECT_TRUE(shown);

  Choose(Window->MidiOutChoice, ItemOfPort(Window->MidiOutChoice, Capture->PortName()));
  First->Send(PAN);
  EXPECT_EQ(Sent(1), std::vector<Bytes>{PAN});
}

// A warning of the thru reaches the status bar, and the thru goes on: the
// sampler's port goes, and comes back. Its loss is the one box; the messages
// lost meanwhile are counted, and the count is said in the status bar once
// the thru works again (a box for each would stop the window).
TEST_F(ThruTest, ThruWarningIsShownInTheStatusBarWhileTheThruGoesOn) {
  Choose(Window->MidiThruChoice, ItemOf(*First));
  // A JACK connection carries nothing until the server has taken it in.
  for (int i = 0; i < 100 && Capture->Snapshot().empty(); ++i) {
    First->Send({0xF8});
    Pump(4);
  }
  ASSERT_FALSE(Capture->Snapshot().empty()) << "the thru never started";
  Pump(10);
  ASSERT_TRUE(Window->GetStatusBar() != nullptr);
  EXPECT_EQ(Window->GetStatusBar()->GetStatusText(), "");

  const std::string port = Capture->PortName();
  Capture.reset();
  Pump(10);
  bool shown = false;
  const auto box = [&](wxMessageDialog* dialog) {
    shown = true;
    EXPECT_EQ(dialog->GetMessage(), "Error: the MIDI output port '" + port + "' has gone !!!");
  };
  wxTEST_DIALOG(
      [&] {
        for (int i = 0; i < 3; ++i) {
          First->Send(VOLUME);
          Pump(2);
        }
        for (int i = 0; i < 400 && !shown; ++i) {
          Pump(1);
        }
      }(),
      ExpectDialogDoing<wxMessageDialog>(box));
  EXPECT_TRUE(shown);

  Capture = std::make_unique<palomet_test::MidiCapture>("gui-capture");
  const wxString warning =
      "Error: 2 MIDI thru messages were dropped while the MIDI output port could not be used !!!";
  for (int i = 0; i < 400 && Window->GetStatusBar()->GetStatusText() != warning; ++i) {
    Pump(1);
  }
  EXPECT_EQ(Window->GetStatusBar()->GetStatusText(), warning);
  First->Send(PAN);
  EXPECT_EQ(Sent(1), std::vector<Bytes>{PAN}) << "the thru did not go on";
}

class OutputTest : public WindowTest {
protected:
  void BeforeWindow() override {
    Other = std::make_unique<palomet_test::MidiCapture>("gui-capture-b");
  }
  std::unique_ptr<palomet_test::MidiCapture> Other;
};

TEST_F(OutputTest, OutputChoiceSwitchesThePort) {
  const int other = palomet_test::OutputPortNamed(Window->Engine, Other->PortName());
  ASSERT_GE(other, 0);
  EXPECT_EQ(Window->MidiOutChoice->GetString(other),
            wxString::Format("MIDI Out #%2i : ", other + 1) + Other->PortName().c_str());

  Click(Frame::ID_PLAY);
  EXPECT_EQ(Sent(1), std::vector<Bytes>{Switch(SWITCH_PLAY, 0x40)});

  Choose(Window->MidiOutChoice, other);
  EXPECT_EQ(Window->Engine.OutputPort, other);
  Click(Frame::ID_EDIT);
  EXPECT_EQ(Other->WaitForBytes(1), std::vector<Bytes>{Switch(SWITCH_EDIT, 0x40)});
  EXPECT_TRUE(Sent(0).empty()) << "the old port gets nothing more";
}

// Port names are UTF-8, as JACK and ALSA keep them, and so are the engine's
// own words: a port named for the kitchen reads the same in the choices, the
// boxes and the status line as in the monitor. A byte that cannot be UTF-8
// (a text of an older macro file) reads as Latin-1.
TEST_F(WindowTest, PortNamesAndEngineTextsReadAsTheyWereWritten) {
  palomet_test::MidiCapture kitchen("K\xC3\xBC"
                                    "che");
  const wxString name = wxString::FromUTF8(kitchen.PortName());
  ASSERT_TRUE(name.Contains(wxString::FromUTF8("K\xC3\xBC"
                                               "che")));
  int item = -1;
  EXPECT_TRUE(PumpUntil([&] {
    item = palomet_test::OutputPortNamed(Window->Engine, kitchen.PortName());
    return item >= 0 && static_cast<unsigned>(item) < Window->MidiOutChoice->GetCount();
  }));
  ASSERT_GE(item, 0);
  EXPECT_EQ(Window->MidiOutChoice->GetString(static_cast<unsigned>(item)),
            wxString::Format("MIDI Out #%2i : ", item + 1) + name);

  wxTEST_DIALOG(Window->ShowEngineError("Error: " + kitchen.PortName() + " went"),
                ExpectDialogDoing<wxMessageDialog>([&](wxMessageDialog* box) {
                  EXPECT_EQ(box->GetMessage(), "Error: " + name + " went");
                }));
  Window->ShowEngineWarning("Warning: " + kitchen.PortName() + " dropped a message");
  EXPECT_EQ(Window->GetStatusBar()->GetStatusText(), "Warning: " + name + " dropped a message");
  Window->ShowEngineWarning("Warning: K\xFC"
                            "che");
  EXPECT_EQ(Window->GetStatusBar()->GetStatusText(), wxString::FromUTF8("Warning: K\xC3\xBC"
                                                                        "che"));
}

TEST_F(WindowTest, DeviceChoiceSetsTheDeviceNumber) {
  EXPECT_EQ(Window->DeviceIdChoice->GetCount(), 16u);
  EXPECT_EQ(Window->DeviceIdChoice->GetString(0), "Device#  1");
  EXPECT_EQ(Window->DeviceIdChoice->GetString(15), "Device# 16");
  EXPECT_EQ(Window->DeviceIdChoice->GetSelection(), 0);

  Choose(Window->DeviceIdChoice, 15);
  Click(Frame::ID_PLAY);
  EXPECT_EQ(Sent(1), std::vector<Bytes>{palomet_test::SwitchMessage(15, SWITCH_PLAY, 0x40)});
}

TEST_F(WindowTest, SamplerModelItemsSetTheModel) {
  const struct {
    int Id;
    AxkSamplerType Model;
  } items[] = {{Frame::ID_MENU_A3000, SAMPLER_A3000},
               {Frame::ID_MENU_A4000, SAMPLER_A4000},
               {Frame::ID_MENU_A5000, SAMPLER_A5000}};
  EXPECT_TRUE(Window->SamplerModelItems[2]->IsChecked());
  for (const auto& item : items) {
    Menu(item.Id);
    EXPECT_EQ(Window->Engine.SamplerType, item.Model);
  }
}

TEST_F(WindowTest, TextEditWarningIsACheckItem) {
  EXPECT_TRUE(Window->TextEditWarnItem->IsCheckable());
  EXPECT_EQ(Window->TextEditWarnItem->GetItemLabelText(), "Text Edit Warning");
  EXPECT_TRUE(Window->TextEditWarnItem->IsChecked());
}

TEST_F(WindowTest, PauseTimeDialogConvertsAndRefuses) {
  const wxString refusal = "The pause must be a number from 0 to 60000 ms.";
  const struct {
    const char* Typed;
    int Answer;
    bool Refused;
    uint32_t Pause; // the pause afterwards
  } cases[] = {
      {"  75", wxID_OK, false, 75},         {"12abc", wxID_OK, false, 12},
      {"abc", wxID_OK, false, 0},           {"60000", wxID_OK, false, 60000},
      {"250", wxID_CANCEL, false, 60000},   {"60001", wxID_OK, true, 60000},
      {"-5", wxID_OK, true, 60000},         {" -0", wxID_OK, true, 60000},
      {"4294967296", wxID_OK, true, 60000}, {"99999999999999999999", wxID_OK, true, 60000},
      {"+40", wxID_OK, false, 40},          {"7 ms", wxID_OK, false, 7},
  };
  Window->Engine.PauseTime = 200;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Typed);
    const wxString offered = wxString::Format("%u", Window->Engine.PauseTime);
    if (c.Refused) {
      wxTEST_DIALOG(Menu(Frame::ID_MENU_PAUSETIME), ExpectPauseDialog(offered, c.Typed, c.Answer),
                    ExpectBox(wxID_OK, "Palomet :: Pause Time", refusal));
    } else {
      wxTEST_DIALOG(Menu(Frame::ID_MENU_PAUSETIME), ExpectPauseDialog(offered, c.Typed, c.Answer));
    }
    EXPECT_EQ(Window->Engine.PauseTime, c.Pause);
  }
}

TEST_F(WindowTest, EngineErrorIsShownAndTheProgramGoesOn) {
  Window->Engine.DeviceID = 16;
  wxTEST_DIALOG(Click(Frame::ID_PLAY),
                ExpectBox(wxID_OK, "Palomet :: Error", "Error: invalid device ID !!!"));
  EXPECT_FALSE(wxIsBusy()) << "the busy cursor is back to normal";
  EXPECT_TRUE(Sent(0).empty());

  // A port number past the list: the send step refuses to open it.
  Window->Engine.DeviceID = 0;
  Window->Engine.SetPort_MidiOutput(Window->Engine.OutputPortCount);
  wxTEST_DIALOG(Click(Frame::ID_DISK),
                ExpectBox(wxID_OK, "Palomet :: Error", "Wrong MIDI Output port"));
  EXPECT_FALSE(wxIsBusy());

  // A hotkey whose send fails takes the same road.
  wxTEST_DIALOG(Key(Control(Frame::ID_PLAY), wxEVT_KEY_UP, '1'),
                ExpectBox(wxID_OK, "Palomet :: Error", "Wrong MIDI Output port"));

  const int port = palomet_test::OutputPortNamed(Window->Engine, Capture->PortName());
  Choose(Window->MidiOutChoice, port);
  Click(Frame::ID_PLAY);
  EXPECT_EQ(Sent(1), std::vector<Bytes>{Switch(SWITCH_PLAY, 0x40)});
}

} // namespace
} // namespace palomet_gui_test
