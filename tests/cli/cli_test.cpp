// palomet-cli as a user runs it: real process, real JACK ports, its output,
// its errors and its exit status.
#include "jack_fixture.h"
#include "run_command.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <thread>
#include <unistd.h>

using namespace palomet_test;
using namespace std::chrono_literals;

namespace {

CommandResult Cli(std::vector<std::string> args) {
  args.insert(args.begin(), PALOMET_CLI);
  return RunCommand(args);
}

// Runs the program where no MIDI system runs at all: no ALSA sequencer on
// this machine, and a JACK server name that nothing answers to.
CommandResult CliWithoutMidi(std::vector<std::string> args) {
  std::string server = getenv("JACK_DEFAULT_SERVER");
  setenv("JACK_DEFAULT_SERVER", "palomet-no-such-server", 1);
  CommandResult result = Cli(std::move(args));
  setenv("JACK_DEFAULT_SERVER", server.c_str(), 1);
  return result;
}

class CliOnPort : public ::testing::Test {
protected:
  // The capture's client name is unique to this test process.
  std::vector<std::string> To(std::vector<std::string> args) {
    std::vector<std::string> all{"--port", Capture.PortName(), "--pause", "0"};
    all.insert(all.end(), args.begin(), args.end());
    return all;
  }
  MidiCapture Capture;
};

TEST_F(CliOnPort, CommandsSendTheirMessages) {
  struct Case {
    std::vector<std::string> Args;
    std::vector<Bytes> Expected;
  };
  const Case cases[] = {
      {{"press", "play", "EDIT", "fn6", "knob3", "cmd+audition", "command"},
       {SwitchMessage(0, 0x09, 0x40), SwitchMessage(0, 0x0A, 0x40), SwitchMessage(0, 0x05, 0x40),
        SwitchMessage(0, 0x10, 0x40), SwitchMessage(0, 0x15, 0x40), SwitchMessage(0, 0x06, 0x00)}},
      {{"turn", "2", "-15"}, {SwitchMessage(0, 0x7C, 0x31)}},
      {{"--device", "16", "turn", "knob5", "5"}, {SwitchMessage(15, 0x7F, 0x45)}},
      {{"note", "on", "10", "60", "100"}, {{0x99, 0x3C, 0x64}}},
      {{"note", "off", "1", "60", "0"}, {{0x80, 0x3C, 0x00}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Args[0] + " " + c.Args[1]);
    Capture.Clear();
    CommandResult r = Cli(To(c.Args));
    EXPECT_EQ(r.ExitCode, 0) << r.Err;
    EXPECT_EQ(r.Err, "");
    std::vector<Bytes> got = Capture.WaitForBytes(c.Expected.size());
    ASSERT_EQ(got.size(), c.Expected.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(Hex(got[i]), Hex(c.Expected[i])) << "message " << i;
    }
  }
}

TEST_F(CliOnPort, TextIsTypedWithTheChosenModel) {
  CommandResult r = Cli(To({"--model", "A3000", "text", "Ab 1"}));
  EXPECT_EQ(r.ExitCode, 0) << r.Err;
  std::vector<Bytes> got = Capture.WaitForBytes(60);
  ASSERT_EQ(got.size(), 60u);
  EXPECT_EQ(Hex(got[0]), Hex(SwitchMessage(0, 0x7B, 0x3F)));
  EXPECT_EQ(Hex(got[59]), Hex(SwitchMessage(0, 0x7B, 0x41)));
}

TEST_F(CliOnPort, DryRunPrintsInsteadOfSending) {
  CommandResult r = Cli(To({"--dry-run", "press", "play", "knob3"}));
  EXPECT_EQ(r.ExitCode, 0) << r.Err;
  EXPECT_EQ(r.Out, "play: F0 43 10 58 03 09 00 00 00 00 00 40 F7 \n"
                   "knob3 push: F0 43 10 58 03 10 00 00 00 00 00 40 F7 \n");
  r = Cli(To({"--dry-run", "turn", "1", "-1"}));
  EXPECT_EQ(r.Out, "knob1 turn -1: F0 43 10 58 03 7B 00 00 00 00 00 3F F7 \n");
  std::this_thread::sleep_for(100ms);
  EXPECT_TRUE(Capture.Snapshot().empty());

  // A dry run needs no MIDI system and does not wait for the pause.
  r = CliWithoutMidi({"--dry-run", "--pause", "60000", "note", "on", "1", "60", "100"});
  EXPECT_EQ(r.ExitCode, 0) << r.Err;
  EXPECT_EQ(r.Out, "note on ch1: 90 3C 64 \n");
}

TEST_F(CliOnPort, ErrorsAreReportedAndSendNothing) {
  struct Case {
    std::vector<std::string> Args;
    int ExitCode;
    std::string ErrStart; // the start of standard error
  };
  const Case cases[] = {
      {{"press", "play", "plya"}, 2, "palomet-cli: unknown control 'plya'"},
      {{"--device", "17", "press", "play"}, 2, "palomet-cli: the device number must be"},
      {{"--pause", "-1", "press", "play"}, 2, "palomet-cli: the pause (ms) must be"},
      {{"--model", "A6000", "text", "X"}, 2, "palomet-cli: the model must be"},
      {{"note", "on", "17", "60", "100"}, 2, "palomet-cli: the channel must be"},
      {{"turn", "6", "1"}, 2, "palomet-cli: the knob must be"},
      {{"frobnicate"}, 2, "palomet-cli: unknown command 'frobnicate'"},
      // The engine's own refusals: its exact text, no line break, status 1.
      {{"turn", "1", "64"}, 1, "Error: invalid data !!!"},
      {{"text", "ABCDEFGHIJKLMNOPQ"}, 1, "Error: text longer than 16 characters !!!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Args[0]);
    CommandResult r = Cli(To(c.Args));
    EXPECT_EQ(r.ExitCode, c.ExitCode);
    EXPECT_EQ(r.Err.substr(0, c.ErrStart.size()), c.ErrStart) << r.Err;
    if (c.ExitCode == 1) {
      EXPECT_EQ(r.Err, c.ErrStart);
    }
  }
  std::this_thread::sleep_for(100ms);
  EXPECT_TRUE(Capture.Snapshot().empty());

  // Each error above ended a program that had its MIDI clients open. Closed
  // on the way out, they leave nothing for the server to trip over; a
  // process that vanished with them would have it log a failed notification.
  std::this_thread::sleep_for(300ms);
  std::ifstream log(JackServer::LogPath());
  std::string line;
  while (std::getline(log, line)) {
    EXPECT_EQ(line.find("ClientNotify fails"), std::string::npos) << line;
  }
}

TEST_F(CliOnPort, PortsAreChosenByIndexOrByAnUnambiguousName) {
  MidiCapture other("other");
  // Both captures' names hold "palomet-test-": ambiguous.
  CommandResult r = Cli({"--port", "palomet-test-", "press", "play"});
  EXPECT_EQ(r.ExitCode, 2);
  EXPECT_NE(r.Err.find("more than one output port matches 'palomet-test-'"), std::string::npos);
  EXPECT_NE(r.Err.find("> Output Port #"), std::string::npos) << "the ports are listed";
  EXPECT_NE(r.Err.find(other.PortName()), std::string::npos);

  r = Cli({"--port", "no-such-port", "press", "play"});
  EXPECT_EQ(r.ExitCode, 2);
  EXPECT_NE(r.Err.find("no output port matches 'no-such-port'"), std::string::npos);

  r = Cli({"--port", "999", "press", "play"});
  EXPECT_EQ(r.ExitCode, 2);

  // The listing gives the index to use.
  r = Cli({"ports"});
  ASSERT_EQ(r.ExitCode, 0);
  std::string marker = ": " + other.PortName() + "\n";
  std::size_t at = r.Out.find(marker);
  ASSERT_NE(at, std::string::npos) << r.Out;
  std::size_t hash = r.Out.rfind('#', at);
  std::string index = r.Out.substr(hash + 1, at - hash - 1);
  r = Cli({"--port", index, "--pause", "0", "press", "rec"});
  EXPECT_EQ(r.ExitCode, 0) << r.Err;
  ASSERT_EQ(other.WaitFor(1).size(), 1u);
  EXPECT_TRUE(Capture.Snapshot().empty());
}

// Without any MIDI system the program still starts, lists no ports, and the
// first message fails cleanly; the libraries' start-up noise stays hidden.
TEST(CliWithoutMidiSystem, StartsWithNoPortsAndFailsOnTheFirstMessage) {
  CommandResult r = CliWithoutMidi({"ports"});
  EXPECT_EQ(r.ExitCode, 0);
  EXPECT_EQ(r.Out, "\nThere are 0 MIDI output ports available.\n"
                   "\nThere are 0 MIDI input ports available.\n");
  EXPECT_EQ(r.Err, "");

  r = CliWithoutMidi({"press", "play"});
  EXPECT_EQ(r.ExitCode, 1);
  EXPECT_EQ(r.Err, "Wrong MIDI Output port");
}

TEST(CliHelp, HelpNamesEveryCommand) {
  CommandResult r = Cli({"--help"});
  EXPECT_EQ(r.ExitCode, 0);
  for (const char* word : {"ports", "press", "turn", "note", "text", "--dry-run", "--port"}) {
    EXPECT_NE(r.Out.find(word), std::string::npos) << word;
  }
}

} // namespace

namespace {

// A macro file in the test's temporary folder, removed afterwards.
class MacroFile {
public:
  explicit MacroFile(const std::string& text)
      : Path(::testing::TempDir() + "palomet-cli-" + std::to_string(getpid()) + ".pmx") {
    FILE* f = std::fopen(Path.c_str(), "w");
    std::fputs(text.c_str(), f);
    std::fclose(f);
  }
  ~MacroFile() { std::remove(Path.c_str()); }
  const std::string Path;
};

const char* const AUDITION_MACRO = "TITLE Audition\n"
                                   "COMPATIBILITY A4000 A5000\n"
                                   "; edit page, one knob step, then a note\n"
                                   "EDIT\n"
                                   "PAUSE 200\n"
                                   "KNOB2 -5\n"
                                   "BOX OKCANCEL Play the note?\n"
                                   "NOTE ON 1 60 100\n"
                                   "NOTE OFF 1 60 0\n";

TEST_F(CliOnPort, RunSendsAMacroInOrderWithItsPauses) {
  MacroFile macro(AUDITION_MACRO);
  CommandResult r = RunCommand(
      {PALOMET_CLI, "--port", Capture.PortName(), "--pause", "50", "run", macro.Path}, "y\n");
  EXPECT_EQ(r.ExitCode, 0) << r.Err;
  EXPECT_NE(r.Out.find("\nTitle: Audition \n"), std::string::npos) << r.Out;
  EXPECT_NE(r.Out.find("Palomet MACRO Mode: 'Play the note?'\nContinue? (y/n)\n"),
            std::string::npos);

  const std::vector<Bytes> expected = {SwitchMessage(0, 0x0A, 0x40),
                                       SwitchMessage(0, 0x7C, 0x3B),
                                       {0x90, 0x3C, 0x64},
                                       {0x80, 0x3C, 0x00}};
  std::vector<Received> got = Capture.WaitFor(expected.size());
  ASSERT_EQ(got.size(), expected.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(Hex(got[i].Message), Hex(expected[i])) << "message " << i;
  }
  // The pause step comes on top of the pause before each message.
  EXPECT_GE(got[1].Arrival - got[0].Arrival, 200ms);
  EXPECT_GE(got[3].Arrival - got[2].Arrival, 30ms);

  // Answering n stops the run before the notes, with its own status.
  Capture.Clear();
  r = RunCommand({PALOMET_CLI, "--port", Capture.PortName(), "--pause", "0", "run", macro.Path},
                 "n\n");
  EXPECT_EQ(r.ExitCode, 3);
  EXPECT_EQ(Capture.WaitFor(3, 300ms).size(), 2u);
}

TEST_F(CliOnPort, DryRunShowsTheMacrosBytesWithoutWaiting) {
  MacroFile macro(AUDITION_MACRO);
  auto start = Clock::now();
  CommandResult r =
      RunCommand({PALOMET_CLI, "--dry-run", "--pause", "60000", "run", macro.Path}, "y\n");
  EXPECT_LT(Clock::now() - start, 10s);
  EXPECT_EQ(r.ExitCode, 0) << r.Err;
  for (const char* line : {"edit: F0 43 10 58 03 0A 00 00 00 00 00 40 F7 \n", "pause 200 ms\n",
                           "knob2 turn -5: F0 43 10 58 03 7C 00 00 00 00 00 3B F7 \n",
                           "note on ch1: 90 3C 64 \n", "note off ch1: 80 3C 00 \n"}) {
    EXPECT_NE(r.Out.find(line), std::string::npos) << line;
  }
  std::this_thread::sleep_for(100ms);
  EXPECT_TRUE(Capture.Snapshot().empty());
}

TEST(CliMacros, HeaderAndMissingFiles) {
  MacroFile macro("DESCRIPTION first\nTITLE My macro\nAUTHOR studio\nDESCRIPTION second one\n"
                  "COMPATIBILITY A3000-A5000\n");
  CommandResult r = Cli({"header", macro.Path});
  EXPECT_EQ(r.ExitCode, 0);
  EXPECT_EQ(r.Out, "Pre-reading macro...\n\nTitle: My macro \nAuthor: studio \n"
                   "Compatibility: A3000-A5000 \nDescription: second one \n");

  // A folder opens like an empty file, yet it is no macro.
  for (const std::string& path : {std::string("/nonexistent/x.pmx"), ::testing::TempDir()}) {
    for (const char* command : {"header", "run"}) {
      r = Cli({command, path});
      EXPECT_EQ(r.ExitCode, 1) << command << " " << path;
      EXPECT_EQ(r.Err, "Error: " + path + "... FILE NOT FOUND !!!\n") << command << " " << path;
    }
  }
}

} // namespace
