// Faults a studio meets: the port the sampler hangs on disappears, or the
// MIDI system itself stops. The engine must say so, never hang or crash.
#include "engine_helpers.h"

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <utility>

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

  const std::string name = capture->PortName();
  capture.reset(); // the sampler's port goes away
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(EngineErrorOf([&] { engine.OnPlayPush(); }),
            "Error: the MIDI output port '" + name + "' has gone !!!")
      << "a message into a vanished port is no silent loss";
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

  const std::string name = capture->PortName();
  capture.reset();
  std::this_thread::sleep_for(100ms);
  source.Send({0x80, 0x40, 0x00});
  std::vector<std::string> errors = engine.WaitForErrors(1);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], "Error: the MIDI output port '" + name + "' has gone !!!");
  engine.ClosePort_MidiInput();
}

TEST(Faults, TheMidiSystemStoppingIsReportedWithoutHanging) {
  PALOMET_SKIP_UNDER_ALSA("a server that stops");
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

// Runs `call` on a thread of its own and answers how long it took, waiting
// three seconds at most: the link bounds every wait by a second, and a test
// on a loaded machine allows for more; what it catches is a wait without end.
template <class Call> Clock::duration Timed(Call call) {
  auto done = std::make_shared<std::atomic<bool>>(false);
  const auto start = Clock::now();
  std::thread worker([call, done] {
    call();
    *done = true;
  });
  while (!*done && Clock::now() - start < 3s) {
    std::this_thread::sleep_for(1ms);
  }
  const Clock::duration took = Clock::now() - start;
  if (*done) {
    worker.join();
  } else {
    worker.detach(); // it hangs; the test fails below, and the program ends
  }
  return took;
}

const char* const SERVER_STOPPED =
    "Error: the MIDI system (JACK server) has stopped; restart Palomet to reconnect !!!";

// The JACK server goes while the thru carries system-exclusive messages far
// faster than a cable would (a sample dump) and the panel sends: killed
// outright, or ended in order. Every call in progress and every later one
// returns within a second with the engine's error, the thru's report among
// them, and the engine can be destroyed.
TEST(Faults, TheServerGoingDuringASysexFloodEndsEveryCallWithTheError) {
  PALOMET_SKIP_UNDER_ALSA("a server that stops");
  for (const bool killed : {true, false}) {
    SCOPED_TRACE(killed ? "killed" : "ended in order");
    auto capture = std::make_unique<MidiCapture>("flood-out");
    auto flood = std::make_unique<SysexFlood>("flood", 16000);
    auto engine = std::make_unique<ReportingEngine>();
    engine->PauseTime = 0;
    engine->SetPortName_MidiOutput(capture->PortName());
    engine->SetPortName_MidiInput(flood->PortName());
    engine->OpenPort_MidiInput();
    flood->Flood(true);
    std::atomic<bool> pressing{true};
    std::atomic<int> panelErrors{0};
    std::thread panel([&] {
      while (pressing) {
        try {
          engine->OnPlayPush();
        } catch (const EngineError&) {
          ++panelErrors;
          std::this_thread::sleep_for(1ms);
        }
      }
    });
    if (capture->WaitFor(20).size() <= 10u) {
      // Not an ASSERT: the panel's thread must be joined before the test
      // returns.
      pressing = false;
      panel.join();
      FAIL() << "the flood does not come through";
    }

    if (killed) {
      JackServer::Kill();
    } else {
      JackServer::Stop();
    }
    const auto gone = Clock::now();
    while (panelErrors == 0 && Clock::now() - gone < 3s) {
      std::this_thread::sleep_for(1ms);
    }
    EXPECT_LT(Clock::now() - gone, 3s) << "the panel's sends hang";
    pressing = false;
    panel.join();

    const std::pair<const char*, std::function<void()>> calls[] = {
        {"a press", [&] { engine->OnEditPush(); }},
        {"Panic", [&] { engine->Panic(); }},
        {"a look at the ports", [&] { engine->Poll_MidiPorts(); }},
        {"another output", [&] { engine->SetPort_MidiOutput(0); }},
        {"the thru again", [&] { engine->OpenPort_MidiInput(); }},
        {"the thru stopped", [&] { engine->ClosePort_MidiInput(); }},
        {"the port listing", [&] { engine->PortNames_MidiOutput(); }},
    };
    for (const auto& [what, call] : calls) {
      EXPECT_LT(Timed([&] {
                  try {
                    call();
                  } catch (const EngineError&) {
                    // said below
                  }
                }),
                3s)
          << what << " hangs";
    }
    const std::vector<std::string> errors = engine->WaitForErrors(2);
    ASSERT_FALSE(errors.empty());
    for (const std::string& error : errors) {
      EXPECT_EQ(error, SERVER_STOPPED);
    }
    EXPECT_LT(Timed([&] { engine.reset(); }), 3s) << "destroying the engine hangs";
    flood.reset();
    capture.reset();
    ASSERT_TRUE(JackServer::Restart()) << "the tests after this one need a server";
  }
}

// A front end that shows errors and goes on, which notes any call that
// reaches it after its own part of the object is gone.
class DyingEngine : public ReportingEngine {
public:
  ~DyingEngine() override { Destroyed = true; }
  [[noreturn]] void ReportError(const EngineReport& error) override {
    if (Destroyed) {
      ++CallsAfterDestruction;
    }
    ReportingEngine::ReportError(error);
  }
  void ReportWarning(const EngineReport& warning) override {
    if (Destroyed) {
      ++CallsAfterDestruction;
    }
    ReportingEngine::ReportWarning(warning);
  }
  static inline std::atomic<bool> Destroyed{false};
  static inline std::atomic<int> CallsAfterDestruction{0};
};

// Closing the window while the thru receives and no output port is valid:
// the engine goes down while its sender thread still finds something to
// report in what arrives (a port that cannot be used, a system-exclusive
// message too long to forward). Ending the process there would lose the
// settings the window was about to save (if it happens, this whole test
// program exits with 1).
TEST(Faults, DestroyingTheEngineWhileTheThruReceivesEndsNothing) {
  MidiSource source;
  auto engine = std::make_unique<DyingEngine>();
  engine->OutputPort = -1;
  engine->InputPort = InputPortNamed(*engine, source.PortName());
  ASSERT_GE(engine->InputPort, 0);
  engine->OpenPort_MidiInput();
  Bytes tooLong(20000, 0x11);
  tooLong.front() = 0xF0;
  tooLong.back() = 0xF7;
  // As fast as JACK takes them, so that the sender thread has a backlog
  // when the engine goes.
  std::atomic<bool> flooding{true};
  std::thread flood([&] {
    for (int i = 0; flooding; ++i) {
      source.Send({0x90, 0x40, 0x40});
      if (i % 500 == 0) {
        source.Send(Bytes(tooLong.begin(), tooLong.begin() + 10000));
        std::this_thread::sleep_for(6ms);
        source.Send(Bytes(tooLong.begin() + 10000, tooLong.end()));
      }
    }
  });
  std::this_thread::sleep_for(50ms);
  engine.reset();
  flooding = false;
  flood.join();
  EXPECT_EQ(DyingEngine::CallsAfterDestruction, 0);
}

// The sampler's port goes and comes back while the thru runs, as a cable
// pulled and plugged in again, or as the program behind it quitting in order
// and starting again (on JACK its connections end first, while its port,
// still listed, refuses a new one until it is gone and back): the loss is
// reported once, the messages lost meanwhile are counted and said, and the
// thru carries on by itself.
TEST(Faults, TheThruCarriesOnWhenTheDestinationComesBack) {
  for (const MidiCapture::Ending ending :
       {MidiCapture::Ending::UNPLUGGED, MidiCapture::Ending::QUITS}) {
    const bool quits = ending == MidiCapture::Ending::QUITS;
    SCOPED_TRACE(quits ? "the program quits" : "the device is unplugged");
    if (quits && JackServer::IsPipeWire()) {
      // In 3 of 10 runs of these tests on PipeWire, a capture of this process
      // that deactivated and closed was followed by PipeWire's libjack
      // (0.3.65) telling the engine's client that the server had gone. A
      // program that quits is a process of its own.
      continue;
    }
    MidiSource source;
    auto capture = std::make_unique<MidiCapture>("sampler");
    const std::string name = capture->PortName();
    ReportingEngine engine;
    engine.OutputPort = OutputPortNamed(engine, name);
    engine.InputPort = InputPortNamed(engine, source.PortName());
    ASSERT_TRUE(StartThru(engine, source, *capture));
    auto sendNotes = [&](int count) {
      for (int i = 0; i < count; ++i) {
        source.Send({0x90, static_cast<unsigned char>(i), 0x40});
        std::this_thread::sleep_for(5ms);
      }
    };
    sendNotes(12);
    ASSERT_EQ(capture->WaitFor(12).size(), 12u);

    capture->CloseAndTake(ending);
    capture.reset();
    std::this_thread::sleep_for(100ms);
    sendNotes(6);
    EXPECT_EQ(engine.WaitForErrors(1),
              std::vector<std::string>{"Error: the MIDI output port '" + name + "' has gone !!!"});

    capture = std::make_unique<MidiCapture>("sampler");
    ASSERT_EQ(capture->PortName(), name);
    std::this_thread::sleep_for(600ms); // past the thru's pause between tries
    sendNotes(12);
    EXPECT_EQ(capture->WaitFor(12).size(), 12u) << "the thru did not come back";
    EXPECT_EQ(engine.WaitForWarnings(1),
              std::vector<std::string>{"Error: 5 MIDI thru messages were dropped while the MIDI "
                                       "output port could not be used !!!"});
    EXPECT_EQ(engine.Errors.size(), 1u) << "one failure, one report";
    engine.ClosePort_MidiInput();
  }
}

} // namespace
