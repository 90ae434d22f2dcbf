// Palomet on PipeWire's JACK, as a Linux desktop of today serves MIDI: the
// console program and the engine's thru on real ports of a PipeWire server.
// run_with_pipewire.sh starts the server and loads PipeWire's libjack in
// place of jack2's, for this program and the console program it runs.
#include "cli_helpers.h"
#include "engine_helpers.h"
#include "run_command.h"

#include <string>
#include <vector>

using namespace palomet_test;

namespace {

void ExpectSame(const std::vector<Bytes>& got, const std::vector<Bytes>& expected) {
  ASSERT_EQ(got.size(), expected.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(Hex(got[i]), Hex(expected[i])) << "message " << i;
  }
}

Bytes Sysex(std::size_t size) {
  Bytes message(size);
  for (std::size_t i = 0; i < size; ++i) {
    message[i] = static_cast<unsigned char>(i % 0x80);
  }
  message.front() = 0xF0;
  message.back() = 0xF7;
  return message;
}

// The tests below would pass on jack2 as well; they only speak of PipeWire
// while its libjack is the one loaded.
TEST(PipeWire, ClientsRunOnPipeWiresLibjack) {
  EXPECT_NE(std::string(jack_get_version_string()).find("PipeWire"), std::string::npos)
      << jack_get_version_string();
}

// Without a pause: PipeWire's jack_connect returns before the new
// connection carries data (up to 19 ms later), and the engine must wait for
// that itself before its first message.
class PipeWireCli : public CliOnCapture {};

TEST_F(PipeWireCli, PortsListsTheCapturePort) {
  CommandResult r = Cli({"ports"});
  EXPECT_EQ(r.ExitCode, 0) << r.Err;
  EXPECT_NE(r.Out.find(": " + Capture.PortName() + "\n"), std::string::npos) << r.Out;
}

TEST_F(PipeWireCli, PressAndTextArriveByteForByte) {
  CommandResult r = Cli(To({"press", "play", "edit"}));
  EXPECT_EQ(r.ExitCode, 0) << r.Err;
  ExpectSame(Capture.WaitForBytes(2), {SwitchMessage(0, 0x09, 0x40), SwitchMessage(0, 0x0A, 0x40)});

  // The messages the engine builds for the text, sent nowhere.
  RecordingEngine typed;
  std::string text = "Ab 1";
  typed.SendText(text);
  ASSERT_FALSE(typed.Sent.empty());
  Capture.Clear();
  r = Cli(To({"text", text}));
  EXPECT_EQ(r.ExitCode, 0) << r.Err;
  ExpectSame(Capture.WaitForBytes(typed.Sent.size()), typed.Sent);
}

TEST(PipeWireThru, ForwardsANoteAndASysexUnchanged) {
  MidiCapture capture;
  MidiSource source;
  ThrowingEngine engine;
  engine.PauseTime = 0;
  engine.OutputPort = OutputPortNamed(engine, capture.PortName());
  engine.InputPort = InputPortNamed(engine, source.PortName());
  ASSERT_GE(engine.OutputPort, 0);
  ASSERT_GE(engine.InputPort, 0);
  ASSERT_TRUE(StartThru(engine, source, capture)) << "the thru never started";
  const std::vector<Bytes> sent = {{0x90, 0x3C, 0x64}, Sysex(300), {0x80, 0x3C, 0x00}};
  for (const Bytes& message : sent) {
    source.Send(message);
  }
  ExpectSame(capture.WaitForBytes(sent.size()), sent);
}

} // namespace
