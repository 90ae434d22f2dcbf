// The engine object and its MIDI link on a real JACK server: defaults, the
// lazy open of the output port, port changes, pacing and the console
// listings.
#include "engine_helpers.h"
#include "midi_system.h"

#include <functional>
#include <thread>

using namespace palomet_test;
using namespace std::chrono_literals;

namespace {

TEST(EngineLink, ConstructionSetsTheDefaultsAndOpensNothing) {
  MidiCapture capture;
  ThrowingEngine engine;
  EXPECT_EQ(engine.PauseTime, 200u);
  EXPECT_GT(engine.OutputPortCount, 0);
  EXPECT_EQ(engine.OutputPort, 0);
  EXPECT_EQ(engine.InputPort, -1);
  EXPECT_EQ(engine.DeviceID, 0);
  EXPECT_EQ(engine.SamplerType, SAMPLER_A5000);
  EXPECT_EQ(engine.MidiSystem(), SystemUnderTest());
  EXPECT_FALSE(engine.OutputPortOpen);
  EXPECT_FALSE(engine.InputPortOpen);
  EXPECT_FALSE(engine.ThruCallbackSet);
  EXPECT_TRUE(engine.CompatibilityList.empty());
  EXPECT_GE(OutputPortNamed(engine, capture.PortName()), 0);
}

// Two destinations and one engine, left by SetUp with PortA selected, no pause and nothing opened
// yet. Members are built in the order they are declared, so keep A and B above Engine: their ports
// then exist before the engine does and outlive it.
class TwoCaptures : public ::testing::Test {
protected:
  void SetUp() override {
    PortA = OutputPortNamed(Engine, A.PortName());
    PortB = OutputPortNamed(Engine, B.PortName());
    // A fatal failure here makes GoogleTest skip the test body, so no test runs with an index of
    // -1.
    ASSERT_GE(PortA, 0);
    ASSERT_GE(PortB, 0);
    Engine.PauseTime = 0;
    Engine.OutputPort = PortA;
  }
  MidiCapture A{"a"};
  MidiCapture B{"b"};
  ThrowingEngine Engine;
  int PortA = -1;
  int PortB = -1;
};

// Four messages show which port is in use: Play and Edit go to A, Rec to B, Disk to A again. The
// counts at A add up over the test (1, 2, 3), while B ends with one.
TEST_F(TwoCaptures, ThePortOpensOnTheFirstMessageAndChangesOnlyAfterAClose) {
  EXPECT_FALSE(Engine.OutputPortOpen);
  Engine.OnPlayPush();
  EXPECT_TRUE(Engine.OutputPortOpen);
  ASSERT_EQ(A.WaitFor(1).size(), 1u);

  // A new index without a close has no effect: the open port stays in use.
  Engine.OutputPort = PortB;
  Engine.OnEditPush();
  EXPECT_EQ(A.WaitFor(2).size(), 2u);

  // After the close, the next message opens the new port.
  Engine.ClosePort_MidiOutput();
  EXPECT_FALSE(Engine.OutputPortOpen);
  Engine.OnRecPush();
  std::vector<Bytes> atB = B.WaitForBytes(1);
  ASSERT_EQ(atB.size(), 1u);
  // The bytes are compared, not just the count, to show that B received the Rec message and not
  // the Edit sent while PortB was already selected.
  EXPECT_EQ(Hex(atB[0]), Hex(SwitchMessage(0, 0x0B, 0x40)));

  // SetPort_MidiOutput closes and renumbers in one step.
  Engine.SetPort_MidiOutput(PortA);
  Engine.OnDiskPush();
  EXPECT_EQ(A.WaitFor(3).size(), 3u);
  EXPECT_EQ(B.Snapshot().size(), 1u);
}

TEST_F(TwoCaptures, OutputPortIndicesAreCheckedAgainstTheCount) {
  Engine.OutputPort = Engine.OutputPortCount;
  EXPECT_EQ(EngineErrorOf([&] { Engine.OnPlayPush(); }), "Wrong MIDI Output port")
      << "an index equal to the count";
  EXPECT_FALSE(Engine.OutputPortOpen);

  Engine.OutputPort = Engine.OutputPortCount - 1;
  Engine.OpenPort_MidiOutput();
  EXPECT_TRUE(Engine.OutputPortOpen);
  Engine.ClosePort_MidiOutput();

  Engine.OutputPort = -1;
  EXPECT_THROW(Engine.OpenPort_MidiOutput(), EngineError);
}

TEST(EngineLink, InputPortIsCheckedAndClosesTwiceQuietly) {
  MidiSource source;
  ThrowingEngine engine;
  engine.InputPort = -1;
  EXPECT_EQ(EngineErrorOf([&] { engine.OpenPort_MidiInput(); }), "Wrong MIDI Input port");
  engine.InputPort = engine.InputPortCount;
  EXPECT_THROW(engine.OpenPort_MidiInput(), EngineError);
  EXPECT_FALSE(engine.InputPortOpen);

  engine.InputPort = InputPortNamed(engine, source.PortName());
  ASSERT_GE(engine.InputPort, 0);
  engine.OpenPort_MidiInput();
  EXPECT_TRUE(engine.InputPortOpen);
  EXPECT_TRUE(engine.ThruCallbackSet);
  engine.ClosePort_MidiInput();
  EXPECT_FALSE(engine.InputPortOpen);
  EXPECT_FALSE(engine.ThruCallbackSet);
  engine.ClosePort_MidiInput();
  EXPECT_FALSE(engine.InputPortOpen);
}

// Each message leaves PauseTime after the call that sends it. Wide bounds
// only: precise figures come from the pacing benchmark.
TEST(EngineLink, PauseTimePacesEveryMessage) {
  MidiCapture capture;
  ThrowingEngine engine;
  engine.OutputPort = OutputPortNamed(engine, capture.PortName());
  ASSERT_GE(engine.OutputPort, 0);

  engine.PauseTime = 100;
  auto start = Clock::now();
  for (int i = 0; i < 4; ++i) {
    engine.OnPlayPush();
  }
  // The pause comes before the first message too, so four messages take at least 4 x 100 = 400 ms;
  // pausing only between them would give 300.
  EXPECT_GE(Clock::now() - start, 400ms);
  std::vector<Received> paced = capture.WaitFor(4);
  ASSERT_EQ(paced.size(), 4u);
  for (std::size_t i = 1; i < paced.size(); ++i) {
    // Arrivals may be uneven, so each gap of a nominal 100 ms may shrink to 60.
    EXPECT_GE(paced[i].Arrival - paced[i - 1].Arrival, 60ms) << "message " << i;
  }

  // Without this the four messages already received would satisfy the last check, whatever the
  // second loop sent.
  capture.Clear();
  engine.PauseTime = 0;
  start = Clock::now();
  for (int i = 0; i < 4; ++i) {
    engine.OnPlayPush();
  }
  EXPECT_LT(Clock::now() - start, 200ms);
  EXPECT_EQ(capture.WaitFor(4).size(), 4u);
}

// A signal handler stops a long pause, a text or a macro between two
// messages; what is in flight is not cut.
TEST(EngineLink, InterruptEndsTheWaitAndEverythingAfterIt) {
  MidiCapture capture;
  ThrowingEngine engine;
  engine.OutputPort = OutputPortNamed(engine, capture.PortName());
  engine.PauseTime = 60000;
  std::thread later([&] {
    std::this_thread::sleep_for(100ms);
    engine.Interrupt();
  });
  const auto start = Clock::now();
  EXPECT_EQ(EngineErrorOf([&] { engine.OnPlayPush(); }), "Interrupted")
      << "the message was not to be sent after the interruption";
  later.join();
  EXPECT_LT(Clock::now() - start, 2s);
  engine.PauseTime = 0;
  EXPECT_THROW(engine.OnEditPush(), EngineError) << "an interrupted engine goes on sending";
  EXPECT_TRUE(capture.WaitFor(1, 200ms).empty());
}

TEST(EngineLink, ListingsNameEveryPort) {
  MidiCapture capture;
  MidiSource source;
  ThrowingEngine engine;
  ::testing::internal::CaptureStdout();
  engine.Print_MidiOutputPorts();
  engine.Print_MidiInputPorts();
  std::string listing = ::testing::internal::GetCapturedStdout();

  // The expected text is built from the engine's own counts and names, so the comparison covers
  // layout and numbering; the two searches at the end tie the listing to ports known to exist.
  std::string expected =
      "\nThere are " + std::to_string(engine.OutputPortCount) + " MIDI output ports available.\n";
  for (int i = 0; i < engine.OutputPortCount; ++i) {
    expected +=
        "> Output Port #" + std::to_string(i) + ": " + engine.GetPortname_MidiOutput(i) + "\n";
  }
  expected +=
      "\nThere are " + std::to_string(engine.InputPortCount) + " MIDI input ports available.\n";
  for (int i = 0; i < engine.InputPortCount; ++i) {
    expected +=
        "> Input Port #" + std::to_string(i) + ": " + engine.GetPortname_MidiInput(i) + "\n";
  }
  EXPECT_EQ(listing, expected);
  EXPECT_NE(listing.find(capture.PortName()), std::string::npos);
  EXPECT_NE(listing.find(source.PortName()), std::string::npos);
}

TEST(EngineLink, NamingAPortThatDoesNotExistIsAnError) {
  MidiCapture capture;
  ThrowingEngine engine;
  EXPECT_THROW(engine.GetPortname_MidiOutput(engine.OutputPortCount + 3), EngineError);
  EXPECT_THROW(engine.GetPortname_MidiInput(engine.InputPortCount + 3), EngineError);

  // RtMidi reads before its list for a negative number: refused as opening
  // such a port is.
  const std::pair<std::function<std::string()>, const char*> refused[] = {
      {[&] { return engine.GetPortname_MidiOutput(-1); }, "Wrong MIDI Output port"},
      {[&] { return engine.GetPortname_MidiOutput(engine.OutputPortCount); },
       "Wrong MIDI Output port"},
      {[&] { return engine.GetPortname_MidiInput(-1); }, "Wrong MIDI Input port"},
      {[&] { return engine.GetPortname_MidiInput(engine.InputPortCount); },
       "Wrong MIDI Input port"},
  };
  for (const auto& [name, text] : refused) {
    EXPECT_EQ(EngineErrorOf(name), text);
  }
}

// The system the user chose. Here the other one never answers (this
// machine has no ALSA sequencer; the VM runs no JACK server): choosing it is
// an error that names it and says what to start, the engine is left without
// ports but keeps the ports' names, and choosing the system under test again
// finds both ports by their names, the thru running again.
TEST(EngineMidiSystem, ASystemThatDoesNotAnswerIsAnErrorAndTheNamesOutliveIt) {
  const RtMidi::Api other =
      SystemUnderTest() == RtMidi::UNIX_JACK ? RtMidi::LINUX_ALSA : RtMidi::UNIX_JACK;
  {
    const midi_system::SystemChoice probe = midi_system::Choose_MidiSystem("palomet-probe", other);
    if (probe.Alsa != nullptr || probe.Jack != nullptr) {
      probe.Alsa != nullptr ? snd_seq_close(probe.Alsa) : jack_client_close(probe.Jack);
      GTEST_SKIP() << midi_system::SystemName(other) << " answers on this machine";
    }
  }
  MidiCapture capture("system-out");
  MidiSource keys("system-keys");
  ThrowingEngine engine(SystemUnderTest());
  EXPECT_EQ(engine.MidiSystemChosen(), SystemUnderTest());
  EXPECT_EQ(engine.MidiSystem(), SystemUnderTest());
  engine.PauseTime = 0;
  engine.SetPortName_MidiOutput(capture.PortName());
  engine.SetPortName_MidiInput(keys.PortName());
  engine.OpenPort_MidiInput();
  ASSERT_TRUE(keys.WaitForConnection());

  const std::string start = other == RtMidi::UNIX_JACK ? "Start a JACK server" : "modprobe snd-seq";
  const std::string error = EngineErrorOf([&] { engine.Use_MidiSystem(other); });
  EXPECT_EQ(error.rfind(midi_system::SystemName(other) + " does not answer (", 0), 0u) << error;
  EXPECT_NE(error.find(start), std::string::npos) << error;
  EXPECT_EQ(engine.MidiSystemHint(), error);
  EXPECT_EQ(engine.MidiSystemChosen(), other);
  EXPECT_EQ(engine.MidiSystem(), RtMidi::UNSPECIFIED);
  EXPECT_TRUE(engine.PortNames_MidiOutput().empty());
  EXPECT_FALSE(engine.InputPortOpen);
  EXPECT_EQ(engine.OutputPortName, capture.PortName());
  EXPECT_EQ(engine.InputPortName, keys.PortName());
  EXPECT_THROW(engine.OnPlayPush(), EngineError);
  EXPECT_TRUE(keys.WaitForDisconnection()) << "the old link's thru still listens";

  engine.Use_MidiSystem(SystemUnderTest());
  EXPECT_EQ(engine.MidiSystem(), SystemUnderTest());
  EXPECT_EQ(engine.MidiSystemHint(), "");
  EXPECT_EQ(engine.OutputPort, OutputPortNamed(engine, capture.PortName()));
  EXPECT_TRUE(engine.InputPortOpen);
  ASSERT_TRUE(keys.WaitForConnection());
  engine.OnEditPush();
  keys.Send({0x90, 0x3C, 0x64});
  const std::vector<Bytes> expected{SwitchMessage(0, 0x0A, 0x40), {0x90, 0x3C, 0x64}};
  EXPECT_EQ(capture.WaitForBytes(2), expected) << "nothing went out while no system answered";

  // The automatic choice takes the system that answers.
  engine.Use_MidiSystem(RtMidi::UNSPECIFIED);
  EXPECT_EQ(engine.MidiSystemChosen(), RtMidi::UNSPECIFIED);
  EXPECT_EQ(engine.MidiSystem(), SystemUnderTest());
}

// Each byte is printed as two digits and a space, which leaves a space before the line end. The
// switch code 0x09 is the sixth byte and the value 0x40 the last before F7.
TEST(EngineLink, PrintMessageWritesTheLabelAndUpperCaseHex) {
  Palomet engine;
  Bytes play = SwitchMessage(0, 0x09, 0x40);
  ::testing::internal::CaptureStdout();
  engine.PrintMessage("Play: ", play);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "Play: F0 43 10 58 03 09 00 00 00 00 00 40 F7 \n");
}

} // namespace
