// Ports kept by name: the names written to the settings file and read back,
// a name that wins over a number, a remembered port that is absent (no other
// port takes its place) and is connected when it appears, the thru following
// its port away and back, and port lists that show the ports present now.
#include "settings_fixture.h"

#include "midi_system.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

using namespace palomet_settings_test;
using palomet_gui_test::ExpectBox;
using palomet_gui_test::PumpUntil;
using palomet_test::MidiCapture;
using palomet_test::MidiSource;
using namespace std::chrono_literals;

namespace {

const Bytes VOLUME = {0xB0, 0x07, 0x64};
const Bytes PAN = {0xB1, 0x0A, 0x40};
const Bytes PLAY = palomet_gui_test::Switch(SWITCH_PLAY, 0x40);

const char* const NOT_CONNECTED = " (not connected)";

class PortsTest : public SettingsWindowTest {
protected:
  // The output port the window's engine has, as a choice entry names it.
  int OutputItem(const std::string& port) { return ItemOfPort(Window->MidiOutChoice, port); }
  int ThruItem(const std::string& port) { return ItemOfPort(Window->MidiThruChoice, port); }
  // The number the engine gives a port, by the window's lists.
  static int NumberOf(const std::vector<PortChoices::ListedPort>& ports, const std::string& name) {
    for (const PortChoices::ListedPort& port : ports) {
      if (port.Name == name) {
        return port.Port;
      }
    }
    ADD_FAILURE() << name << " is not listed";
    return -1;
  }
};

// Sends `message` from `source` until it comes out at `capture` (a new JACK
// connection carries nothing until the server has taken it in); answers
// whether it did. What came through is forgotten.
bool ForwardsSoon(MidiSource& source, MidiCapture& capture, const Bytes& message) {
  const bool through = PumpUntil([&] {
    source.Send(message);
    palomet_gui_test::Pump(4);
    return !capture.Snapshot().empty();
  });
  palomet_gui_test::Pump(10);
  capture.Clear();
  return through;
}

// DEFAULT_FILE with `from` replaced by `to` in each pair, and the name
// lines `names` where they go: after the hotkeys, before the MIDI system.
std::string DefaultFileWith(const std::vector<std::pair<std::string, std::string>>& changes,
                            const std::string& names) {
  std::string text = DEFAULT_FILE;
  for (const auto& [from, to] : changes) {
    text.replace(text.find(from), from.size(), to);
  }
  return text.insert(text.find("MIDISystem="), names);
}

} // namespace

// The lines an earlier version writes stay as they are; the names follow
// them once a port was chosen, and "<off>" forgets the thru's.
TEST_F(PortsTest, NamesAreWrittenWhenChosenAndReadBack) {
  MidiCapture first("names-out-a");
  MidiCapture second("names-out-b");
  MidiSource keys("names-in-a");
  MidiSource pads("names-in-b");
  Frame& frame = OpenWindow();
  Choose(frame.MidiOutChoice, OutputItem(second.PortName()));
  Choose(frame.MidiThruChoice, ThruItem(pads.PortName()));
  ASSERT_TRUE(frame.Engine.InputPortOpen);
  const std::string output = std::to_string(frame.Engine.OutputPort);
  const std::string thru = std::to_string(frame.Engine.InputPort);
  CloseWindow();
  EXPECT_EQ(ReadFile(IniPath()),
            DefaultFileWith(
                {{"MIDIThru=-1", "MIDIThru=" + thru}, {"MIDIPort=0", "MIDIPort=" + output}},
                "MIDIPortName=" + second.PortName() + "\nMIDIThruName=" + pads.PortName() + "\n"));

  Frame& again = OpenWindow();
  EXPECT_EQ(again.MidiOutChoice->GetSelection(), OutputItem(second.PortName()));
  EXPECT_EQ(again.MidiThruChoice->GetSelection(), ThruItem(pads.PortName()));
  EXPECT_TRUE(again.Engine.InputPortOpen);
  Choose(again.MidiThruChoice, 0);
  CloseWindow();
  EXPECT_EQ(ReadFile(IniPath()), DefaultFileWith({{"MIDIPort=0", "MIDIPort=" + output}},
                                                 "MIDIPortName=" + second.PortName() + "\n"));
}

TEST_F(PortsTest, ANameThatIsThereWinsOverTheNumber) {
  MidiCapture first("wins-out-a");
  MidiCapture second("wins-out-b");
  MidiSource keys("wins-in-a");
  MidiSource pads("wins-in-b");
  // The numbers name the first ports, the names the second ones.
  OpenWindow();
  const int firstOutput = NumberOf(Window->Ports.Outputs, first.PortName());
  const int firstThru = NumberOf(Window->Ports.Thrus, keys.PortName());
  CloseWindow();
  WriteFile(IniPath(), "MIDIPort=" + std::to_string(firstOutput) +
                           "\nMIDIThru=" + std::to_string(firstThru) +
                           "\nPauseTime=0\nMIDIPortName=" + second.PortName() +
                           "\nMIDIThruName=" + pads.PortName() + "\n");

  Frame& frame = OpenWindow();
  EXPECT_EQ(frame.Engine.OutputPort, NumberOf(frame.Ports.Outputs, second.PortName()));
  EXPECT_EQ(frame.MidiOutChoice->GetSelection(), OutputItem(second.PortName()));
  EXPECT_EQ(frame.MidiThruChoice->GetSelection(), ThruItem(pads.PortName()));
  Click(Frame::ID_PLAY);
  EXPECT_EQ(second.WaitForBytes(1), std::vector<Bytes>{PLAY});
  second.Clear();

  ASSERT_TRUE(ForwardsSoon(pads, second, VOLUME)) << "the named thru port does not pass";
  keys.Send(PAN);
  pads.Send(VOLUME);
  EXPECT_EQ(second.WaitForBytes(2, std::chrono::milliseconds(300)), std::vector<Bytes>{VOLUME})
      << "the numbered one does not";
  EXPECT_TRUE(first.Snapshot().empty()) << "the numbered output got nothing";
}

// A port kept by name that is not there leaves the output unset: a press
// names the port in its error, no other port gets anything, and when the
// port appears the window connects it without being asked.
TEST_F(PortsTest, AnAbsentOutputWaitsForItsPortAndIsConnectedWhenItAppears) {
  MidiCapture other("absent-other");
  const std::string late = MidiCapture::PortNameFor("absent-late");
  WriteFile(IniPath(), "MIDIPort=0\nPauseTime=0\nMIDIPortName=" + late + "\n");
  Frame& frame = OpenWindow();
  EXPECT_EQ(frame.Engine.OutputPort, -1) << "no other port in its place";
  const wxString waiting = wxString::FromUTF8(late) + NOT_CONNECTED;
  EXPECT_EQ(frame.MidiOutChoice->GetStringSelection(), waiting);
  wxTEST_DIALOG(Click(Frame::ID_PLAY),
                ExpectBox(wxID_OK, "Palomet :: Error",
                          wxString::FromUTF8("Error: the MIDI output port '" + late +
                                             "' is not connected !!!")));

  {
    const auto appeared = std::chrono::steady_clock::now();
    MidiCapture arrived("absent-late");
    ASSERT_TRUE(PumpUntil([&] { return frame.Engine.OutputPortOpen.load(); }))
        << "not connected by itself";
    std::printf("[   NOTE   ] the port was connected %lld ms after it appeared\n",
                static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                           std::chrono::steady_clock::now() - appeared)
                                           .count()));
    EXPECT_EQ(frame.MidiOutChoice->GetSelection(), OutputItem(late));
    EXPECT_EQ(frame.MidiOutChoice->GetCount(), 2u) << "no entry left for a port not connected";
    Click(Frame::ID_PLAY);
    EXPECT_EQ(arrived.WaitForBytes(1), std::vector<Bytes>{PLAY});
  }
  EXPECT_TRUE(PumpUntil([&] { return frame.MidiOutChoice->GetStringSelection() == waiting; }))
      << "the choice shows the port gone again";
  EXPECT_FALSE(frame.Engine.OutputPortOpen);
  EXPECT_TRUE(other.Snapshot().empty());
  CloseWindow();
  const std::string saved = ReadFile(IniPath());
  EXPECT_NE(saved.find("\nMIDIPort=-1\n"), std::string::npos);
  EXPECT_EQ(saved.substr(saved.find("\nMIDIPortName=") + 1),
            "MIDIPortName=" + late + "\nMIDISystem=auto\n");
}

TEST_F(PortsTest, TheThruFollowsItsPortAwayAndBack) {
  MidiCapture sampler("follow-out");
  const std::string source = MidiSource::PortNameFor("follow-keys");
  WriteFile(IniPath(),
            "PauseTime=0\nMIDIPortName=" + sampler.PortName() + "\nMIDIThruName=" + source + "\n");
  Frame& frame = OpenWindow();
  const wxString waiting = wxString::FromUTF8(source) + NOT_CONNECTED;
  EXPECT_FALSE(frame.Engine.InputPortOpen);
  EXPECT_EQ(frame.MidiThruChoice->GetStringSelection(), waiting);

  for (const char* round : {"the port appears", "the port is back"}) {
    SCOPED_TRACE(round);
    {
      MidiSource keys("follow-keys");
      ASSERT_TRUE(PumpUntil([&] { return frame.Engine.InputPortOpen; }))
          << "the thru did not start by itself";
      EXPECT_EQ(frame.MidiThruChoice->GetSelection(), ThruItem(source));
      ASSERT_TRUE(ForwardsSoon(keys, sampler, VOLUME));
      keys.Send(PAN);
      EXPECT_EQ(sampler.WaitForBytes(1), std::vector<Bytes>{PAN});
      sampler.Clear();
    }
    EXPECT_TRUE(PumpUntil([&] {
      return !frame.Engine.InputPortOpen && frame.MidiThruChoice->GetStringSelection() == waiting;
    })) << "the thru did not stop with its port";
  }
}

// The choices list the ports present now, numbered as they stand, and keep
// the chosen port chosen while others come and go; the engine's own ports
// are never offered.
TEST_F(PortsTest, PortListsShowThePortsPresentNow) {
  auto gone = std::make_unique<MidiCapture>("lists-a");
  MidiCapture chosen("lists-b");
  WriteFile(IniPath(), "PauseTime=0\n");
  Frame& frame = OpenWindow();
  Choose(frame.MidiOutChoice, OutputItem(chosen.PortName()));

  MidiCapture added("lists-c");
  MidiSource keys("lists-keys");
  EXPECT_TRUE(PumpUntil([&] {
    return OutputItem(added.PortName()) >= 0 && ThruItem(keys.PortName()) >= 0;
  })) << "new ports are listed";
  gone.reset();
  EXPECT_TRUE(PumpUntil([&] { return OutputItem(MidiCapture::PortNameFor("lists-a")) < 0; }))
      << "a port that went is no longer listed";
  EXPECT_EQ(frame.MidiOutChoice->GetSelection(), OutputItem(chosen.PortName()));
  Click(Frame::ID_PLAY);
  EXPECT_EQ(chosen.WaitForBytes(1), std::vector<Bytes>{PLAY});

  // The thru registers the engine's own ports with the MIDI system (the
  // thru's input among the outputs, the output among the inputs): the engine
  // neither lists nor counts them, and the choices show its lists as they
  // are.
  Choose(frame.MidiThruChoice, ThruItem(keys.PortName()));
  ASSERT_TRUE(ForwardsSoon(keys, chosen, VOLUME));
  const auto own = [&](const std::string& name) { return frame.Engine.IsOwn_MidiPort(name); };
  EXPECT_TRUE(PumpUntil([&] {
    const std::vector<std::string> outputs = frame.Engine.PortNames_MidiOutput();
    const std::vector<std::string> inputs = frame.Engine.PortNames_MidiInput();
    return std::none_of(outputs.begin(), outputs.end(), own) &&
           std::none_of(inputs.begin(), inputs.end(), own) &&
           frame.Ports.Outputs.size() == outputs.size() &&
           frame.Ports.Thrus.size() == inputs.size() &&
           frame.Engine.OutputPortCount == static_cast<int>(outputs.size()) &&
           frame.Engine.InputPortCount == static_cast<int>(inputs.size());
  })) << "the engine's own ports are listed or counted";
  for (wxChoice* choice : {frame.MidiOutChoice, frame.MidiThruChoice}) {
    const bool thru = choice == frame.MidiThruChoice;
    const auto& ports = thru ? frame.Ports.Thrus : frame.Ports.Outputs;
    ASSERT_EQ(choice->GetCount(), ports.size() + (thru ? 1 : 0));
    for (std::size_t entry = 0; entry < ports.size(); ++entry) {
      EXPECT_FALSE(own(ports[entry].Name)) << ports[entry].Name;
      EXPECT_EQ(choice->GetString(static_cast<unsigned>(entry + (thru ? 1 : 0))),
                wxString::Format("%s #%2i : ", thru ? "MIDI Thru" : "MIDI Out",
                                 static_cast<int>(entry) + 1) +
                    wxString::FromUTF8(ports[entry].Name));
    }
  }
}

// A settings file that names one of Palomet's own ports for the thru would
// make it feed itself (every message coming back for ever): the engine
// refuses the name with its error, which the window shows, and the thru
// stays off. A press is then one message.
TEST_F(PortsTest, ASettingsFileNamingAnOwnPortIsRefusedWithoutALoop) {
  MidiCapture sampler("own-sampler");
  // The window's engine is the only Palomet on this test program's server,
  // so JACK gives its client the program's name.
  const std::string own = "Palomet:to sampler";
  WriteFile(IniPath(),
            "PauseTime=0\nMIDIPortName=" + sampler.PortName() + "\nMIDIThruName=" + own + "\n");
  SeenBox refusal;
  Frame* frame = nullptr;
  wxTEST_DIALOG(frame = &OpenWindow(), RecordBox(wxID_OK, refusal));
  ASSERT_TRUE(frame->Engine.IsOwn_MidiPort(own));
  EXPECT_EQ(refusal.Caption, "Palomet :: Error");
  EXPECT_EQ(refusal.Message, wxString::FromUTF8("Error: the MIDI port '" + own +
                                                "' is Palomet's own; the thru would feed "
                                                "itself !!!"));
  EXPECT_FALSE(frame->Engine.InputPortOpen);
  EXPECT_EQ(frame->MidiThruChoice->GetSelection(), 0);
  Click(Frame::ID_PLAY);
  EXPECT_EQ(sampler.WaitForBytes(2, 300ms), std::vector<Bytes>{PLAY}) << "a press came back";
}

// Settings > MIDI System is the user's and is kept in the file. ALSA does
// not answer on this machine: choosing it is an error box that names it, the
// menu keeps the choice, and the status line says what to start; the port
// chosen by name waits, not connected. Choosing JACK again finds it by its
// name, and Reset all goes back to the automatic choice.
TEST_F(PortsTest, TheMidiSystemIsChosenInTheMenuAndKept) {
  {
    const midi_system::SystemChoice probe =
        midi_system::Choose_MidiSystem("palomet-probe", RtMidi::LINUX_ALSA);
    if (probe.Alsa != nullptr) {
      snd_seq_close(probe.Alsa);
      GTEST_SKIP() << "the ALSA sequencer answers on this machine";
    }
  }
  auto item = [](RtMidi::Api api) {
    for (std::size_t entry = 0; entry < std::size(MIDI_SYSTEM_OPTIONS); ++entry) {
      if (MIDI_SYSTEM_OPTIONS[entry].Api == api) {
        return static_cast<int>(entry);
      }
    }
    ADD_FAILURE() << "no menu item for " << api;
    return 0;
  };
  MidiCapture sampler("system-sampler");
  WriteFile(IniPath(), "PauseTime=0\n");
  Frame& frame = OpenWindow();
  EXPECT_TRUE(frame.MidiSystemItems[item(RtMidi::UNSPECIFIED)]->IsChecked());
  EXPECT_EQ(frame.MidiSystemItems[item(RtMidi::LINUX_ALSA)]->GetItemLabelText(), "ALSA");
  Choose(frame.MidiOutChoice, OutputItem(sampler.PortName()));

  SeenBox refusal;
  wxTEST_DIALOG(Menu(Frame::ID_MENU_MIDI_SYSTEM + item(RtMidi::LINUX_ALSA)),
                RecordBox(wxID_OK, refusal));
  EXPECT_EQ(refusal.Caption, "Palomet :: Error");
  EXPECT_TRUE(refusal.Message.StartsWith("ALSA does not answer (")) << refusal.Message;
  EXPECT_NE(refusal.Message.Find("modprobe snd-seq"), wxNOT_FOUND) << refusal.Message;
  EXPECT_TRUE(frame.MidiSystemItems[item(RtMidi::LINUX_ALSA)]->IsChecked());
  EXPECT_EQ(frame.GetStatusBar()->GetStatusText(), refusal.Message);
  EXPECT_EQ(frame.MidiOutChoice->GetStringSelection(),
            wxString::FromUTF8(sampler.PortName()) + NOT_CONNECTED);
  CloseWindow();
  EXPECT_NE(ReadFile(IniPath()).find("\nMIDISystem=alsa\n"), std::string::npos);

  // A start with ALSA kept: no box, the same words in the status line.
  Frame& again = OpenWindow();
  EXPECT_TRUE(again.MidiSystemItems[item(RtMidi::LINUX_ALSA)]->IsChecked());
  EXPECT_EQ(again.GetStatusBar()->GetStatusText(), refusal.Message);
  Menu(Frame::ID_MENU_MIDI_SYSTEM + item(RtMidi::UNIX_JACK));
  EXPECT_TRUE(again.MidiSystemItems[item(RtMidi::UNIX_JACK)]->IsChecked());
  EXPECT_EQ(again.Engine.MidiSystem(), RtMidi::UNIX_JACK);
  EXPECT_EQ(again.MidiOutChoice->GetSelection(), OutputItem(sampler.PortName()));
  EXPECT_EQ(again.GetStatusBar()->GetStatusText(), "");
  Click(Frame::ID_PLAY);
  EXPECT_EQ(sampler.WaitForBytes(1), std::vector<Bytes>{PLAY});

  Menu(Frame::ID_MENU_RESET);
  EXPECT_TRUE(again.MidiSystemItems[item(RtMidi::UNSPECIFIED)]->IsChecked());
  EXPECT_EQ(again.Engine.MidiSystemChosen(), RtMidi::UNSPECIFIED);
  CloseWindow();
  EXPECT_NE(ReadFile(IniPath()).find("\nMIDISystem=auto\n"), std::string::npos);
}
