// The MIDI thru: what arrives on the input port goes out unchanged and at
// once, while the panel side sends on the same output port.
#include "engine_helpers.h"

#include <algorithm>
#include <thread>

using namespace palomet_test;
using namespace std::chrono_literals;

namespace {

class Thru : public ::testing::Test {
protected:
  void SetUp() override {
    Engine.OutputPort = OutputPortNamed(Engine, Capture.PortName());
    Engine.InputPort = InputPortNamed(Engine, Source.PortName());
    ASSERT_GE(Engine.OutputPort, 0);
    ASSERT_GE(Engine.InputPort, 0);
  }
  void StartThru() {
    ASSERT_TRUE(palomet_test::StartThru(Engine, Source, Capture)) << "the thru never started";
  }
  MidiCapture Capture;
  MidiSource Source;
  ThrowingEngine Engine;
};

Bytes Sysex(std::size_t size, unsigned char fill) {
  Bytes message(size, fill);
  message.front() = 0xF0;
  message.back() = 0xF7;
  return message;
}

TEST_F(Thru, ForwardsEverythingButActiveSensingUnchangedAndWithoutThePause) {
  // The pause paces only the engine's own messages; forwarded traffic that
  // waited for it would arrive seconds late.
  Engine.PauseTime = 5000;
  StartThru();
  const std::vector<Bytes> sent = {
      {0x90, 0x3C, 0x64}, {0xFE}, {0xF8}, Sysex(100, 0x11),
      {0xB0, 0x07, 0x70}, {0xFE}, {0xFA}, {0x80, 0x3C, 0x00},
  };
  auto start = Clock::now();
  for (const Bytes& message : sent) {
    Source.Send(message);
  }
  std::vector<Bytes> expected;
  std::copy_if(sent.begin(), sent.end(), std::back_inserter(expected),
               [](const Bytes& m) { return m != Bytes{0xFE}; });
  std::vector<Bytes> got = Capture.WaitForBytes(expected.size(), 4s);
  EXPECT_LT(Clock::now() - start, 4s);
  ASSERT_EQ(got.size(), expected.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(Hex(got[i]), Hex(expected[i])) << "message " << i;
  }
  // Active sensing must not trail behind either.
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(Capture.Snapshot().size(), expected.size());
}

// A note the thru switched on must not hang when the thru stops before its
// note-off arrived: the engine switches it off itself.
TEST_F(Thru, StoppingSwitchesOffTheNotesItLeftSounding) {
  Engine.PauseTime = 0;
  StartThru();
  Source.Send({0x90, 0x40, 0x40}); // sounding
  Source.Send({0x93, 0x30, 0x40}); // switched off below by a note-on of velocity 0
  Source.Send({0x93, 0x30, 0x00});
  Source.Send({0x91, 0x41, 0x40}); // switched off by "all notes off" on its channel
  Source.Send({0xB1, 0x7B, 0x00});
  ASSERT_EQ(Capture.WaitFor(5).size(), 5u);
  Engine.ClosePort_MidiInput();
  Source.Send({0x80, 0x40, 0x00});
  std::vector<Bytes> got = Capture.WaitForBytes(7, 300ms);
  ASSERT_EQ(got.size(), 6u) << "only the note-off of the hanging note follows";
  EXPECT_EQ(Hex(got[5]), Hex({0x80, 0x40, 0x00}));

  // Moving the output port switches them off on the port they sound on.
  StartThru();
  Source.Send({0x95, 0x22, 0x40});
  ASSERT_EQ(Capture.WaitFor(1).size(), 1u);
  Engine.SetPort_MidiOutput(Engine.OutputPort);
  got = Capture.WaitForBytes(2);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(Hex(got[1]), Hex({0x85, 0x22, 0x00}));
  Engine.ClosePort_MidiInput();
  EXPECT_EQ(Capture.WaitFor(3, 200ms).size(), 2u) << "nothing is switched off twice";
}

// A sample dump through the thru: system-exclusive messages of any size go
// out whole, in the pieces they came in, and a panel message given while one
// is under way waits for its end instead of landing inside it.
TEST_F(Thru, SysexOfAnySizeIsForwardedWholeAndNothingLandsInsideIt) {
  Engine.PauseTime = 0;
  StartThru();
  const Bytes single = Sysex(16000, 0x22); // as large as the test's RtMidi source sends at once
  Source.Send(single);
  std::vector<Bytes> got = Capture.WaitForBytes(1);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0], single);

  // 64 KB in pieces a few cycles apart; the capture's input joins them.
  const Bytes dump = Sysex(64 * 1024, 0x33);
  constexpr std::size_t PIECE = 8192;
  Capture.Clear();
  std::thread press;
  for (std::size_t at = 0; at < dump.size(); at += PIECE) {
    Source.Send(Bytes(dump.begin() + at, dump.begin() + std::min(dump.size(), at + PIECE)));
    if (at == 2 * PIECE) {
      press = std::thread([&] { Engine.OnPlayPush(); });
    }
    std::this_thread::sleep_for(8ms);
  }
  press.join();
  got = Capture.WaitForBytes(2);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].size(), dump.size());
  EXPECT_TRUE(got[0] == dump) << "the dump was not forwarded whole";
  EXPECT_EQ(Hex(got[1]), Hex(SwitchMessage(0, SWITCH_PLAY, 0x40)));
}

TEST(ThruErrors, ThruWithoutAValidOutputPortReportsAndKeepsRunning) {
  MidiSource source;
  ReportingEngine engine;
  engine.OutputPort = -1;
  engine.InputPort = InputPortNamed(engine, source.PortName());
  ASSERT_GE(engine.InputPort, 0);
  engine.OpenPort_MidiInput();
  source.Send({0x90, 0x40, 0x40});
  std::vector<std::string> errors = engine.WaitForErrors(1);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], "Wrong MIDI Output port");
  EXPECT_FALSE(engine.OutputPortOpen);
}

// The window's thread and the thru callback share one output port: every
// message must arrive whole, none inside another and none lost.
TEST_F(Thru, PanelMessagesAndThruTrafficArriveWhole) {
  Engine.PauseTime = 0;
  StartThru();
  constexpr int PANEL = 400;
  constexpr int FORWARDED = 400;
  std::thread thru([&] {
    for (int i = 0; i < FORWARDED; ++i) {
      Source.Send(i % 2 ? Sysex(64, static_cast<unsigned char>(i & 0x7F))
                        : Bytes{0x90, static_cast<unsigned char>(i & 0x7F), 0x40});
      if (i % 8 == 7) {
        std::this_thread::sleep_for(2ms); // stay well inside a JACK period's buffer
      }
    }
  });
  for (int i = 0; i < PANEL; ++i) {
    Engine.OnKnobDown(i % 5, 1);
    if (i % 8 == 7) {
      std::this_thread::sleep_for(2ms);
    }
  }
  thru.join();

  std::vector<Bytes> got = Capture.WaitForBytes(PANEL + FORWARDED, 10s);
  ASSERT_EQ(got.size(), static_cast<std::size_t>(PANEL + FORWARDED));
  int panel = 0, notes = 0, sysex = 0;
  for (const Bytes& m : got) {
    if (m.size() == 13 && m[0] == 0xF0 && m[1] == 0x43) {
      EXPECT_EQ(Hex(m), Hex(SwitchMessage(0, m[5], 0x41)));
      ++panel;
    } else if (m.size() == 3) {
      EXPECT_EQ(m[0], 0x90);
      ++notes;
    } else {
      ASSERT_EQ(m.size(), 64u) << Hex(m);
      EXPECT_EQ(m, Sysex(64, m[1]));
      ++sysex;
    }
  }
  EXPECT_EQ(panel, PANEL);
  EXPECT_EQ(notes, FORWARDED / 2);
  EXPECT_EQ(sysex, FORWARDED / 2);
}

} // namespace
