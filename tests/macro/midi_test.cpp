// A macro's switch, note and text steps arrive byte for byte on a real MIDI
// port.
#include "jack_fixture.h"
#include "palomet.h"

#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using palomet_test::Bytes;
using palomet_test::Hex;
using palomet_test::MidiCapture;
using palomet_test::SwitchMessage;

std::vector<std::string> HexAll(const std::vector<Bytes>& messages) {
  std::vector<std::string> lines;
  for (const Bytes& message : messages) {
    lines.push_back(Hex(message));
  }
  return lines;
}

// Everything that arrives up to and including `last`, which the caller sends
// after the messages it wants: the number of messages before it need not be
// known.
std::vector<Bytes> ReceiveThrough(MidiCapture& capture, const Bytes& last) {
  std::vector<Bytes> got;
  for (;;) {
    std::vector<Bytes> more = capture.WaitForBytes(got.size() + 1);
    if (more.size() <= got.size()) {
      return more;
    }
    got = more;
    if (got.back() == last) {
      return got;
    }
  }
}

TEST(MacroMidi, StepsArriveByteExactOnThePort) {
  MidiCapture capture("macro");
  Palomet engine;
  engine.OutputPort = palomet_test::FindPort(
      engine.OutputPortCount, [&](int i) { return engine.GetPortname_MidiOutput(i); },
      capture.PortName());
  ASSERT_GE(engine.OutputPort, 0) << "capture port not listed";
  engine.PauseTime = 0;
  engine.DeviceID = 3;

  // What the text-entry routine sends for the text, typed directly: the
  // macro's text step must send exactly this.
  const Bytes endMark = {0x8F, 0x7F, 0x00};
  std::string text = "AB";
  engine.SendTextFunction(text);
  engine.SendNoteMessage(MidiNote{0, 0x7F, 15, 0});
  std::vector<Bytes> typed = ReceiveThrough(capture, endMark);
  ASSERT_GE(typed.size(), 2u);
  ASSERT_EQ(typed.back(), endMark);
  typed.pop_back();
  capture.Clear();

  std::istringstream macro("TITLE End to end\n"
                           "PLAY\n"
                           "KNOB2 -5\n"
                           "NOTE ON 1 60 100\n"
                           "PAUSE 300\n"
                           "NOTE OFF 16 60 0\n"
                           "SENDTEXT \"AB\"\n"
                           "COMMAND\n");
  engine.ReadMacro(macro);

  std::vector<Bytes> expected = {SwitchMessage(3, 9, 0x40), SwitchMessage(3, 124, 59),
                                 Bytes{0x90, 60, 100}, Bytes{0x8F, 60, 0}};
  expected.insert(expected.end(), typed.begin(), typed.end());
  expected.push_back(SwitchMessage(3, 6, 0x00));
  std::vector<palomet_test::Received> got = capture.WaitFor(expected.size());
  std::vector<Bytes> bytes;
  for (const auto& r : got) {
    bytes.push_back(r.Message);
  }
  EXPECT_EQ(HexAll(bytes), HexAll(expected));
  ASSERT_GE(got.size(), 4u);
  // The pause step is a wait of its own between the two notes; the lower
  // bound leaves room for the port's buffering.
  EXPECT_GE(got[3].Arrival - got[2].Arrival, std::chrono::milliseconds(250));
}

} // namespace
