// palomet-cli's identify and sds commands against the tests' simulated
// sampler: a real process, real ports, its output and exit status.
#include "cli_helpers.h"
#include "sample_file.h"
#include "simulated_sampler.h"
#include "temp_folder.h"

#include <csignal>
#include <fstream>

#include <unistd.h>

using namespace palomet_test;
using namespace std::chrono_literals;

namespace {

// Puts the two port options ahead of the command, so {"identify"} becomes --port, --from,
// identify. The directions are the sampler's own: the program sends to its InPort and hears
// answers from its OutPort.
std::vector<std::string> Linked(const SimulatedSampler& sampler, std::vector<std::string> args) {
  std::vector<std::string> all{"--port", sampler.InPort(), "--from", sampler.OutPort()};
  all.insert(all.end(), args.begin(), args.end());
  return all;
}

TEST(CliSampler, IdentifyPrintsTheModelAndHowToMatchItOrWhatToCheck) {
  SimulatedSampler::Behaviour does;
  does.Model = SAMPLER_A4000;
  // Counted from 0 here but from 1 in what the program prints and takes, so 3 must come out as
  // device 4.
  does.Device = 3;
  SimulatedSampler sampler(does, "cli-identify");
  const CommandResult found = Cli(Linked(sampler, {"identify"}));
  EXPECT_EQ(found.ExitCode, 0) << found.Err;
  EXPECT_EQ(found.Out, "Yamaha A4000, device 4, version 1.0.0.0\n"
                       "  to match it: --model A4000 --device 4\n");

  SimulatedSampler::Behaviour silent;
  // With no model set the simulated sampler leaves the identity request unanswered, though its
  // ports exist, so the program has to give up waiting.
  silent.Model.reset();
  SimulatedSampler quiet(silent, "cli-silent");
  const CommandResult none = Cli(Linked(quiet, {"identify"}));
  EXPECT_EQ(none.ExitCode, 1);
  EXPECT_EQ(none.Out, "");
  EXPECT_NE(none.Err.find("No answer from the sampler"), std::string::npos) << none.Err;
  EXPECT_NE(none.Err.find(quiet.OutPort()), std::string::npos) << none.Err;

  // Called without Linked, which would add --from. Leaving that option out ends with status 1,
  // while a --from that matches no port ends with status 2.
  const CommandResult unchosen = Cli({"--port", quiet.InPort(), "identify"});
  EXPECT_EQ(unchosen.ExitCode, 1);
  EXPECT_NE(unchosen.Err.find("No port from the sampler is chosen"), std::string::npos)
      << unchosen.Err;
  const CommandResult absent =
      Cli({"--port", quiet.InPort(), "--from", "no-such-port-anywhere", "identify"});
  EXPECT_EQ(absent.ExitCode, 2);
  EXPECT_NE(absent.Err.find("no input port matches 'no-such-port-anywhere'"), std::string::npos)
      << absent.Err;
}

TEST(CliSampler, SamplesGoAndComeBackAndAFileThatIsNoAudioSendsNothing) {
  TempFolder folder;
  SimulatedSampler sampler({}, "cli-sds");
  SampleData sample;
  sample.Rate = 32000;
  // A ramp from -32768 up to 32601 (499 * 131 - 32768): both signs, inside 16 bits, and no two
  // frames alike, so a lost or swapped packet shows in the comparison.
  for (int i = 0; i < 500; ++i) {
    sample.Frames.push_back(i * 131 - 32768);
  }
  sample.Loop = SampleLoop{10, 400, SDS_LOOP_FORWARD};
  const std::string in = folder / "in.wav";
  Write_SampleFile(in, sample);

  const CommandResult sent = Cli(Linked(sampler, {"sds", "send", in, "--number", "5"}));
  EXPECT_EQ(sent.ExitCode, 0) << sent.Err;
  // A 16-bit frame takes 3 MIDI data bytes, so a packet's 120 hold 40 frames. 500 frames need 13
  // packets of 127 bytes, 1,651, and the 21-byte dump header makes 1,672.
  EXPECT_EQ(sent.Out, "Sample 5 sent: 1,672 bytes, with the handshake.\n");
  EXPECT_EQ(sent.Err, "") << "no progress line where standard error is no terminal";
  // An ASSERT, because the receive below asks the sampler for this same sample 5.
  ASSERT_TRUE(sampler.WaitForSample(5, 1s));

  const std::string out = folder / "out.wav";
  const CommandResult received = Cli(Linked(sampler, {"sds", "receive", "5", out}));
  EXPECT_EQ(received.ExitCode, 0) << received.Err;
  // The last packet is only half full (20 of 40 frames), so a count of exactly 500 shows that its
  // padding is not taken for sound.
  EXPECT_EQ(received.Out,
            "Sample 5 received: 500 frames of 16 bits at 32000 Hz, written to \"" + out + "\".\n");
  const SampleData back = Read_SampleFile(out, STEREO_MIX);
  EXPECT_EQ(back.Frames, sample.Frames);
  EXPECT_EQ(back.Loop, sample.Loop);

  const std::string text = folder / "notes.wav";
  std::ofstream(text) << "not a sound\n";
  // Taken after the good send, which has already raised the count: only a rise from here on would
  // mean that the refused file reached the sampler.
  const int headers = sampler.HeadersHeard();
  const CommandResult refused = Cli(Linked(sampler, {"sds", "send", text, "--number", "6"}));
  EXPECT_EQ(refused.ExitCode, 1);
  EXPECT_NE(refused.Err.find("Cannot read the sample file \"" + text + "\""), std::string::npos)
      << refused.Err;
  EXPECT_EQ(sampler.HeadersHeard(), headers);

  const std::string missing = folder / "missing.wav";
  const CommandResult nothing = Cli(Linked(sampler, {"sds", "receive", "9", missing}));
  EXPECT_EQ(nothing.ExitCode, 1);
  EXPECT_NE(nothing.Err.find("No dump of sample 9"), std::string::npos) << nothing.Err;
  // Sample 9 was never sent, and a failed receive must not leave even an empty file behind.
  EXPECT_FALSE(std::ifstream(missing).good());

  const CommandResult wrong = Cli(Linked(sampler, {"sds", "send", in}));
  EXPECT_EQ(wrong.ExitCode, 2);
  EXPECT_NE(wrong.Err.find("sds send needs FILE and --number N"), std::string::npos) << wrong.Err;
}

TEST(CliSampler, AProgressLineShowsOnATerminal) {
  // script(1) gives the program a terminal and copies what it writes there;
  // Debian always has it, a test VM's own small system may not.
  if (access("/usr/bin/script", X_OK) != 0) {
    GTEST_SKIP() << "needs /usr/bin/script";
  }
  TempFolder folder;
  SimulatedSampler sampler({}, "cli-progress");
  SampleData sample;
  sample.Frames.assign(2000, 5); // 50 packets
  const std::string in = folder / "progress.wav";
  Write_SampleFile(in, sample);
  // script takes the command as one string for a shell, hence the single quotes around each
  // argument. They hold as long as no argument contains a quote itself.
  std::string command = "'" + std::string(PALOMET_CLI) + "'";
  for (const std::string& arg : Linked(sampler, {"sds", "send", in, "--number", "5"})) {
    command += " '" + arg + "'";
  }
  // -e passes on the program's own exit status, and /dev/null takes the typescript. Output and
  // errors share the one terminal, so the checks all look in Out.
  const CommandResult shown = RunCommand({"/usr/bin/script", "-qec", command, "/dev/null"});
  EXPECT_EQ(shown.ExitCode, 0) << shown.Out;
  EXPECT_NE(shown.Out.find("\rSending sample 5: "), std::string::npos) << shown.Out;
  // 50 packets of 127 bytes and the 21-byte header: 6,371.
  EXPECT_NE(shown.Out.find(" of 6,371 bytes"), std::string::npos) << shown.Out;
  EXPECT_NE(shown.Out.find("Sample 5 sent: 6,371 bytes"), std::string::npos) << shown.Out;
}

TEST(CliSampler, CtrlCCancelsTheDumpAndTellsTheSampler) {
  TempFolder folder;
  // Without the handshake the program keeps a cable's pace: long enough to
  // be stopped in the middle.
  SimulatedSampler::Behaviour openLoop;
  openLoop.Handshake = false;
  SimulatedSampler sampler(openLoop, "cli-cancel");
  SampleData sample;
  sample.Frames.assign(4000, 1234); // 100 packets, 4.5 s
  const std::string in = folder / "long.wav";
  Write_SampleFile(in, sample);
  const CommandResult stopped = RunCommand({PALOMET_CLI, "--port", sampler.InPort(), "--from",
                                            sampler.OutPort(), "sds", "send", in, "--number", "1"},
                                           "", 30s, [&](pid_t pid) {
                                             // Waiting for a packet puts the signal inside the
                                             // dump. If none comes, no signal is sent and the
                                             // status check below fails.
                                             if (sampler.WaitForPacket(3)) {
                                               kill(pid, SIGINT);
                                             }
                                           });
  // 128 plus SIGINT's number 2, the shell's convention for a program ended by Ctrl-C.
  EXPECT_EQ(stopped.ExitCode, 130) << stopped.Err;
  EXPECT_NE(stopped.Err.find("without the handshake"), std::string::npos) << stopped.Err;
  EXPECT_NE(stopped.Err.find("Cancelled after"), std::string::npos) << stopped.Err;
  EXPECT_TRUE(sampler.WaitForCancel());
  EXPECT_FALSE(sampler.WaitForSample(1, 100ms));
}

} // namespace
