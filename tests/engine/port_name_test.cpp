// Ports remembered by name: a device unplugged, another added, or the same
// one plugged in again must never make the program drive the wrong port.
#include "engine_helpers.h"
#include "port_names.h"

#include <thread>

using namespace palomet_test;
using namespace std::chrono_literals;

namespace {

// Follows a port's name from plain text matching to live reconnection. Stable, Find and FindTyped
// are checked on fixed lists, with no ports open. The PortsByName tests then give an engine a
// name, make ports appear and vanish, and call Poll_MidiPorts through PollUntil until the engine
// has caught up. In those tests the name is what lasts, while the port number is looked up again
// and is -1 when the name is absent.
TEST(PortNames, TheSessionNumbersOfAlsaAreNoPartOfTheName) {
  const std::pair<const char*, const char*> cases[] = {
      {"Midi Through:Midi Through Port-0 14:0", "Midi Through:Midi Through Port-0"},
      {"USB Midi:USB Midi MIDI 1 20:0", "USB Midi:USB Midi MIDI 1"},
      {"midi-monitor:input", "midi-monitor:input"},
      {"system:midi_capture_1", "system:midi_capture_1"},
      {"a:b 12:", "a:b 12:"},
      {"a:b x1:2", "a:b x1:2"},
      {"128:0", "128:0"},
      {"", ""},
  };
  // Only a final space, digits, colon, digits is cut. "a:b 12:" lacks the last digits, "a:b x1:2"
  // has a letter before them, and "128:0" has no name in front, so all three stay whole.
  for (const auto& [listed, stable] : cases) {
    EXPECT_EQ(port_names::Stable(listed), stable) << listed;
  }
}

TEST(PortNames, ExactFirstThenIgnoringCaseAndEqualNamesByOrder) {
  const std::vector<std::string> names{"Synth:in", "SAMPLER:in", "sampler:in", "Twin:in",
                                       "Twin:in"};
  struct Case {
    const char* Wanted;
    int Hint;
    int Found;
  };
  // The hint only chooses between equal names: "Twin:in" with hint 4 gives 4, but with hint 0,
  // which is another port, it gives the first twin, 3. It never stands in for a missing name, so
  // "Gone:in" gives -1. "Sampler:IN" has no exact match and takes the first that differs only in
  // case.
  const Case cases[] = {
      {"sampler:in", -1, 2}, {"SAMPLER:in", -1, 1}, {"Sampler:IN", -1, 1},
      {"Twin:in", -1, 3},    {"Twin:in", 4, 4},     {"Twin:in", 0, 3},
      {"Gone:in", 0, -1},    {"", 0, -1},           {"Synth", -1, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(port_names::Find(names, c.Wanted, c.Hint), c.Found) << c.Wanted << " " << c.Hint;
  }
}

TEST(PortNames, ATypedNameMayBeAPartOfOneName) {
  const std::vector<std::string> names{"Synth:in", "A5000 sampler:in", "midi-monitor:input"};
  EXPECT_EQ(port_names::FindTyped(names, "synth:IN").Index, 0);
  EXPECT_EQ(port_names::FindTyped(names, "a5000").Index, 1);
  // "in" occurs in all three names, "input" included, so no index is chosen and the candidates are
  // listed instead.
  port_names::Typed ambiguous = port_names::FindTyped(names, "in");
  EXPECT_EQ(ambiguous.Index, -1);
  EXPECT_EQ(ambiguous.Candidates, (std::vector<int>{0, 1, 2}));
  port_names::Typed none = port_names::FindTyped(names, "xyz");
  EXPECT_EQ(none.Index, -1);
  EXPECT_TRUE(none.Candidates.empty());
}

// Polls the engine's view of the ports for up to a second, as the window does.
void PollUntil(Palomet& engine, const std::function<bool()>& done) {
  // The condition is tested before each poll, so nothing is polled if it already holds. Running
  // out of time is not reported; callers must check the result themselves.
  for (int i = 0; i < 100 && !done(); ++i) {
    engine.Poll_MidiPorts();
    std::this_thread::sleep_for(10ms);
  }
}

TEST(PortsByName, AnAbsentPortIsNamedAndConnectedWhenItAppears) {
  ReportingEngine engine;
  engine.PauseTime = 0;
  MidiCapture other("other");
  // The process ID keeps test runs at the same time from meeting each other's ports.
  const std::string wanted = "palomet-test-sampler-" + std::to_string(getpid()) + ":in";
  engine.SetPortName_MidiOutput(wanted);
  EXPECT_EQ(engine.OutputPort, -1) << "an absent name fell onto another port";
  EXPECT_EQ(engine.OutputPortName, wanted);
  EXPECT_THROW(engine.OnPlayPush(), EngineError);
  EXPECT_EQ(engine.Errors.back(),
            "Error: the MIDI output port '" + wanted + "' is not connected !!!");
  // The other port is open throughout, so it would show a press sent to the wrong place.
  EXPECT_TRUE(other.WaitFor(1, 200ms).empty());

  MidiCapture sampler("sampler");
  // Ties the name built by hand above to the one the helper really registers; without a match the
  // engine would wait in vain.
  ASSERT_EQ(sampler.PortName(), wanted);
  // Polling alone must open the port, before any button is pressed.
  PollUntil(engine, [&] { return engine.OutputPortOpen.load(); });
  EXPECT_TRUE(engine.OutputPortOpen) << "not connected within a second";
  EXPECT_EQ(engine.GetPortname_MidiOutput(engine.OutputPort), wanted);
  engine.OnPlayPush();
  EXPECT_EQ(sampler.WaitForBytes(1), (std::vector<Bytes>{SwitchMessage(0, 0x09, 0x40)}));
  EXPECT_TRUE(other.Snapshot().empty());
}

TEST(PortsByName, TheChosenPortIsFollowedWhenTheListShifts) {
  // Held by pointer so that it can be removed mid-test, and created before the second port so that
  // it comes earlier in the list.
  auto first = std::make_unique<MidiCapture>("first");
  MidiCapture second("second");
  ReportingEngine engine;
  engine.PauseTime = 0;
  const int before = OutputPortNamed(engine, second.PortName());
  engine.SetPortName_MidiOutput(second.PortName());
  EXPECT_EQ(engine.OutputPort, before);

  first.reset(); // a device before it in the list is unplugged
  PollUntil(engine, [&] { return engine.OutputPort != before; });
  // One port ahead of it has gone, so the same name is now one place lower.
  EXPECT_EQ(engine.OutputPort, before - 1);
  engine.OnEditPush();
  EXPECT_EQ(second.WaitForBytes(1), (std::vector<Bytes>{SwitchMessage(0, 0x0A, 0x40)}));
}

TEST(PortsByName, TheThruWaitsForItsPortAndFollowsItAway) {
  MidiCapture capture;
  ReportingEngine engine;
  engine.OutputPort = OutputPortNamed(engine, capture.PortName());
  const std::string wanted = "palomet-test-keyboard-" + std::to_string(getpid()) + ":out";
  engine.SetPortName_MidiInput(wanted);
  EXPECT_EQ(engine.InputPort, -1);
  EXPECT_FALSE(engine.InputPortOpen);

  auto keyboard = std::make_unique<MidiSource>("keyboard");
  ASSERT_EQ(keyboard->PortName(), wanted);
  PollUntil(engine, [&] { return engine.InputPortOpen; });
  ASSERT_TRUE(engine.InputPortOpen) << "the thru did not start when its port appeared";
  // An open input does not yet prove that messages pass, so the thru is also tried from end to
  // end.
  ASSERT_TRUE(StartThru(engine, *keyboard, capture));

  keyboard.reset();
  PollUntil(engine, [&] { return !engine.InputPortOpen; });
  EXPECT_FALSE(engine.InputPortOpen) << "the thru still claims a port that has gone";
  // Losing the port clears the open flag but keeps the name, which is what lets the next poll
  // reconnect it.
  EXPECT_EQ(engine.InputPortName, wanted);

  keyboard = std::make_unique<MidiSource>("keyboard");
  PollUntil(engine, [&] { return engine.InputPortOpen; });
  ASSERT_TRUE(engine.InputPortOpen) << "the thru did not come back with its port";
  ASSERT_TRUE(StartThru(engine, *keyboard, capture)) << "nothing forwarded after the return";
  keyboard->Send({0x90, 0x3C, 0x64});
  EXPECT_EQ(capture.WaitForBytes(1), (std::vector<Bytes>{{0x90, 0x3C, 0x64}}));
  // A port that goes away and returns is a normal event and must not be reported as an error.
  EXPECT_TRUE(engine.Errors.empty());
}

} // namespace
