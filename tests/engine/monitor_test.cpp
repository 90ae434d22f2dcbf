// The monitor: every message in the sampler's words, every message that
// went out, came in or was forwarded, and Panic's silence, on real ports.
#include "engine_helpers.h"
#include "midi_words.h"

#include <thread>

using namespace palomet_test;
using namespace std::chrono_literals;

namespace {

// Checks the monitor from the wording of single messages up to a live session. The MidiWords tests
// call the describing functions on hand-made bytes. The Monitor tests then fill the event queue
// directly, and afterwards through an engine whose thru joins a real source to a real capture
// port. Events are noted only after Start and are collected by Take, which adds to the caller's
// vector and returns how many were lost. The Panic test uses the same thru setup to see which
// notes are still held.
const char* const MINUS = "\xE2\x88\x92";

// Every panel control, pressed and turned both ways, as the panel sends it.
TEST(MidiWords, EveryControlInTheSamplersWords) {
  for (const PanelControl& control : PANEL_CONTROLS) {
    SCOPED_TRACE(control.Name);
    // Only knobs get the word "press", because a knob can also be turned; a button's name stands
    // alone.
    if (control.Action == ACTION_PRESS) {
      const std::string expected =
          std::string(control.Name) + (control.Knob != 0 ? " press" : "") + " (device 1)";
      EXPECT_EQ(Describe_MidiMessage(SwitchMessage(0, control.Switch, control.Data)), expected);
    } else {
      // A turning control's Data is its rest value, so Data + 5 must read as +5. Device 15 in the
      // message is shown as 16.
      EXPECT_EQ(Describe_MidiMessage(SwitchMessage(15, control.Switch, control.Data + 5)),
                std::string(control.Name) + " +5 (device 16)");
      // The expected sign is U+2212 in UTF-8, three bytes long, so an ASCII hyphen would not
      // match. Pitch bend values below do use the hyphen.
      EXPECT_EQ(Describe_MidiMessage(SwitchMessage(0, control.Switch, control.Data - 1)),
                std::string(control.Name) + " " + MINUS + "1 (device 1)");
    }
  }
}

TEST(MidiWords, OtherMessagesByTheirMidiNames) {
  Bytes sysex(1024, 0x00);
  sysex.front() = 0xF0;
  sysex.back() = 0xF7;
  // Octaves count from -2: note 60 is 60 / 12 - 2 = 3, hence C3, and 127 is G8. Channels and
  // programs are shown one higher than their bytes. Pitch bend takes the low seven bits first and
  // subtracts 8192, so 00 40 is 0 and 7F 7F is 16383 - 8192 = +8191. A note message lacking its
  // last byte falls back to its length.
  const std::pair<Bytes, std::string> cases[] = {
      {{0x90, 60, 100}, "Note On ch 1 C3 vel 100"},
      {{0x8F, 61, 0}, "Note Off ch 16 C#3 vel 0"},
      {{0x90, 0, 1}, "Note On ch 1 C-2 vel 1"},
      {{0x90, 127, 1}, "Note On ch 1 G8 vel 1"},
      {{0xB0, 120, 0}, "All Sound Off ch 1"},
      {{0xB3, 123, 0}, "All Notes Off ch 4"},
      {{0xB0, 7, 100}, "Control Change ch 1 Volume 100"},
      {{0xB0, 74, 3}, "Control Change ch 1 #74 3"},
      {{0xC2, 0}, "Program Change ch 3 1"},
      {{0xD0, 9}, "Channel Pressure ch 1 9"},
      {{0xA0, 60, 9}, "Aftertouch ch 1 C3 9"},
      {{0xE0, 0x00, 0x40}, "Pitch Bend ch 1 0"},
      {{0xE0, 0x7F, 0x7F}, "Pitch Bend ch 1 +8191"},
      {{0xE0, 0x00, 0x00}, "Pitch Bend ch 1 -8192"},
      {{0xF8}, "Clock"},
      {{0xFE}, "Active Sensing"},
      {{0xFA}, "Start"},
      {{0xFC}, "Stop"},
      {{0xF2, 0x10, 0x00}, "Song Position 16"},
      {sysex, "SysEx 1,024 bytes"},
      {SwitchMessage(0, 19, 0x40), "switch 19 (device 1)"},
      {{0x90, 60}, "Message of 2 bytes"},
  };
  for (const auto& [message, words] : cases) {
    EXPECT_EQ(Describe_MidiMessage(message), words) << Hex(message);
  }
  EXPECT_TRUE(IsTiming_MidiMessage({0xF8}));
  EXPECT_TRUE(IsTiming_MidiMessage({0xFE}));
  EXPECT_FALSE(IsTiming_MidiMessage({0xFA}));
  EXPECT_EQ(Hex_MidiMessage({0xF0, 0x43, 0x10}, 8), "F0 43 10");
  // The second argument limits the bytes shown; an ellipsis marks what was cut.
  EXPECT_EQ(Hex_MidiMessage({0xF0, 0x43, 0x10}, 2), "F0 43 \xE2\x80\xA6");
}

TEST(Monitor, KeepsNothingWhileClosedAndDropsAndCountsWhenFull) {
  MidiMonitor monitor;
  monitor.Note(MONITOR_OUT, {0xF8});
  std::vector<MonitorEvent> events;
  // The event noted before Start is not counted as lost either.
  EXPECT_EQ(monitor.Take(events), 0u);
  EXPECT_TRUE(events.empty());

  monitor.Start();
  // Seven messages too many, plus the warning after the loop, give the 8 losses expected from
  // Take.
  for (std::size_t i = 0; i < MidiMonitor::CAPACITY + 7; ++i) {
    monitor.Note(MONITOR_IN, {0x90, static_cast<unsigned char>(i & 0x7F), 1});
  }
  monitor.Note(EngineReport::Warning("lost"));
  EXPECT_EQ(monitor.Take(events), 8u);
  ASSERT_EQ(events.size(), MidiMonitor::CAPACITY);
  // The sixth message is still in sixth place, so a full queue refuses new events and keeps the
  // oldest.
  EXPECT_EQ(events[5].Bytes, (Bytes{0x90, 5, 1}));
  Bytes big(20000, 0x22);
  monitor.Note(MONITOR_THRU, big);
  monitor.Note(EngineReport::Error("Wrong MIDI Output port"));
  events.clear();
  // The earlier Take emptied the queue and reset the loss count, so both new events fit.
  EXPECT_EQ(monitor.Take(events), 0u);
  ASSERT_EQ(events.size(), 2u);
  // Size reports the true length even though only the first BYTES_KEPT bytes are stored.
  EXPECT_EQ(events[0].Size, 20000u);
  EXPECT_EQ(events[0].Bytes.size(), MidiMonitor::BYTES_KEPT);
  EXPECT_EQ(events[1].Direction, MONITOR_ERROR);
  EXPECT_EQ(events[1].Text, "Wrong MIDI Output port");
}

// What the monitor shows of a session: a press going out, a note coming in
// and forwarded, an error; in that order.
TEST(Monitor, SeesWhatGoesOutComesInAndIsForwarded) {
  MidiCapture capture;
  MidiSource source;
  ReportingEngine engine;
  engine.PauseTime = 0;
  engine.OutputPort = OutputPortNamed(engine, capture.PortName());
  engine.InputPort = InputPortNamed(engine, source.PortName());
  ASSERT_TRUE(StartThru(engine, source, capture));
  // Started once the thru is running, so that setting it up adds nothing to the four events
  // counted below.
  engine.Monitor.Start();
  engine.OnEditPush();
  // Waiting for each arrival before the next step fixes the order of events. The capture is not
  // cleared, so the next wait asks for two in total.
  ASSERT_EQ(capture.WaitFor(1).size(), 1u);
  source.Send({0x90, 60, 100});
  ASSERT_EQ(capture.WaitFor(2).size(), 2u);
  engine.DeviceID = 16;
  EXPECT_THROW(engine.OnEditPush(), EngineError);

  std::vector<MonitorEvent> events;
  // Events may arrive a little late, so this collects for about a second; Take appends, so earlier
  // ones are kept.
  for (int i = 0; i < 100 && events.size() < 4; ++i) {
    engine.Monitor.Take(events);
    std::this_thread::sleep_for(10ms);
  }
  ASSERT_EQ(events.size(), 4u);
  EXPECT_EQ(events[0].Direction, MONITOR_OUT);
  EXPECT_EQ(Describe_MidiMessage(events[0].Bytes), "Edit (device 1)");
  EXPECT_EQ(events[1].Direction, MONITOR_IN);
  EXPECT_EQ(events[2].Direction, MONITOR_THRU);
  EXPECT_EQ(Describe_MidiMessage(events[2].Bytes), "Note On ch 1 C3 vel 100");
  EXPECT_EQ(events[3].Direction, MONITOR_ERROR);
  EXPECT_EQ(events[3].Text, "Error: invalid device ID !!!");
  EXPECT_LE(events[0].Time, events[1].Time);
  engine.ClosePort_MidiInput();
}

TEST(Panic, SilencesEveryChannelAndTheNotesTheThruLeftOn) {
  MidiCapture capture;
  MidiSource source;
  ThrowingEngine engine;
  engine.PauseTime = 5000; // Panic waits for nothing
  engine.OutputPort = OutputPortNamed(engine, capture.PortName());
  engine.InputPort = InputPortNamed(engine, source.PortName());
  ASSERT_TRUE(StartThru(engine, source, capture));
  source.Send({0x92, 64, 100});
  source.Send({0x92, 65, 100});
  // Note 65 is released here, which leaves only 64 held on channel 3. Panic must therefore add
  // exactly one Note Off, 82 40 00, after its fixed messages.
  source.Send({0x82, 65, 0});
  ASSERT_EQ(capture.WaitFor(3).size(), 3u);
  capture.Clear();

  const auto start = Clock::now();
  engine.Panic();
  EXPECT_LT(Clock::now() - start, 1s);
  std::vector<Bytes> expected = PanicMessages();
  expected.push_back({0x82, 64, 0});
  // Waiting for one message more than expected exposes a surplus, such as a second release of note
  // 65.
  EXPECT_EQ(capture.WaitForBytes(expected.size() + 1, 500ms), expected);

  // The notes are released once: stopping the thru sends nothing more.
  capture.Clear();
  engine.ClosePort_MidiInput();
  EXPECT_TRUE(capture.WaitFor(1, 200ms).empty());
}

} // namespace
