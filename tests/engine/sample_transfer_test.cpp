// Talking with a sampler over real ports: identifying it, and samples sent
// and received with the Sample Dump Standard, bit for bit, against the
// tests' simulated sampler (its own MIDI client, on JACK or on ALSA).
#include "engine_helpers.h"
#include "sample_transfer.h"
#include "simulated_sampler.h"
#include "temp_folder.h"

#include <sndfile.h>

#include <cmath>
#include <fstream>
#include <memory>

using namespace palomet_test;
using namespace std::chrono_literals;

namespace {

// Drives an engine against a simulated sampler over real MIDI ports and checks both ends: what the
// engine reports, and what the simulator heard or stored. Each test sets up a simulator, calls
// Connect, then builds a SampleSend or SampleReceive and steps it until it is no longer RUNNING.
// Samples the simulator is to give out are put in with Hold before they are requested. Received
// sound is judged by reading the written WAV back, and failed or cancelled receives by that file
// not existing. Engine and Folder are made anew for each test, but a test may call Connect several
// times to move the same engine to another simulator.
class SamplerTalk : public ::testing::Test {
protected:
  // The simulator must exist already, since its port names are looked up here. Both directions are
  // checked before a test sends anything: the simulator has to see a listener on its output, and
  // the engine has to see its input connected, or the first answer could be lost.
  void Connect(SimulatedSampler& sampler) {
    Engine.PauseTime = 0;
    Engine.SetPortName_MidiOutput(sampler.InPort());
    Engine.SetPortName_FromSampler(sampler.OutPort());
    ASSERT_TRUE(sampler.WaitForListener());
    ASSERT_TRUE(Engine.Connected_FromSampler());
  }

  // Runs a transfer to its end, as a front end does, two minutes at most.
  static void Run(SampleTransfer& transfer) {
    const auto end = Clock::now() + 2min;
    // Step comes first in the condition, so a transfer gets at least one step, and the time limit
    // is looked at only between steps. The check after the loop tells a finished transfer from one
    // that ran out of time.
    while (transfer.Step(50ms) && Clock::now() < end) {
    }
    EXPECT_NE(transfer.Now(), SampleTransfer::RUNNING) << "still running after two minutes";
  }

  ThrowingEngine Engine;
  TempFolder Folder;
};

TEST_F(SamplerTalk, IdentifyNamesEachModelInEitherByteOrder) {
  struct Case {
    AxkSamplerType Model;
    int Device;
    bool MostSignificantFirst;
  };
  // Devices 0 and 15 are the lowest and highest used here, and only the last case has its reply in
  // the other byte order.
  for (const Case& c : {Case{SAMPLER_A3000, 0, false}, Case{SAMPLER_A4000, 3, false},
                        Case{SAMPLER_A5000, 15, true}}) {
    SimulatedSampler::Behaviour does;
    does.Model = c.Model;
    does.Device = c.Device;
    does.MostSignificantFirst = c.MostSignificantFirst;
    SimulatedSampler sampler(does, "identify-" + std::to_string(c.Model));
    Connect(sampler);
    const std::vector<IdentityReply> replies = Engine.Identify_Sampler();
    ASSERT_EQ(replies.size(), 1u) << SamplerModelName(c.Model);
    EXPECT_EQ(replies[0].Model, c.Model);
    EXPECT_EQ(replies[0].Device, c.Device);
    // Comparing the whole list also proves that identifying sends exactly one message.
    EXPECT_EQ(sampler.Heard(), std::vector<Bytes>{Bytes_IdentityRequest()});
  }
}

TEST_F(SamplerTalk, TheMonitorShowsWhatTheSamplerSaysInItsWords) {
  SimulatedSampler sampler({}, "monitor");
  Connect(sampler);
  Engine.Monitor.Start();
  ASSERT_EQ(Engine.Identify_Sampler().size(), 1u);
  SampleData sample;
  // A packet carries 120 data bytes of 7 bits each. A 16-bit word needs three of them, so 40 words
  // fill one packet, and the expected lines hold a single Data Packet and its ACK.
  sample.Frames.assign(40, 0); // one packet
  SampleSend send(Engine, sample, 3);
  Run(send);
  ASSERT_EQ(send.Now(), SampleTransfer::DONE) << send.Text();

  std::vector<std::string> lines;
  std::vector<MonitorEvent> events;
  // Events reach the monitor with some delay, so it is polled for about a second at most. A batch
  // is taken whole, so a surplus event arriving with the sixth makes the comparison fail.
  for (int i = 0; i < 100 && lines.size() < 6; ++i) {
    events.clear();
    Engine.Monitor.Take(events);
    for (const MonitorEvent& event : events) {
      const MonitorLine line = Words_MonitorEvent(event, event.Time);
      lines.push_back(line.Direction + ": " + line.Meaning);
    }
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "out: Identity Request",
                       "from sampler: Identity Reply: Yamaha A5000, device 1, version 1.0.0.0",
                       "out: Dump Header: sample 3, 16 bits, 44100 Hz, 40 words",
                       "from sampler: ACK 0",
                       "out: Data Packet 0",
                       "from sampler: ACK 0",
                   }));
}

TEST_F(SamplerTalk, AnotherDeviceIsNamedAsSuchAndSilenceSaysWhatToCheck) {
  SimulatedSampler::Behaviour other;
  // A well-formed Identity Reply whose maker byte is 0x41, which the description prints in
  // hexadecimal as "41".
  other.Reply = {0xF0, 0x7E, 0x00, 0x06, 0x02, 0x41, 0x41, 0x00, 0x5A, 0x03, 1, 0, 0, 0, 0xF7};
  {
    // The inner block destroys this simulator and its ports before the silent one is connected.
    SimulatedSampler sampler(other, "identify-other");
    Connect(sampler);
    const std::vector<IdentityReply> replies = Engine.Identify_Sampler();
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_FALSE(replies[0].Model);
    EXPECT_EQ(Describe_IdentityReply(replies[0]).rfind("A device of maker 41", 0), 0u);
  }
  SimulatedSampler::Behaviour silent;
  // Without a model the simulator leaves the request unanswered.
  silent.Model.reset();
  SimulatedSampler sampler(silent, "identify-silent");
  Connect(sampler);
  const auto start = Clock::now();
  EXPECT_TRUE(Engine.Identify_Sampler().empty());
  // The lower bound is 900 ms rather than a full second, to leave some slack in the timing.
  EXPECT_GE(Clock::now() - start, 900ms) << "gave up before the second was over";
  EXPECT_NE(Engine.Text_NoIdentityReply().find("MIDI OUT"), std::string::npos);
  EXPECT_NE(Engine.Text_NoIdentityReply().find(sampler.OutPort() + "\")"), std::string::npos)
      << Engine.Text_NoIdentityReply();

  // An empty name means that no port is chosen. Identifying then throws instead of returning an
  // empty list, and the error is the same text that a caller would show after silence.
  Engine.SetPortName_FromSampler("");
  EXPECT_EQ(EngineErrorOf([&] { Engine.Identify_Sampler(); }), Engine.Text_NoIdentityReply());
  EXPECT_NE(Engine.Text_NoIdentityReply().find("No port from the sampler is chosen"),
            std::string::npos);
}

// A WAV of the tests' own making: `channels` interleaved, at `bits`.
std::string WriteWav(const std::string& path, int bits, int channels,
                     const std::vector<int32_t>& interleaved, const SampleLoop* loop) {
  SF_INFO info{};
  info.samplerate = 44100;
  info.channels = channels;
  info.format = SF_FORMAT_WAV | (bits == 8 ? SF_FORMAT_PCM_U8 : SF_FORMAT_PCM_16);
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  EXPECT_NE(file, nullptr) << sf_strerror(nullptr);
  if (loop != nullptr) {
    SF_INSTRUMENT instrument{};
    instrument.loop_count = 1;
    instrument.loops[0].mode =
        loop->Type == SDS_LOOP_ALTERNATING ? SF_LOOP_ALTERNATING : SF_LOOP_FORWARD;
    instrument.loops[0].start = loop->Start;
    instrument.loops[0].end = loop->End + 1; // libsndfile's end is the frame after
    sf_command(file, SFC_SET_INSTRUMENT, &instrument, sizeof instrument);
  }
  std::vector<int32_t> words(interleaved);
  for (int32_t& word : words) {
    // libsndfile takes ints at full 32-bit scale, so a sample has to sit in the top bits: at 8
    // bits, -128 becomes 0x80000000. The shift is done unsigned because the value may be negative.
    word = static_cast<int32_t>(static_cast<uint32_t>(word) << (32 - bits));
  }
  // The count is in frames, not single values: 2002 stereo words are 1001 frames.
  sf_writef_int(file, words.data(), static_cast<sf_count_t>(words.size() / channels));
  sf_close(file);
  return path;
}

// The mix of two channels: their mean, rounded down.
int32_t MeanDown(int32_t left, int32_t right) {
  // Integer division would round towards zero. For -3 and 0 the mean is -1.5, which floor takes to
  // -2 where division would give -1.
  return static_cast<int32_t>(std::floor((left + right) / 2.0));
}

// Choice has an effect only with two channels; the one-channel rows carry STEREO_MIX merely to
// fill the field.
struct RoundTrip {
  int Bits;
  int Channels;
  StereoChoice Choice;
  bool Loop;
  bool Handshake;
};

TEST_F(SamplerTalk, SamplesGoToTheSamplerAndComeBackBitForBit) {
  // The position of a row matters: its number, counted from 1, is the sample number and also picks
  // the loop type. Of the looped rows, 4 and 6 alternate while 1, 5 and 9 run forward, so moving a
  // row can change what is covered.
  const RoundTrip trips[] = {
      {16, 1, STEREO_MIX, true, true},   {8, 1, STEREO_MIX, false, true},
      {16, 2, STEREO_LEFT, false, true}, {16, 2, STEREO_RIGHT, true, true},
      {16, 2, STEREO_MIX, true, true},   {8, 2, STEREO_LEFT, true, true},
      {8, 2, STEREO_RIGHT, false, true}, {8, 2, STEREO_MIX, false, true},
      {16, 1, STEREO_MIX, true, false},  {8, 2, STEREO_MIX, false, false},
  };
  int number = 0;
  for (const RoundTrip& trip : trips) {
    ++number;
    SCOPED_TRACE("sample " + std::to_string(number) + ": " + std::to_string(trip.Bits) + " bits, " +
                 std::to_string(trip.Channels) + " channels, choice " +
                 std::to_string(trip.Choice) + (trip.Loop ? ", loop" : "") +
                 (trip.Handshake ? ", handshake" : ", open loop"));
    SimulatedSampler::Behaviour does;
    does.Handshake = trip.Handshake;
    SimulatedSampler sampler(does, "trip-" + std::to_string(number));
    Connect(sampler);

    // A sound that touches both ends of the range and every bit.
    const int32_t top = (1 << (trip.Bits - 1)) - 1;
    // 1001 is no multiple of the packet size, so the last packet is partly filled: at 16 bits, 25
    // packets of 40 words and one holding a single word.
    const std::size_t frames = trip.Handshake ? 1001 : 300;
    std::vector<int32_t> interleaved;
    std::vector<int32_t> expected;
    for (std::size_t f = 0; f < frames; ++f) {
      // The remainder gives values from -top to top - 1 only, so both extremes are set by hand:
      // the lowest in frame 0 on the left, the highest in frame 1 on the right. At 8 bits top is
      // 127, and frame 1 on the left is 7919 % 254 - 127 = -82.
      const int32_t left = f == 0 ? -top - 1 : static_cast<int32_t>((f * 7919) % (2 * top)) - top;
      const int32_t right = f == 1 ? top : static_cast<int32_t>((f * 104729) % (2 * top)) - top;
      interleaved.push_back(left);
      if (trip.Channels == 2) {
        interleaved.push_back(right);
      }
      expected.push_back(trip.Channels == 1            ? left
                         : trip.Choice == STEREO_LEFT  ? left
                         : trip.Choice == STEREO_RIGHT ? right
                                                       : MeanDown(left, right));
    }
    // End is the last frame inside the loop: 998 of 1001 frames, which WriteWav stores as 999.
    const SampleLoop loop{17, static_cast<uint32_t>(frames - 3),
                          number % 2 == 0 ? SDS_LOOP_ALTERNATING : SDS_LOOP_FORWARD};
    const std::string in = WriteWav(Folder / ("in" + std::to_string(number) + ".wav"), trip.Bits,
                                    trip.Channels, interleaved, trip.Loop ? &loop : nullptr);

    SampleSend send(Engine, Read_SampleFile(in, trip.Choice), number);
    Run(send);
    ASSERT_EQ(send.Now(), SampleTransfer::DONE) << send.Text();
    EXPECT_EQ(send.Handshake(), trip.Handshake);
    if (!trip.Handshake) {
      EXPECT_NE(send.Text().find("without the handshake"), std::string::npos) << send.Text();
    }
    // The sender can be done before the simulator has stored the last packet, above all without
    // the handshake, hence the wait.
    const std::optional<SimulatedSampler::Stored> held = sampler.WaitForSample(number, 1s);
    ASSERT_TRUE(held);
    EXPECT_EQ(held->Header.Bits, trip.Bits);
    // 1,000,000,000 / 44100 is 22675.7, rounded to whole nanoseconds.
    EXPECT_EQ(held->Header.PeriodNs, 22676u);

    const std::string out = Folder / ("out" + std::to_string(number) + ".wav");
    SampleReceive receive(Engine, number, out);
    Run(receive);
    ASSERT_EQ(receive.Now(), SampleTransfer::DONE) << receive.Text();
    const SampleData back = Read_SampleFile(out, STEREO_MIX);
    EXPECT_EQ(back.Bits, trip.Bits);
    // The period alone does not give this back by rounding: 1,000,000,000 / 22676 is 44099.49. The
    // exact rate is required all the same.
    EXPECT_EQ(back.Rate, 44100);
    EXPECT_EQ(back.Frames, expected);
    EXPECT_EQ(back.Loop, trip.Loop ? std::optional<SampleLoop>(loop) : std::nullopt);
  }
}

// A sample the simulated sampler holds, made directly.
SimulatedSampler::Stored HeldSample(std::size_t frames) {
  std::vector<int32_t> samples(frames);
  for (std::size_t i = 0; i < frames; ++i) {
    // A ramp in steps of 37 from -32768, wrapping at 65536, so neighbouring samples differ and a
    // lost or swapped packet shows.
    samples[i] = static_cast<int32_t>(i * 37 % 65536) - 32768;
  }
  SimulatedSampler::Stored stored;
  stored.Header.Bits = 16;
  stored.Header.PeriodNs = SdsPeriodNs(48000);
  stored.Header.Words = static_cast<uint32_t>(frames);
  stored.Data = Encode_SdsWords(samples, 16);
  return stored;
}

SampleData SmallSample(int frames = 400) {
  SampleData sample;
  sample.Rate = 48000;
  for (int i = 0; i < frames; ++i) { // 40 to a packet
    // Runs from -16000 upwards in steps of 8. Even LONG_FRAMES stays short of the wrap (3999 * 8 =
    // 31992), so no value occurs twice.
    sample.Frames.push_back(i * 8 % 32000 - 16000);
  }
  return sample;
}

// Long enough to be stopped in the middle however fast the MIDI system
// carries the handshake (ALSA's takes microseconds): 100 packets, of which
// each step of a millisecond sends a few.
constexpr int LONG_FRAMES = 4000;

TEST_F(SamplerTalk, APacketRefusedOrDamagedGoesAgainAndWaitHoldsTheSender) {
  {
    SimulatedSampler::Behaviour does;
    does.NakPacket = 2;
    does.WaitAtPacket = 5;
    SimulatedSampler sampler(does, "nak");
    Connect(sampler);
    SampleSend send(Engine, SmallSample(), 1);
    Run(send);
    EXPECT_EQ(send.Now(), SampleTransfer::DONE) << send.Text();
    // Packet 2 goes twice, while the WAIT at packet 5 must not cause a repeat.
    EXPECT_EQ(sampler.PacketsHeard(), 11) << "ten packets and the refused one again";
    const std::optional<SimulatedSampler::Stored> held = sampler.WaitForSample(1, 1s);
    ASSERT_TRUE(held);
    EXPECT_EQ(Decode_SdsWords(held->Data, 16, 400), SmallSample().Frames);
  }
  SimulatedSampler::Behaviour damaging;
  damaging.DamagePacket = 3;
  SimulatedSampler sampler(damaging, "damage");
  sampler.Hold(9, HeldSample(400));
  Connect(sampler);
  const std::string out = Folder / "damaged.wav";
  SampleReceive receive(Engine, 9, out);
  Run(receive);
  ASSERT_EQ(receive.Now(), SampleTransfer::DONE) << receive.Text();
  // One NAK is enough: the packet is damaged once, and its second copy is accepted.
  EXPECT_EQ(sampler.NaksHeard(), 1);
  EXPECT_EQ(Read_SampleFile(out, STEREO_MIX).Frames,
            Decode_SdsWords(HeldSample(400).Data, 16, 400));
}

TEST_F(SamplerTalk, CancelFromEitherSideEndsTheDumpAndLeavesNoFile) {
  {
    SimulatedSampler::Behaviour does;
    does.CancelAtPacket = 4;
    SimulatedSampler sampler(does, "cancel-send");
    Connect(sampler);
    SampleSend send(Engine, SmallSample(), 1);
    Run(send);
    EXPECT_EQ(send.Now(), SampleTransfer::CANCELLED);
    EXPECT_NE(send.Text().find("The sampler cancelled the dump"), std::string::npos) << send.Text();
  }
  {
    SimulatedSampler::Behaviour does;
    does.CancelAtPacket = 4;
    SimulatedSampler sampler(does, "cancel-receive");
    sampler.Hold(2, HeldSample(400));
    Connect(sampler);
    const std::string out = Folder / "cancelled-by-sampler.wav";
    SampleReceive receive(Engine, 2, out);
    Run(receive);
    EXPECT_EQ(receive.Now(), SampleTransfer::CANCELLED);
    EXPECT_NE(receive.Text().find("after packet 4 of 10; nothing was written"), std::string::npos)
        << receive.Text();
    EXPECT_FALSE(std::ifstream(out).good());
  }
  // The user's Cancel, while sending and while receiving.
  SimulatedSampler sampler({}, "cancel-user");
  sampler.Hold(3, HeldSample(LONG_FRAMES));
  Connect(sampler);
  SampleSend send(Engine, SmallSample(LONG_FRAMES), 1);
  // Also ends if the transfer stops early, so that a failure cannot hang the test. With three of
  // 100 packets done, the cancel falls in the middle of the dump.
  while (send.Step(1ms) && send.PacketsDone() < 3) {
  }
  send.Cancel();
  // After Cancel the next Step has to report the end.
  EXPECT_FALSE(send.Step(10ms));
  EXPECT_EQ(send.Now(), SampleTransfer::CANCELLED);
  EXPECT_TRUE(sampler.WaitForCancel());
  // Waits 200 ms for a sample that must not appear: a cancelled dump is not to be kept by the
  // sampler.
  EXPECT_FALSE(sampler.WaitForSample(1, 200ms));

  const std::string out = Folder / "cancelled.wav";
  SampleReceive receive(Engine, 3, out);
  while (receive.Step(1ms) && receive.PacketsDone() < 3) {
  }
  receive.Cancel();
  Run(receive);
  EXPECT_EQ(receive.Now(), SampleTransfer::CANCELLED);
  EXPECT_FALSE(std::ifstream(out).good());
}

TEST_F(SamplerTalk, APortLostMidwayEndsTheTransferWithAnErrorAndNoFile) {
  // Sending: the sampler's MIDI IN goes. Whether the next packet finds the
  // port gone or its answer never comes, the transfer ends in an error.
  auto sampler = std::make_unique<SimulatedSampler>(SimulatedSampler::Behaviour{}, "lost-send");
  Connect(*sampler);
  SampleSend send(Engine, SmallSample(LONG_FRAMES), 1);
  while (send.Step(1ms) && send.PacketsDone() < 3) {
  }
  // Destroying the simulator is what takes its ports away; the unique_ptr allows that in
  // mid-transfer.
  sampler.reset();
  std::string error;
  // The loss can surface as an exception thrown out of Step or as a transfer that ends by itself.
  // Both are accepted, but the state must be FAILED either way.
  try {
    Run(send);
  } catch (const EngineError& e) {
    error = e.what();
  }
  EXPECT_EQ(send.Now(), SampleTransfer::FAILED) << send.Text();
  EXPECT_TRUE(!error.empty() || send.Text().find("stopped answering") != std::string::npos)
      << send.Text();

  // Receiving: its MIDI OUT goes.
  sampler = std::make_unique<SimulatedSampler>(SimulatedSampler::Behaviour{}, "lost-receive");
  sampler->Hold(4, HeldSample(LONG_FRAMES));
  Connect(*sampler);
  const std::string out = Folder / "lost.wav";
  SampleReceive receive(Engine, 4, out);
  while (receive.Step(1ms) && receive.PacketsDone() < 3) {
  }
  sampler.reset();
  try {
    Run(receive);
  } catch (const EngineError& e) {
    error = e.what();
  }
  EXPECT_EQ(receive.Now(), SampleTransfer::FAILED);
  EXPECT_FALSE(std::ifstream(out).good());
}

TEST_F(SamplerTalk, MessagesLostOnTheWayAreAnErrorRatherThanAHole) {
  PALOMET_SKIP_UNDER_ALSA("the flood is a JACK client of its own");
  // Far more than the port from the sampler keeps while nobody takes it.
  SysexFlood flood("heard-flood", 4000);
  Engine.SetPortName_FromSampler(flood.PortName());
  ASSERT_TRUE(Engine.Connected_FromSampler());
  // Drops whatever came in earlier, so that the overflow below comes from the flood alone.
  Engine.Forget_FromSampler();
  flood.Flood(true);
  std::this_thread::sleep_for(1500ms);
  flood.Flood(false);
  std::vector<unsigned char> message;
  EXPECT_NE(EngineErrorOf([&] {
              Engine.Receive_FromSampler(message, 100ms);
            }).find("from the sampler came faster than Palomet could take them"),
            std::string::npos);
  // Told once; what comes later is heard again.
  Engine.Forget_FromSampler();
  // Silence for the whole 100 ms is not an error; "(no error)" is what EngineErrorOf returns when
  // nothing was thrown.
  EXPECT_EQ(EngineErrorOf([&] { Engine.Receive_FromSampler(message, 100ms); }), "(no error)");
}

TEST_F(SamplerTalk, NoDumpForTheRequestSaysSoAndWritesNothing) {
  SimulatedSampler sampler({}, "no-dump");
  Connect(sampler);
  const std::string out = Folder / "none.wav";
  SampleReceive receive(Engine, 77, out);
  Run(receive);
  EXPECT_EQ(receive.Now(), SampleTransfer::FAILED);
  EXPECT_NE(receive.Text().find("No dump of sample 77"), std::string::npos) << receive.Text();
  // The request goes out once, and nothing follows it when no dump comes.
  EXPECT_EQ(sampler.Heard(), std::vector<Bytes>{Bytes_SdsRequest(0, 77)});
  EXPECT_FALSE(std::ifstream(out).good());
}

} // namespace
