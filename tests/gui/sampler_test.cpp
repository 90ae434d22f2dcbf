// The window talking with the sampler: the "From sampler" choice, Settings >
// "Identify sampler", and File > "Send sample..." and "Receive sample...",
// with their dialogs answered as a user answers them, against the tests'
// simulated sampler on real ports.
#include "gui_fixture.h"

#include "sample_file.h"
#include "simulated_sampler.h"
#include "temp_folder.h"

#include <wx/choicdlg.h>
#include <wx/filedlg.h>
#include <wx/numdlg.h>
#include <wx/spinctrl.h>

#include <fstream>

namespace palomet_gui_test {
namespace {

using palomet_test::SimulatedSampler;

// Types `number` into the sample number dialog.
ExpectDialogDoing<wxNumberEntryDialog> SampleNumber(int number) {
  // The number goes in through the dialog's spin control, looked up among its direct children. The
  // return after the first match skips the failure below, so a dialog without such a control fails
  // the test instead of being accepted with its offered number.
  return ExpectDialogDoing<wxNumberEntryDialog>([number](wxNumberEntryDialog* dialog) {
    for (wxWindow* child : dialog->GetChildren()) {
      if (auto* spin = dynamic_cast<wxSpinCtrl*>(child)) {
        spin->SetValue(number);
        return;
      }
    }
    ADD_FAILURE() << "the sample number dialog has no number field";
  });
}

// Chooses `path` in a file dialog, as the user picks or types it.
ExpectDialogDoing<wxFileDialog> ChooseFile(const std::string& path) {
  return ExpectDialogDoing<wxFileDialog>([path](wxFileDialog* dialog) {
    const wxString wanted = wxString::FromUTF8(path);
    dialog->SetPath(wanted);
    // GTK's chooser takes the name only once it has loaded the folder.
    for (int i = 0; i < 500 && dialog->GetPath() != wanted; ++i) {
      Pump(1);
    }
    // The wait above gives up after 500 rounds, so this check turns a path that never arrived into
    // a failure that shows both names.
    EXPECT_EQ(dialog->GetPath(), wanted);
  });
}

class SamplerWindowTest : public WindowTest {
protected:
  void BeforeWindow() override {
    // Does() is virtual and is called here, not in a constructor, so a derived fixture's override
    // decides how the sampler behaves.
    Sampler = std::make_unique<SimulatedSampler>(Does(), "gui-sampler");
  }
  virtual SimulatedSampler::Behaviour Does() const {
    SimulatedSampler::Behaviour does;
    does.Model = SAMPLER_A4000;
    // Counted from 0: the window's texts call this one device 4, and it is item 3 of the device
    // choice.
    does.Device = 3;
    return does;
  }
  // The output to the sampler's MIDI IN and the port from its MIDI OUT, as
  // the user chooses them.
  void Link() {
    // The directions cross: the window's output goes to the sampler's input, and the sampler's
    // output is what the window listens to. A failed ASSERT leaves only Link(), not the test that
    // called it.
    const int out = ItemOfPort(Window->MidiOutChoice, Sampler->InPort());
    ASSERT_GE(out, 0);
    Choose(Window->MidiOutChoice, out);
    const int from = ItemOfPort(Window->FromSamplerChoice, Sampler->OutPort());
    ASSERT_GE(from, 0) << "the sampler's MIDI OUT is not offered";
    Choose(Window->FromSamplerChoice, from);
    ASSERT_TRUE(Window->Engine.Connected_FromSampler());
  }
  // True says only that no transfer is running, which also holds when none ever started; success
  // has to be checked separately. False means the time ran out.
  bool DumpEnds(int seconds = 30) {
    return PumpUntil([this] { return !Window->Talk.Transferring(); }, seconds);
  }
  wxString StatusText() { return Window->GetStatusBar()->GetStatusText(); }

  // Held by pointer so that a test can destroy it midway, which takes its ports away as unplugging
  // would.
  std::unique_ptr<SimulatedSampler> Sampler;
  palomet_test::TempFolder Folder;
};

TEST_F(SamplerWindowTest, TheFromSamplerChoiceConnectsIsSavedAndShowsAPortThatWent) {
  EXPECT_EQ(Window->FromSamplerChoice->GetString(0), "From sampler: <none>");
  EXPECT_EQ(Window->FromSamplerChoice->GetSelection(), 0);
  Link();
  EXPECT_EQ(Window->CurrentSettings().FromSamplerPortName, Sampler->OutPort());
  Choose(Window->FromSamplerChoice, 0);
  EXPECT_FALSE(Window->Engine.Connected_FromSampler());
  EXPECT_EQ(Window->CurrentSettings().FromSamplerPortName, "");

  Link();
  // Copied first, since the sampler that knows the name is destroyed on the next line.
  const std::string port = Sampler->OutPort();
  Sampler.reset();
  EXPECT_TRUE(PumpUntil([&] {
    return Window->FromSamplerChoice->GetStringSelection() == port + " (not connected)";
  })) << Window->FromSamplerChoice->GetStringSelection();
  EXPECT_EQ(Window->CurrentSettings().FromSamplerPortName, port) << "kept while it is away";
}

TEST_F(SamplerWindowTest, IdentifyOffersToMatchTheModelAndDeviceNumber) {
  // Without a port from the sampler nothing is asked.
  wxTEST_DIALOG(Menu(Frame::ID_MENU_IDENTIFY),
                ExpectBox(wxID_OK, "Palomet :: Error",
                          "No port from the sampler is chosen: choose the port its MIDI OUT "
                          "reaches (\"From sampler\") and try again."));
  Link();
  // The starting model must differ from the simulated A4000, or there would be nothing to offer
  // and the boxes below would read differently.
  ASSERT_EQ(Window->Engine.SamplerType, SAMPLER_A5000);
  const wxString found = "Found:\nYamaha A4000, device 4, version 1.0.0.0";
  wxTEST_DIALOG(Menu(Frame::ID_MENU_IDENTIFY),
                ExpectBox(wxID_NO, "Palomet :: Identify sampler",
                          found + "\n\nSet the model to A4000 and the device number to 4?"));
  EXPECT_EQ(Window->Engine.SamplerType, SAMPLER_A5000) << "answered no";
  wxTEST_DIALOG(Menu(Frame::ID_MENU_IDENTIFY),
                ExpectBox(wxID_YES, "Palomet :: Identify sampler",
                          found + "\n\nSet the model to A4000 and the device number to 4?"));
  EXPECT_EQ(Window->Engine.SamplerType, SAMPLER_A4000);
  EXPECT_TRUE(Window->SamplerModelItems[SAMPLER_A4000]->IsChecked());
  EXPECT_EQ(Window->Engine.DeviceID, 3);
  EXPECT_EQ(Window->DeviceIdChoice->GetSelection(), 3);
  EXPECT_EQ(Window->CurrentSettings().SamplerType, SAMPLER_A4000);
  // The yes above has set both values, so the same reply now brings a plain OK box without a
  // question.
  wxTEST_DIALOG(Menu(Frame::ID_MENU_IDENTIFY),
                ExpectBox(wxID_OK, "Palomet :: Identify sampler",
                          found + "\n\nThe model and device number match it already."));
}

TEST_F(SamplerWindowTest, ASampleGoesAndComesBackThroughTheWindow) {
  Link();
  SampleData sample;
  sample.Rate = 22050;
  for (int i = 0; i < 800; ++i) {
    // A ramp from -16000 to 799 * 40 - 16000 = 15960: it stays within 16 bits and no two frames
    // are equal, so a lost, repeated or swapped frame shows in the comparison at the end.
    sample.Frames.push_back(i * 40 - 16000);
  }
  const std::string in = Folder / "mono.wav";
  Write_SampleFile(in, sample);
  // A mono file: no question of its channel.
  wxTEST_DIALOG(Menu(Frame::ID_MENU_SEND_SAMPLE), ChooseFile(in), SampleNumber(7));
  // Checked before DumpEnds(), which would return true at once if the send had never begun.
  ASSERT_TRUE(Window->Talk.Transferring());
  EXPECT_NE(Window->Talk.Progress(), nullptr);
  EXPECT_FALSE(Control(Frame::ID_PLAY)->IsEnabled()) << "the panel waits for the dump";
  EXPECT_FALSE(Window->SendSampleItem->IsEnabled());
  ASSERT_TRUE(DumpEnds());
  // A 16-bit word takes three 7-bit bytes, so a packet's 120 data bytes hold 40 frames. 800 frames
  // make 20 packets of 127 bytes, 2,540, and the 21-byte dump header brings it to 2,561.
  EXPECT_EQ(StatusText(), "Sample 7 sent: 2,561 bytes, with the handshake.");
  EXPECT_TRUE(Control(Frame::ID_PLAY)->IsEnabled());
  EXPECT_TRUE(Window->SendSampleItem->IsEnabled());
  const std::optional<SimulatedSampler::Stored> held =
      Sampler->WaitForSample(7, std::chrono::seconds(1));
  ASSERT_TRUE(held);

  const std::string out = Folder / "back.wav";
  // The expected dialogs must stand in the order they open: receiving asks for the number first
  // and the file second, sending the other way round.
  wxTEST_DIALOG(Menu(Frame::ID_MENU_RECEIVE_SAMPLE), SampleNumber(7), ChooseFile(out));
  ASSERT_TRUE(DumpEnds());
  EXPECT_EQ(StatusText(),
            "Sample 7 received: 800 frames of 16 bits at 22050 Hz, written to \"" + out + "\".");
  EXPECT_EQ(Read_SampleFile(out, STEREO_MIX).Frames, sample.Frames);
}

TEST_F(SamplerWindowTest, AStereoFileAsksForItsChannelAndAFileThatIsNoAudioSendsNothing) {
  Link();
  const std::string text = Folder / "notes.wav";
  // The unnamed stream closes at the end of this statement, so the text is on disk before the
  // window opens the file.
  std::ofstream(text) << "not a sound\n";
  // No SampleNumber() is expected: the file is refused before a number is asked for.
  wxTEST_DIALOG(Menu(Frame::ID_MENU_SEND_SAMPLE), ChooseFile(text),
                ExpectBox(wxID_OK, "Palomet :: Error"));
  EXPECT_FALSE(Window->Talk.Transferring());
  EXPECT_EQ(Sampler->HeadersHeard(), 0);

  // A stereo WAV written by hand: left 1000, right -2000, for 100 frames.
  const std::string stereo = Folder / "stereo.wav";
  {
    // The enclosing block closes the stream, and so flushes it, before the window reads the file.
    std::ofstream file(stereo, std::ios::binary);
    // WAV fields are little-endian and these helpers write the host's own byte order, so the test
    // relies on a little-endian machine.
    const auto u32 = [&](uint32_t v) { file.write(reinterpret_cast<const char*>(&v), 4); };
    const auto u16 = [&](uint16_t v) { file.write(reinterpret_cast<const char*>(&v), 2); };
    file.write("RIFF", 4);
    // The RIFF size leaves out its own first 8 bytes: 4 for "WAVE", 24 for the format chunk and 8
    // for the data chunk's head make 36, and 100 frames of 4 bytes make 400.
    u32(36 + 400);
    file.write("WAVEfmt ", 8);
    u32(16);
    u16(1);
    u16(2);
    u32(32000);
    u32(32000 * 4);
    u16(4);
    u16(16);
    file.write("data", 4);
    u32(400);
    for (int i = 0; i < 100; ++i) {
      u16(1000);
      // The cast keeps the two's complement bits: -2000 is written as 63536 and read back as
      // -2000.
      u16(static_cast<uint16_t>(-2000));
    }
  }
  wxTEST_DIALOG(Menu(Frame::ID_MENU_SEND_SAMPLE), ChooseFile(stereo),
                ExpectDialogDoing<wxSingleChoiceDialog>([](wxSingleChoiceDialog* dialog) {
                  EXPECT_EQ(dialog->GetSelection(), 2) << "mixed, unless chosen";
                  // Item 1 is the right channel, neither the offered item nor the first, so the
                  // -2000 expected below proves that the answer was used.
                  dialog->SetSelection(1);
                }),
                SampleNumber(2));
  ASSERT_TRUE(DumpEnds());
  const std::optional<SimulatedSampler::Stored> held =
      Sampler->WaitForSample(2, std::chrono::seconds(1));
  ASSERT_TRUE(held);
  // 100 frames take 300 data bytes, two and a half packets, so the count of 100 keeps the rest of
  // the third packet out of the comparison.
  EXPECT_EQ(Decode_SdsWords(held->Data, 16, 100), std::vector<int32_t>(100, -2000));
}

TEST_F(SamplerWindowTest, ASamplerThatGoesMidwayIsOneErrorAndTheWindowGoesOn) {
  Link();
  SampleData sample;
  sample.Frames.assign(4000, 100); // 100 packets
  const std::string in = Folder / "gone.wav";
  Write_SampleFile(in, sample);
  wxTEST_DIALOG(Menu(Frame::ID_MENU_SEND_SAMPLE), ChooseFile(in), SampleNumber(1));
  ASSERT_TRUE(
      PumpUntil([this] { return Sampler->WaitForPacket(3, std::chrono::milliseconds(0)); }));
  Sampler.reset(); // unplugged: both its ports go
  bool ended = false;
  // The box opens while DumpEnds() pumps events, so the call has to run inside the macro; its
  // result is kept outside to be checked afterwards.
  wxTEST_DIALOG(ended = DumpEnds(10), ExpectBox(wxID_OK, "Palomet :: Error"));
  EXPECT_TRUE(ended) << StatusText();
  EXPECT_EQ(Window->Talk.Progress(), nullptr) << StatusText();
  EXPECT_TRUE(Control(Frame::ID_PLAY)->IsEnabled()) << "the panel is back";
  EXPECT_TRUE(Window->SendSampleItem->IsEnabled());
}

class OpenLoopSamplerTest : public SamplerWindowTest {
protected:
  SimulatedSampler::Behaviour Does() const override {
    // Starts from a fresh Behaviour, not from the base fixture's, so the model and device set
    // there do not apply here.
    SimulatedSampler::Behaviour does;
    does.Handshake = false; // the window keeps a cable's pace: a dump of seconds
    return does;
  }
  // Starts sending 100 packets and waits until the third has gone.
  void StartLongSend() {
    SampleData sample;
    // 40 frames to a packet make 100 packets, 21 + 100 * 127 = 12,721 bytes. At MIDI's 3,125 bytes
    // a second that lasts about four seconds, long enough to act in the middle.
    sample.Frames.assign(4000, -1000);
    const std::string in = Folder / "long.wav";
    Write_SampleFile(in, sample);
    wxTEST_DIALOG(Menu(Frame::ID_MENU_SEND_SAMPLE), ChooseFile(in), SampleNumber(1));
    ASSERT_TRUE(
        PumpUntil([this] { return Sampler->WaitForPacket(3, std::chrono::milliseconds(0)); }, 10));
  }
};

TEST_F(OpenLoopSamplerTest, CancelTellsTheSamplerWhileTheWindowStaysLive) {
  Link();
  StartLongSend();
  // Good only while the dump runs: after the cancel the test asks Progress() again and leaves this
  // pointer alone.
  SampleDumpDialog* progress = Window->Talk.Progress();
  ASSERT_NE(progress, nullptr);
  EXPECT_NE(progress->Notice->GetLabel().Find("without the handshake"), wxNOT_FOUND)
      << progress->Notice->GetLabel();
  EXPECT_TRUE(PumpUntil([&] { return progress->Bar->GetValue() > 0; }));
  EXPECT_TRUE(progress->Line->GetLabel().Contains(" of 12,721 bytes"))
      << progress->Line->GetLabel();
  // The window answers meanwhile: the monitor opens and closes.
  Menu(Frame::ID_MENU_MONITOR);
  EXPECT_NE(Window->MonitorFrame, nullptr);
  Window->CloseMonitor();

  wxCommandEvent cancel(wxEVT_BUTTON, wxID_CANCEL);
  cancel.SetEventObject(progress->FindWindow(wxID_CANCEL));
  // ProcessEvent runs the button's handler before it returns, so the cancel has been handled when
  // the wait for the end begins.
  progress->FindWindow(wxID_CANCEL)->GetEventHandler()->ProcessEvent(cancel);
  ASSERT_TRUE(DumpEnds(5));
  EXPECT_TRUE(StatusText().StartsWith("Cancelled after ")) << StatusText();
  EXPECT_TRUE(Sampler->WaitForCancel());
  // The packets that did arrive must not be kept as a finished sample.
  EXPECT_FALSE(Sampler->WaitForSample(1, std::chrono::milliseconds(100)));
  EXPECT_EQ(Window->Talk.Progress(), nullptr);
}

TEST_F(OpenLoopSamplerTest, ClosingTheWindowMidwayTellsTheSampler) {
  Link();
  StartLongSend();
  // The weak reference turns null when the frame is destroyed. Close() only schedules that, so
  // events are pumped before the check.
  wxWeakRef<wxFrame> alive(Window);
  Window->Close();
  Pump(20);
  EXPECT_FALSE(alive) << "the window did not close";
  if (!alive) {
    // The frame is gone, so the fixture's pointer is cleared to keep later code from using it.
    Window = nullptr;
  }
  EXPECT_TRUE(Sampler->WaitForCancel());
}

} // namespace
} // namespace palomet_gui_test
