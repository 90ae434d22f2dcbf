// Ports remembered by name: a device unplugged, another added, or the same
// one plugged in again must never make the program drive the wrong port.
#include "engine_helpers.h"
#include "port_names.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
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
  port_names::Typed ambiguous = port_names::FindTyped(names, "in");
  EXPECT_EQ(ambiguous.Index, -1);
  EXPECT_EQ(ambiguous.Candidates, (std::vector<int>{0, 1, 2}));
  // Equal names (two devices of one name under ALSA), or names equal but
  // for letter case, are ambiguous too; the name in its very case wins.
  const std::vector<std::string> equal{"dup:in", "Synth:in", "dup:in", "synth:IN"};
  EXPECT_EQ(port_names::FindTyped(equal, "dup:in").Candidates, (std::vector<int>{0, 2}));
  EXPECT_EQ(port_names::FindTyped(equal, "dup:in").Index, -1);
  EXPECT_EQ(port_names::FindTyped(equal, "Synth:in").Index, 1);
  EXPECT_EQ(port_names::FindTyped(equal, "synth:IN").Index, 3);
  EXPECT_EQ(port_names::FindTyped(equal, "SYNTH:IN").Candidates, (std::vector<int>{1, 3}));
  port_names::Typed none = port_names::FindTyped(names, "xyz");
  EXPECT_EQ(none.Index, -1);
  EXPECT_TRUE(none.Candidates.empty());
}

// Polls the engine's view of the ports, as the window does, for up to three
// seconds: in a loaded run on PipeWire the engine had not yet seen a port go
// after the one second this waited first.
void PollUntil(Palomet& engine, const std::function<bool()>& done) {
  for (int i = 0; i < 300 && !done(); ++i) {
    engine.Poll_MidiPorts();
    std::this_thread::sleep_for(10ms);
  }
}

TEST(PortsByName, AnAbsentPortIsNamedAndConnectedWhenItAppears) {
  ReportingEngine engine;
  engine.PauseTime = 0;
  MidiCapture other("other");
  const std::string wanted = "palomet-test-sampler-" + std::to_string(getpid()) + ":in";
  engine.SetPortName_MidiOutput(wanted);
  EXPECT_EQ(engine.OutputPort, -1) << "an absent name fell onto another port";
  EXPECT_EQ(engine.OutputPortName, wanted);
  EXPECT_THROW(engine.OnPlayPush(), EngineError);
  EXPECT_EQ(engine.Errors.back(),
            "Error: the MIDI output port '" + wanted + "' is not connected !!!");
  EXPECT_TRUE(other.WaitFor(1, 200ms).empty());

  MidiCapture sampler("sampler");
  ASSERT_EQ(sampler.PortName(), wanted);
  PollUntil(engine, [&] { return engine.OutputPortOpen.load(); });
  EXPECT_TRUE(engine.OutputPortOpen) << "not connected within a second";
  EXPECT_EQ(port_names::Stable(engine.GetPortname_MidiOutput(engine.OutputPort)), wanted);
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

namespace {

// The engine's own ports as the MIDI system lists them, by the name JACK gave
// its client.
std::vector<std::string> OwnPorts(const Palomet& engine) {
  std::vector<std::string> own;
  for (const std::string& port : AllMidiPorts()) {
    if (engine.IsOwn_MidiPort(port)) {
      own.push_back(port);
    }
  }
  return own;
}

bool Lists(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

} // namespace

// The engine's own ports are never offered, counted or taken, under the name
// JACK gave its client: a settings file naming one would make the thru feed
// itself. A second engine's client gets another name from JACK, and its
// ports are another program's, which the first lists.
TEST(PortsByName, TheEnginesOwnPortsAreNeverListedCountedOrAccepted) {
  MidiCapture capture("own-out");
  MidiSource source("own-in");
  ReportingEngine first;
  ReportingEngine second;
  for (ReportingEngine* engine : {&first, &second}) {
    engine->PauseTime = 0;
    engine->SetPortName_MidiOutput(capture.PortName());
    engine->SetPortName_MidiInput(source.PortName());
    ASSERT_TRUE(StartThru(*engine, source, capture)) << "registers the engine's ports";
  }
  for (ReportingEngine* engine : {&first, &second}) {
    PollUntil(*engine, [&] {
      return engine->OutputPortCount == static_cast<int>(engine->PortNames_MidiOutput().size()) &&
             engine->InputPortCount == static_cast<int>(engine->PortNames_MidiInput().size());
    });
  }
  for (ReportingEngine* engine : {&first, &second}) {
    ReportingEngine& other = engine == &first ? second : first;
    const std::vector<std::string> own = OwnPorts(*engine);
    ASSERT_EQ(own.size(), 2u) << "the output and the thru's input";
    const std::vector<std::string> outputs = engine->PortNames_MidiOutput();
    const std::vector<std::string> inputs = engine->PortNames_MidiInput();
    EXPECT_EQ(engine->OutputPortCount, static_cast<int>(outputs.size()));
    EXPECT_EQ(engine->InputPortCount, static_cast<int>(inputs.size()));
    for (const std::string& port : own) {
      SCOPED_TRACE(port);
      EXPECT_FALSE(Lists(outputs, port) || Lists(inputs, port)) << "an own port is listed";
      EXPECT_TRUE(Lists(other.PortNames_MidiOutput(), port) ||
                  Lists(other.PortNames_MidiInput(), port))
          << "the other engine's port is not listed";
      EXPECT_FALSE(other.IsOwn_MidiPort(port));
      EXPECT_EQ(EngineErrorOf([&] { engine->SetPortName_MidiInput(port); }),
                "Error: the MIDI port '" + port +
                    "' is Palomet's own; the thru would feed itself !!!");
      EXPECT_EQ(EngineErrorOf([&] { engine->SetPortName_MidiOutput(port); }),
                "Error: the MIDI port '" + port +
                    "' is Palomet's own; it cannot lead to the sampler !!!");
    }
    for (int i = 0; i < engine->OutputPortCount; ++i) {
      EXPECT_FALSE(engine->IsOwn_MidiPort(engine->GetPortname_MidiOutput(i))) << i;
    }
  }
  // What a refusal left: the thru and the output as they were, and one press
  // is one message (no loop through an own port).
  capture.Clear();
  first.OnPlayPush();
  EXPECT_EQ(capture.WaitForBytes(2, 300ms), std::vector<Bytes>{SwitchMessage(0, 0x09, 0x40)});
}

// An unrelated port before the sampler's in the list goes: the sampler's port
// only changes its number. Its connection stays, so a note the thru holds
// stays held until the player lets it go.
TEST(PortsByName, APortWhoseNumberMovesKeepsItsConnectionAndTheHeldNote) {
  auto before = std::make_unique<MidiCapture>("shift-before");
  MidiCapture sampler("shift-sampler");
  MidiSource keys("shift-keys");
  ReportingEngine engine;
  engine.PauseTime = 0;
  engine.SetPortName_MidiOutput(sampler.PortName());
  engine.SetPortName_MidiInput(keys.PortName());
  ASSERT_TRUE(StartThru(engine, keys, sampler));
  const int number = engine.OutputPort;
  ASSERT_GT(number, OutputPortNamed(engine, before->PortName()));
  keys.Send({0x90, 60, 100});
  ASSERT_EQ(sampler.WaitFor(1).size(), 1u);

  before.reset();
  PollUntil(engine, [&] { return engine.OutputPort != number; });
  EXPECT_EQ(engine.OutputPort, number - 1);
  EXPECT_TRUE(engine.OutputPortOpen);
  keys.Send({0x80, 60, 0x40}); // the player's own note-off
  EXPECT_EQ(sampler.WaitForBytes(3, 300ms), (std::vector<Bytes>{{0x90, 60, 100}, {0x80, 60, 0x40}}))
      << "the held note was cut: the port was closed and opened again";
  EXPECT_TRUE(engine.Errors.empty());
}

// The sampler's port goes in the middle of a run of messages and comes back
// under its name 20 ms later (a driver that restarts): every message arrives,
// or the engine says that the port went. Never a message passed over as sent.
// With the longer pause the port is back before the next message.
TEST(PortsByName, APortThatComesBackUnderItsNameGetsEveryMessageOrTheErrorNamesIt) {
  constexpr int ROUNDS = 4;
  constexpr int PRESSES = 10;
  int whole = 0;
  for (int round = 0; round < ROUNDS; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    auto sampler = std::make_unique<MidiCapture>("comeback");
    const std::string name = sampler->PortName();
    ReportingEngine engine;
    engine.PauseTime = round % 2 != 0 ? 150 : 20;
    engine.SetPortName_MidiOutput(name);
    std::vector<Bytes> expected;
    for (int i = 0; i < PRESSES; ++i) {
      expected.push_back(SwitchMessage(0, SWITCH_KNOB1, 0x40 + 1 + i));
    }
    std::string error;
    std::thread presses([&] {
      try {
        for (int i = 0; i < PRESSES; ++i) {
          engine.OnKnobDown(0, 1 + i);
        }
        engine.Confirm_MidiOutput();
      } catch (const EngineError& e) {
        error = e.what();
      }
    });
    sampler->WaitFor(2 + round % 3);
    // A little after the last message that came (a JACK period and more),
    // so that the engine can tell that it had arrived before the port went.
    std::this_thread::sleep_for(40ms);
    std::vector<Bytes> arrived = sampler->CloseAndTake();
    std::this_thread::sleep_for(20ms);
    sampler = std::make_unique<MidiCapture>("comeback");
    presses.join();
    for (Bytes& message : sampler->WaitForBytes(PRESSES - arrived.size(), 300ms)) {
      arrived.push_back(std::move(message));
    }
    if (error.empty()) {
      EXPECT_EQ(arrived, expected) << "no error, yet not every message arrived";
      ++whole;
    } else {
      EXPECT_NE(error.find("'" + name + "'"), std::string::npos) << error;
      ASSERT_LE(arrived.size(), expected.size());
      EXPECT_EQ(arrived, std::vector<Bytes>(expected.begin(), expected.begin() + arrived.size()))
          << "messages repeated or out of order";
    }
  }
  std::printf("[   NOTE   ] %d of %d rounds went through whole, the others said the port went\n",
              whole, ROUNDS);
}

// Opening by name while other ports come and go (and the numbers move under
// the engine): each open reaches the port named, or fails; none reaches
// another port or none, reported as success.
TEST(PortsByName, OpensByNameUnderPortChurnReachTheNamedPortOrFail) {
  MidiCapture a("churn-a");
  MidiCapture b("churn-b");
  ReportingEngine engine;
  engine.PauseTime = 0;
  constexpr int OPENS = 200;
  // Each open sends a message of its own: a turn of one of the knobs by
  // 1 + open / 5 steps.
  std::vector<Bytes> sent[2];
  int refused = 0;
  {
    PortChurn churn;
    for (int i = 0; i < OPENS; ++i) {
      MidiCapture& target = i % 2 ? b : a;
      try {
        engine.SetPortName_MidiOutput(target.PortName());
        engine.OnKnobDown(i % KNOB_COUNT, 1 + i / KNOB_COUNT);
        sent[i % 2].push_back(
            SwitchMessage(0, SWITCH_KNOB1 + i % KNOB_COUNT, 0x41 + i / KNOB_COUNT));
      } catch (const EngineError& e) {
        if (refused++ == 0) {
          std::printf("[   NOTE   ] the first refusal: %s\n", e.what());
        }
      }
    }
    engine.Confirm_MidiOutput();
    EXPECT_GT(churn.Stop(), OPENS / 4) << "the ports hardly moved";
  }
  for (int side = 0; side < 2; ++side) {
    MidiCapture& capture = side == 0 ? a : b;
    capture.WaitFor(sent[side].size());
    std::this_thread::sleep_for(50ms);
    std::vector<std::string> got;
    for (const Received& r : capture.Snapshot()) {
      got.push_back(Hex(r.Message));
    }
    std::vector<std::string> expected;
    for (const Bytes& message : sent[side]) {
      expected.push_back(Hex(message));
    }
    if (JackServer::IsPipeWire()) {
      // Under PipeWire's JACK (0.3.65), while links and ports change around
      // it, a port now and then gets the message it had just got once more
      // (in 4 of 20 whole runs of the suite here, also after the link began
      // to leave its output quiet for two cycles before a disconnection;
      // never on jackd, where the same link runs). Two messages in a row to
      // one port here always differ: a repeat is counted and shown, not
      // failed; a message missing, out of order or at the other port still
      // fails.
      const auto end = std::unique(got.begin(), got.end());
      const long repeated = std::distance(end, got.end());
      got.erase(end, got.end());
      if (repeated > 0) {
        std::printf("[   NOTE   ] port %c: PipeWire repeated %ld message(s)\n", 'a' + side,
                    repeated);
      }
    }
    std::size_t first = 0;
    while (first < got.size() && first < expected.size() && got[first] == expected[first]) {
      ++first;
    }
    EXPECT_EQ(got, expected) << (side == 0 ? "port a" : "port b")
                             << ": a message missing, repeated or meant for the other port; "
                             << got.size() << " arrived, " << expected.size()
                             << " sent, the first difference at " << first << ": "
                             << (first < got.size() ? got[first] : "(none)") << " arrived, "
                             << (first < expected.size() ? expected[first] : "(none)") << " sent";
  }
  EXPECT_LT(refused, OPENS / 2) << "the churn made most opens fail";
  std::printf("[   NOTE   ] %d opens, %d of them refused\n", OPENS, refused);
}

// Two devices of one kind show under one name (ALSA gives two clients the
// same name): they are told apart by their order, which the number kept
// with the name says, and the listing tells them apart by ALSA's numbers.
TEST(PortsByName, TwoPortsOfOneNameAreToldApartByTheirOrder) {
  if (!UnderAlsa()) {
    GTEST_SKIP() << "ALSA only: JACK gives a second client of one name another name";
  }
  MidiCapture first("twin");
  MidiCapture second("twin");
  ReportingEngine engine;
  engine.PauseTime = 0;
  const std::vector<std::string> names = engine.PortNames_MidiOutput();
  std::vector<int> twins;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i] == first.PortName()) {
      twins.push_back(static_cast<int>(i));
    }
  }
  ASSERT_EQ(twins.size(), 2u) << "both are listed under the one name";
  EXPECT_NE(engine.GetPortname_MidiOutput(twins[0]), engine.GetPortname_MidiOutput(twins[1]));

  engine.SetPortName_MidiOutput(first.PortName(), twins[1]);
  engine.OnPlayPush();
  engine.SetPortName_MidiOutput(first.PortName(), twins[0]);
  engine.OnEditPush();
  EXPECT_EQ(first.WaitForBytes(2, 300ms), std::vector<Bytes>{SwitchMessage(0, SWITCH_EDIT, 0x40)});
  EXPECT_EQ(second.WaitForBytes(2, 300ms), std::vector<Bytes>{SwitchMessage(0, SWITCH_PLAY, 0x40)});
}
