// Faults a studio meets: the port the sampler hangs on disappears, or the
// MIDI system itself stops. The engine must say so, never hang or crash.
#include "engine_helpers.h"

#include <memory>
#include <thread>

using namespace palomet_test;
using namespace std::chrono_literals;

namespace {

TEST(Faults, TheDestinationVanishingIsReported) {
  auto capture = std::make_unique<MidiCapture>();
  ReportingEngine engine;
  engine.PauseTime = 0;
  engine.OutputPort = OutputPortNamed(engine, capture->PortName());
  ASSERT_GE(engine.OutputPort, 0);
  engine.OnPlayPush();
  ASSERT_EQ(capture->WaitFor(1).size(), 1u);

  capture.reset(); // the sampler's port goes away
  std::this_thread::sleep_for(100ms);
  try {
    engine.OnPlayPush();
    ADD_FAILURE() << "a message into a vanished port passed silently";
  } catch (const EngineError& e) {
    EXPECT_STREQ(e.what(), "Error: the MIDI output port has gone !!!");
  }
  EXPECT_FALSE(engine.OutputPortOpen);
}

TEST(Faults, TheDestinationVanishingDuringThruTrafficIsReported) {
  MidiSource source;
  auto capture = std::make_unique<MidiCapture>();
  ReportingEngine engine;
  engine.OutputPort = OutputPortNamed(engine, capture->PortName());
  engine.InputPort = InputPortNamed(engine, source.PortName());
  engine.OpenPort_MidiInput();
  source.Send({0x90, 0x40, 0x40});
  ASSERT_EQ(capture->WaitFor(1).size(), 1u);

  capture.reset();
  std::this_thread::sleep_for(100ms);
  source.Send({0x80, 0x40, 0x00});
  std::vector<std::string> errors = engine.WaitForErrors(1);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], "Error: the MIDI output port has gone !!!");
  engine.ClosePort_MidiInput();
}

TEST(Faults, TheMidiSystemStoppingIsReportedWithoutHanging) {
  auto capture = std::make_unique<MidiCapture>();
  auto engine = std::make_unique<ReportingEngine>();
  engine->PauseTime = 0;
  engine->OutputPort = OutputPortNamed(*engine, capture->PortName());
  engine->OnPlayPush();
  ASSERT_EQ(capture->WaitFor(1).size(), 1u);

  JackServer::Stop();
  std::this_thread::sleep_for(200ms);
  // Far more than RtMidi's buffer holds: without the check the sends would
  // spin for ever once it is full.
  int reported = 0;
  for (int i = 0; i < 2000; ++i) {
    try {
      engine->OnPlayPush();
    } catch (const EngineError& e) {
      EXPECT_STREQ(e.what(),
                   "Error: the MIDI system (JACK server) has stopped; restart Palomet to reconnect "
                   "!!!");
      ++reported;
    }
  }
  EXPECT_GT(reported, 0);
  capture.reset();

  // The user starts the server again before quitting: closing the engine's
  // dead ports must neither hang nor crash.
  EXPECT_TRUE(JackServer::Restart()) << "the tests after this one need a server";
  engine.reset();
}

} // namespace
