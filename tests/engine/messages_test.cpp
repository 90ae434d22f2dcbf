// The switch-remote and note messages, checked as the bytes that arrive on a
// real JACK port, and the validation that refuses bad ones before sending.
#include "engine_helpers.h"

#include <functional>

using namespace palomet_test;

namespace {

// Drives the engine's panel and note calls and compares the bytes that reach a capture port with
// tables of expected messages. The fixture points the engine at that port; the port opens with the
// first message, so a port still closed shows that nothing was sent. Refusals are checked in two
// ways: with an engine whose errors can be caught, and with a plain engine whose error ends a
// child process.
class MessagesOnPort : public ::testing::Test {
protected:
  void SetUp() override {
    int port = OutputPortNamed(Engine, Capture.PortName());
    // A fatal failure in SetUp keeps the test body from running, so no test sends with an index of
    // -1.
    ASSERT_GE(port, 0) << "the capture port is not listed";
    Engine.OutputPort = port;
    // With the default pause of 200 ms, the 21 rows of the panel table would spend over four
    // seconds waiting.
    Engine.PauseTime = 0;
  }
  MidiCapture Capture; // first: the engine counts ports when it is built
  // Members are destroyed in reverse order, so the engine goes down while its destination port
  // still exists.
  ThrowingEngine Engine;
};

struct Case {
  const char* Name;
  std::function<void(Palomet&)> Operate;
  Bytes Expected;
};

// Knob turns are sent relative to 0x40: one step back gives 0x3F, one step on 0x41, and 64 steps
// back reach 0x00, the lowest value allowed. The switch number is 0x7B plus the knob's index, so
// index 4 gives 0x7F.
TEST_F(MessagesOnPort, EveryPanelOperationSendsItsMessage) {
  const Case cases[] = {
      {"play", [](Palomet& e) { e.OnPlayPush(); }, SwitchMessage(0, 0x09, 0x40)},
      {"edit", [](Palomet& e) { e.OnEditPush(); }, SwitchMessage(0, 0x0A, 0x40)},
      {"rec", [](Palomet& e) { e.OnRecPush(); }, SwitchMessage(0, 0x0B, 0x40)},
      {"disk", [](Palomet& e) { e.OnDiskPush(); }, SwitchMessage(0, 0x0C, 0x40)},
      {"utility", [](Palomet& e) { e.OnUtilityPush(); }, SwitchMessage(0, 0x0D, 0x40)},
      {"command (data 00)", [](Palomet& e) { e.OnCommandPush(); }, SwitchMessage(0, 0x06, 0x00)},
      {"assignable", [](Palomet& e) { e.OnAssignablePush(); }, SwitchMessage(0, 0x07, 0x40)},
      {"audition", [](Palomet& e) { e.OnAuditionPush(); }, SwitchMessage(0, 0x08, 0x40)},
      {"cmd+assignable", [](Palomet& e) { e.OnCommandAssignablePush(); },
       SwitchMessage(0, 0x14, 0x40)},
      {"cmd+audition", [](Palomet& e) { e.OnCommandAuditionPush(); }, SwitchMessage(0, 0x15, 0x40)},
      {"function 1", [](Palomet& e) { e.OnFunctionPush(0); }, SwitchMessage(0, 0x00, 0x40)},
      {"function 6", [](Palomet& e) { e.OnFunctionPush(5); }, SwitchMessage(0, 0x05, 0x40)},
      {"knob 1 push", [](Palomet& e) { e.OnKnobPush(0); }, SwitchMessage(0, 0x0E, 0x40)},
      {"knob 5 push", [](Palomet& e) { e.OnKnobPush(4); }, SwitchMessage(0, 0x12, 0x40)},
      {"knob 1 one step back", [](Palomet& e) { e.OnKnobUp(0, 1); }, SwitchMessage(0, 0x7B, 0x3F)},
      {"knob 3 one step on", [](Palomet& e) { e.OnKnobDown(2, 1); }, SwitchMessage(0, 0x7D, 0x41)},
      {"knob 1 back 64 (data 00)", [](Palomet& e) { e.OnKnobUp(0, 64); },
       SwitchMessage(0, 0x7B, 0x00)},
      {"knob 5 on 5, device 16",
       [](Palomet& e) {
         // The third byte is 0x10 plus the device, here 0x1F. The rows share one engine, so the
         // device is put back for those that follow.
         e.DeviceID = 15;
         e.OnKnobDown(4, 5);
         e.DeviceID = 0;
       },
       {0xF0, 0x43, 0x1F, 0x58, 0x03, 0x7F, 0x00, 0x00, 0x00, 0x00, 0x00, 0x45, 0xF7}},
      {"note on",
       [](Palomet& e) {
         e.SendNoteMessage({1, 60, 0, 100});
       },
       {0x90, 0x3C, 0x64}},
      {"note off keeps velocity",
       [](Palomet& e) {
         e.SendNoteMessage({0, 60, 0, 100});
       },
       {0x80, 0x3C, 0x64}},
      {"channel 16 wraps to 0, note 128 to 0",
       [](Palomet& e) {
         // Each value wraps into its field instead of being refused: channel 16 becomes 0, note
         // 128 becomes 0, and velocity 200 (0xC8) keeps its low seven bits, 0x48.
         e.SendNoteMessage({1, 128, 16, 200});
       },
       {0x90, 0x00, 0x48}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // Drops what earlier rows left, so the count below covers this row's message alone.
    Capture.Clear();
    c.Operate(Engine);
    std::vector<Bytes> got = Capture.WaitForBytes(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(Hex(got[0]), Hex(c.Expected));
  }
}

TEST_F(MessagesOnPort, OutOfRangeControlsSendNothingAndDoNotWait) {
  // A pause that would be noticed: out-of-range calls must not take it.
  Engine.PauseTime = 1000;
  // Functions run from 0 to 5 and knobs from 0 to 4. A single pause of 1000 ms would already break
  // the 500 ms bound.
  auto start = Clock::now();
  Engine.OnFunctionPush(6);
  Engine.OnFunctionPush(-1);
  Engine.OnKnobPush(5);
  Engine.OnKnobDown(-1, 1);
  Engine.OnKnobUp(5, 1);
  EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(500));
  EXPECT_FALSE(Engine.OutputPortOpen);
  Engine.PauseTime = 0;
  Engine.OnPlayPush();
  // Asks for two messages although one is expected, which gives a stray one 300 ms to show up.
  std::vector<Bytes> got = Capture.WaitForBytes(2, std::chrono::milliseconds(300));
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(Hex(got[0]), Hex(SwitchMessage(0, 0x09, 0x40)));
}

TEST(MessageValidation, BadValuesAreRefusedBeforeThePortOpens) {
  struct Refusal {
    const char* Name;
    std::function<void(Palomet&)> Operate;
    const char* Text;
  };
  // The knob rows sit one step outside the data range: 0x40 + 64 is 128 and 0x40 - 65 is -1.
  const Refusal refusals[] = {
      {"device 16",
       [](Palomet& e) {
         e.DeviceID = 16;
         e.OnPlayPush();
       },
       "Error: invalid device ID !!!"},
      {"device -1",
       [](Palomet& e) {
         e.DeviceID = -1;
         e.OnPlayPush();
       },
       "Error: invalid device ID !!!"},
      {"switch 128", [](Palomet& e) { e.SendSwitchRemoteMessage(static_cast<SwitchID>(128), 0); },
       "Error: invalid switch number !!!"},
      {"switch -1", [](Palomet& e) { e.SendSwitchRemoteMessage(static_cast<SwitchID>(-1), 0); },
       "Error: invalid switch number !!!"},
      {"knob on 64 is data 128", [](Palomet& e) { e.OnKnobDown(0, 64); },
       "Error: invalid data !!!"},
      {"knob back 65 is data -1", [](Palomet& e) { e.OnKnobUp(0, 65); }, "Error: invalid data !!!"},
      {"note status -1",
       [](Palomet& e) {
         e.SendNoteMessage({-1, 60, 0, 100});
       },
       "Error: invalid note status !!!"},
      {"note status 2",
       [](Palomet& e) {
         e.SendNoteMessage({2, 60, 0, 100});
       },
       "Error: invalid note status !!!"},
  };
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.Name);
    // A new engine for each row, so a bad device number cannot cause the next row's refusal.
    RecordingEngine engine;
    EXPECT_EQ(EngineErrorOf([&] { r.Operate(engine); }), r.Text);
    EXPECT_TRUE(engine.Sent.empty());
    EXPECT_FALSE(engine.OutputPortOpen);
  }
}

// The engine's own error exit: the text alone on standard error, no line
// break, exit code 1, and no port opened before it.
TEST(MessageValidationDeathTest, EngineErrorsEndTheProcessWithTheirText) {
  // The anchors make the pattern cover the whole of standard error, so a line break or any extra
  // output fails the test.
  EXPECT_EXIT(
      {
        Palomet engine;
        engine.DeviceID = 16;
        engine.OnPlayPush();
      },
      ::testing::ExitedWithCode(1), "^Error: invalid device ID !!!$");
  EXPECT_EXIT(
      {
        Palomet engine;
        engine.SendNoteMessage({-1, 60, 0, 100});
      },
      ::testing::ExitedWithCode(1), "^Error: invalid note status !!!$");
  // The device is valid here, so the message passes validation and the failure comes from opening
  // the port.
  EXPECT_EXIT(
      {
        Palomet engine;
        engine.OutputPort = -1;
        engine.OnPlayPush();
      },
      ::testing::ExitedWithCode(1), "^Wrong MIDI Output port$");
}

} // namespace
