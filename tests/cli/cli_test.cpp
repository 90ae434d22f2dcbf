// palomet-cli as a user runs it: real process, real JACK ports, its output,
// its errors and its exit status.
#include "cli_helpers.h"
#include "jack_fixture.h"
#include "jack_ports.h"
#include "palomet.h"
#include "port_names.h"
#include "run_command.h"
#include "sampler.h"

#include <algorithm>
#include <cctype>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>
#include <regex>
#include <sstream>
#include <thread>
#include <unistd.h>

using namespace palomet_test;
using namespace std::chrono_literals;

namespace {

// While it lives, no MIDI system runs for what starts here: there is no
// ALSA sequencer on this machine, and JACK clients look for a server name
// that nothing answers to.
class NoMidiSystem {
public:
  NoMidiSystem() : Server(getenv("JACK_DEFAULT_SERVER") ? getenv("JACK_DEFAULT_SERVER") : "") {
    setenv("JACK_DEFAULT_SERVER", "palomet-no-such-server", 1);
  }
  ~NoMidiSystem() { setenv("JACK_DEFAULT_SERVER", Server.c_str(), 1); }

private:
  const std::string Server;
};

// Runs the program where no MIDI system runs at all.
CommandResult CliWithoutMidi(std::vector<std::string> args) {
  NoMidiSystem none;
  return Cli(std::move(args));
}

// What the engine tells a user who has no MIDI system running.
std::string MidiSystemHintWithoutMidi() {
  NoMidiSystem none;
  Palomet engine;
  return engine.MidiSystemHint();
}

// A `ports` listing with each name as remembered: without the client and
// port numbers ALSA's names carry.
std::string Stable(const std::string& listing) {
  std::istringstream lines(listing);
  std::string stable;
  for (std::string line; std::getline(lines, line);) {
    const std::size_t name = line.find(": ");
    stable += (line.rfind("> ", 0) == 0 && name != std::string::npos
                   ? line.substr(0, name + 2) + port_names::Stable(line.substr(name + 2))
                   : line) +
              "\n";
  }
  return stable;
}

// The number that the `ports` listing gives the port `name`.
std::string PortNumber(const std::string& raw, const std::string& name) {
  const std::string listing = Stable(raw);
  const std::size_t at = listing.find(": " + name + "\n");
  if (at == std::string::npos) {
    ADD_FAILURE() << name << " is not listed in\n" << listing;
    return "";
  }
  const std::size_t hash = listing.rfind('#', at);
  return listing.substr(hash + 1, at - hash - 1);
}

// A program that ended with its MIDI clients open leaves the server with
// clients it can neither run nor remove; the server then logs a failed
// notification. Closed on the way out, they leave nothing to trip over.
void ExpectNoFailedNotification() {
  std::this_thread::sleep_for(300ms);
  std::ifstream log(JackServer::LogPath());
  std::string line;
  while (std::getline(log, line)) {
    EXPECT_EQ(line.find("ClientNotify fails"), std::string::npos) << line;
  }
}

class CliOnPort : public CliOnCapture {};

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
      // The farthest one message turns, each way.
      {{"turn", "3", "63"}, {SwitchMessage(0, 0x7D, 0x7F)}},
      {{"turn", "knob4", "-64"}, {SwitchMessage(0, 0x7E, 0x00)}},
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
      // A turn of no steps does nothing on the sampler; one beyond the data
      // byte's range is refused here, with the range, before anything is sent.
      {{"turn", "1", "0"}, 2, "palomet-cli: STEPS must be 1 to 63 (forward) or -1 to -64"},
      {{"turn", "1", "64"}, 2, "palomet-cli: STEPS must be 1 to 63 (forward) or -1 to -64"},
      {{"turn", "1", "-65"}, 2, "palomet-cli: STEPS must be 1 to 63 (forward) or -1 to -64"},
      {{"frobnicate"}, 2, "palomet-cli: unknown command 'frobnicate'"},
      {{"--frobnicate", "press", "play"}, 2, "palomet-cli: unknown option --frobnicate"},
      // The engine's own refusals: its exact text, no line break, status 1.
      {{"text", "ABCDEFGHIJKLMNOPQ"}, 1, "Error: text longer than 16 characters !!!"},
  };
  for (const Case& c : cases) {
    std::string trace;
    for (const std::string& arg : c.Args) {
      trace += arg + " ";
    }
    SCOPED_TRACE(trace);
    CommandResult r = Cli(To(c.Args));
    EXPECT_EQ(r.ExitCode, c.ExitCode);
    EXPECT_EQ(r.Err.substr(0, c.ErrStart.size()), c.ErrStart) << r.Err;
    if (c.ExitCode == 1) {
      EXPECT_EQ(r.Err, c.ErrStart);
    }
  }
  std::this_thread::sleep_for(100ms);
  EXPECT_TRUE(Capture.Snapshot().empty());

  // Each error above ended a program that had its MIDI clients open.
  ExpectNoFailedNotification();
}

// Without --port the console sends where the desktop program was told to:
// the port its settings file remembers (this copy is portable, so the file
// lies beside it), by name, and never another one in its place.
TEST_F(CliOnPort, WithoutAPortTheRememberedOneIsUsed) {
  const std::string cli = PALOMET_CLI;
  const std::string settings = cli.substr(0, cli.rfind('/')) + "/palomet.ini";
  MidiCapture other("other");
  struct Case {
    std::string Name;
    int ExitCode;
    std::string Err;
    std::size_t AtCapture;
  };
  const std::string absent = "palomet-test-unplugged:in";
  const Case cases[] = {
      {Capture.PortName(), 0, "", 1},
      {absent, 1, "Error: the MIDI output port '" + absent + "' is not connected !!!", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Capture.Clear();
    std::ofstream(settings) << "MIDIThru=-1\nMIDIPort=0\nMIDIPortName=" << c.Name << "\n";
    CommandResult r = Cli({"--pause", "0", "press", "play"});
    EXPECT_EQ(r.ExitCode, c.ExitCode);
    EXPECT_EQ(r.Err, c.Err);
    EXPECT_EQ(Capture.WaitFor(c.AtCapture + 1, 300ms).size(), c.AtCapture);
    EXPECT_TRUE(other.Snapshot().empty()) << "sent to a port nobody chose";
  }
  std::remove(settings.c_str());
}

// --midi chooses the system for one run, over the one the desktop program
// keeps. The other system never answers here (no ALSA sequencer on this
// machine, no JACK server in the VM): asked for by name, it is an error
// that names it.
TEST_F(CliOnPort, MidiChoosesTheSystemForOneRunOverTheRememberedOne) {
  const std::string cli = PALOMET_CLI;
  const std::string settings = cli.substr(0, cli.rfind('/')) + "/palomet.ini";
  const bool alsa = SystemUnderTest() == RtMidi::LINUX_ALSA;
  const std::string here = alsa ? "alsa" : "jack";
  const std::string other = alsa ? "jack" : "alsa";
  const std::string refused = alsa ? "JACK does not answer (" : "ALSA does not answer (";
  struct Case {
    std::string Remembered; // the settings file's MIDISystem line, if any
    std::vector<std::string> Args;
    int ExitCode;
    std::string ErrStart;
  };
  const Case cases[] = {
      {"", {"--midi", here}, 0, ""},
      {"", {"--midi", "AUTO"}, 0, ""},
      {"", {"--midi", other}, 1, refused},
      {"",
       {"--midi", "coremidi"},
       2,
       "palomet-cli: the MIDI system must be auto, alsa or jack: 'coremidi'"},
      {"MIDISystem=" + other + "\n", {}, 1, refused},
      {"MIDISystem=" + other + "\n", {"--midi", "auto"}, 0, ""},
      {"MIDISystem=" + here + "\n", {}, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Remembered + (c.Args.empty() ? "" : c.Args[0] + " " + c.Args[1]));
    Capture.Clear();
    std::ofstream(settings) << c.Remembered;
    std::vector<std::string> args = c.Args;
    for (const char* word : {"--pause", "0", "--port"}) {
      args.push_back(word);
    }
    args.push_back(Capture.PortName());
    args.push_back("press");
    args.push_back("play");
    CommandResult r = Cli(args);
    EXPECT_EQ(r.ExitCode, c.ExitCode);
    EXPECT_EQ(r.Err.substr(0, c.ErrStart.size()), c.ErrStart) << r.Err;
    if (c.ExitCode == 0) {
      EXPECT_EQ(r.Err, "");
      EXPECT_EQ(Capture.WaitForBytes(1), std::vector<Bytes>{SwitchMessage(0, 0x09, 0x40)});
    } else {
      EXPECT_TRUE(Capture.WaitFor(1, 300ms).empty());
    }
  }
  std::remove(settings.c_str());
}

TEST_F(CliOnPort, PortsAreChosenByIndexOrByAnUnambiguousName) {
  MidiCapture other("other");
  MidiCapture another("another");
  // Every capture's name holds "palomet-test-": ambiguous.
  CommandResult r = Cli({"--port", "palomet-test-", "press", "play"});
  EXPECT_EQ(r.ExitCode, 2);
  EXPECT_NE(r.Err.find("more than one output port matches 'palomet-test-'"), std::string::npos);
  EXPECT_NE(r.Err.find("> Output Port #"), std::string::npos) << "the ports are listed";
  EXPECT_NE(r.Err.find(other.PortName()), std::string::npos);

  r = Cli({"--port", "no-such-port", "press", "play"});
  EXPECT_EQ(r.ExitCode, 2);
  EXPECT_NE(r.Err.find("no output port matches 'no-such-port'"), std::string::npos);
  EXPECT_NE(Stable(r.Err).find(": " + Capture.PortName() + "\n"), std::string::npos) << r.Err;

  r = Cli({"--port", "999", "press", "play"});
  EXPECT_EQ(r.ExitCode, 2);

  // The listing gives the index to use.
  const CommandResult ports = Cli({"ports"});
  ASSERT_EQ(ports.ExitCode, 0);
  const std::string otherNumber = PortNumber(ports.Out, other.PortName());
  const std::string anotherNumber = PortNumber(ports.Out, another.PortName());
  r = Cli({"--port", otherNumber, "--pause", "0", "press", "rec"});
  EXPECT_EQ(r.ExitCode, 0) << r.Err;
  ASSERT_EQ(other.WaitFor(1).size(), 1u);
  EXPECT_TRUE(Capture.Snapshot().empty());

  // A part of two names, in another letter case: only those two are listed,
  // each with the number that chooses it.
  r = Cli({"--port", "OTHER-", "press", "play"});
  EXPECT_EQ(r.ExitCode, 2);
  const bool otherFirst = std::stoi(otherNumber) < std::stoi(anotherNumber);
  // Each by its full name, as the listing gives it (ALSA adds the client's
  // and port's numbers, which tell ports of one name apart).
  const auto listed = [&](const std::string& number) {
    const std::string start = "> Output Port #" + number + ": ";
    const std::size_t at = ports.Out.find(start);
    return at == std::string::npos ? start
                                   : ports.Out.substr(at, ports.Out.find('\n', at) + 1 - at);
  };
  const std::string otherLine = listed(otherNumber);
  const std::string anotherLine = listed(anotherNumber);
  EXPECT_EQ(r.Err, "palomet-cli: more than one output port matches 'OTHER-'; give more of its "
                   "name, or its number:\n" +
                       (otherFirst ? otherLine + anotherLine : anotherLine + otherLine));

  // The whole name, the name in another letter case, and a part that only
  // one name has.
  std::string upper = other.PortName();
  std::transform(upper.begin(), upper.end(), upper.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  struct Case {
    std::string Typed;
    MidiCapture& Chosen;
  };
  const Case cases[] = {
      {other.PortName(), other},
      {upper, other},
      {"Test-Other", other},
      {"ANOTHER", another},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Typed);
    for (MidiCapture* capture : {&Capture, &other, &another}) {
      capture->Clear();
    }
    r = Cli({"--port", c.Typed, "--pause", "0", "press", "disk"});
    EXPECT_EQ(r.ExitCode, 0) << r.Err;
    ASSERT_EQ(c.Chosen.WaitForBytes(1).size(), 1u);
    EXPECT_EQ(Hex(c.Chosen.Snapshot()[0].Message), Hex(SwitchMessage(0, 0x0C, 0x40)));
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(Capture.Snapshot().size() + other.Snapshot().size() + another.Snapshot().size(), 1u);
  }
}

// Names equal but for letter case: a name in its very case chooses its port;
// in any other case both match, which is an error that lists them by their
// full names and sends nothing.
TEST_F(CliOnPort, NamesEqualButForLetterCaseAreAmbiguousUnlessTypedExactly) {
  PALOMET_SKIP_UNDER_ALSA("ports named by the test itself are JACK clients");
  std::vector<Bytes> upper, lower;
  std::mutex lock;
  const auto keep = [&lock](std::vector<Bytes>& into) {
    return [&lock, &into](Bytes message, palomet_test::jack::Clock::time_point) {
      std::lock_guard<std::mutex> hold(lock);
      into.push_back(std::move(message));
    };
  };
  palomet_test::jack::Capture synthUpper("Synth", keep(upper));
  palomet_test::jack::Capture synthLower("synth", keep(lower));
  ASSERT_TRUE(synthUpper.Open() && synthLower.Open());

  CommandResult r = Cli({"--port", "SYNTH:IN", "--pause", "0", "press", "play"});
  EXPECT_EQ(r.ExitCode, 2);
  EXPECT_NE(r.Err.find("more than one output port matches 'SYNTH:IN'"), std::string::npos) << r.Err;
  EXPECT_NE(r.Err.find(": Synth:in\n"), std::string::npos) << r.Err;
  EXPECT_NE(r.Err.find(": synth:in\n"), std::string::npos) << r.Err;

  r = Cli({"--port", "synth:in", "--pause", "0", "press", "play"});
  EXPECT_EQ(r.ExitCode, 0) << r.Err;
  std::this_thread::sleep_for(300ms);
  std::lock_guard<std::mutex> hold(lock);
  EXPECT_EQ(lower.size(), 1u);
  EXPECT_TRUE(upper.empty()) << "the other letter case got the message";
}

// Without any MIDI system the program still starts, lists no ports, and the
// first message fails cleanly; the libraries' start-up noise stays hidden,
// and the engine's word on what to start is a line of its own.
TEST(CliWithoutMidiSystem, StartsWithNoPortsAndFailsOnTheFirstMessage) {
  PALOMET_SKIP_UNDER_ALSA("a machine without any MIDI system (the VM has its sequencer)");
  const std::string hint = MidiSystemHintWithoutMidi();
  ASSERT_NE(hint, "");
  CommandResult r = CliWithoutMidi({"ports"});
  EXPECT_EQ(r.ExitCode, 0);
  EXPECT_EQ(r.Out, "\nThere are 0 MIDI output ports available.\n"
                   "\nThere are 0 MIDI input ports available.\n");
  EXPECT_EQ(r.Err, hint + "\n");

  r = CliWithoutMidi({"press", "play"});
  EXPECT_EQ(r.ExitCode, 1);
  EXPECT_EQ(r.Err, hint + "\nWrong MIDI Output port");

  // A port asked for by number or by name is not there either.
  for (const char* port : {"0", "sampler"}) {
    r = CliWithoutMidi({"--port", port, "press", "play"});
    EXPECT_EQ(r.ExitCode, 2) << port;
    EXPECT_EQ(r.Err.substr(r.Err.size() - std::min(r.Err.size(), hint.size() + 1)), hint + "\n")
        << r.Err;
  }

  // A message refused before anything is sent owes nothing to the missing
  // system.
  r = CliWithoutMidi({"text", "ABCDEFGHIJKLMNOPQ"});
  EXPECT_EQ(r.ExitCode, 1);
  EXPECT_EQ(r.Err, "Error: text longer than 16 characters !!!");
}

TEST(CliHelp, HelpNamesEveryCommand) {
  CommandResult r = Cli({"--help"});
  EXPECT_EQ(r.ExitCode, 0);
  for (const char* word :
       {"ports", "press", "turn", "note", "text", "monitor", "panic", "--dry-run", "--port"}) {
    EXPECT_NE(r.Out.find(word), std::string::npos) << word;
  }
}

// Help and version need no MIDI system and leave as every command does.
TEST(CliHelp, HelpAndVersionSucceedWithoutMidi) {
  for (const char* option : {"--help", "-h"}) {
    // Parsing ends at the option: what follows it is not looked at.
    CommandResult r = CliWithoutMidi({"--dry-run", option, "frobnicate"});
    EXPECT_EQ(r.ExitCode, 0) << option;
    EXPECT_EQ(r.Err, "") << option;
    EXPECT_EQ(r.Out.rfind("Usage: palomet-cli [OPTIONS] COMMAND [ARGUMENTS]\n", 0), 0u) << r.Out;
  }
  CommandResult r = CliWithoutMidi({"--version"});
  EXPECT_EQ(r.ExitCode, 0);
  EXPECT_EQ(r.Err, "");
  EXPECT_EQ(r.Out, std::string("palomet-cli ") + PALOMET_VERSION + "\n");
}

// The names press takes are the panel's own; the help lists every one, and
// press takes every one.
TEST(CliHelp, HelpListsEveryControlName) {
  std::string names;
  std::vector<std::string> press{"--dry-run", "press"};
  for (const PanelControl& control : PANEL_CONTROLS) {
    if (control.Action == ACTION_PRESS) {
      std::string name;
      for (const char* c = control.Name; *c != '\0'; ++c) {
        name += static_cast<char>(std::tolower(static_cast<unsigned char>(*c)));
      }
      names += name + ' ';
      press.push_back(name);
    }
  }
  CommandResult r = CliWithoutMidi(press);
  EXPECT_EQ(r.ExitCode, 0) << r.Err;
  EXPECT_EQ(static_cast<std::size_t>(std::count(r.Out.begin(), r.Out.end(), '\n')),
            press.size() - 2)
      << r.Out;

  r = Cli({"--help"});
  ASSERT_EQ(r.ExitCode, 0);
  // The list is wrapped; read it with every run of blanks as one space.
  std::string words;
  for (char c : r.Out) {
    if (!std::isspace(static_cast<unsigned char>(c))) {
      words += c;
    } else if (!words.empty() && words.back() != ' ') {
      words += ' ';
    }
  }
  EXPECT_NE(words.find(names), std::string::npos) << names << "\n" << r.Out;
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

// SIGINT, SIGTERM and SIGHUP stop the program after the message in flight, whether
// it waits for the pause before a message or in a macro's pause step; it
// says nothing about it, answers as the shell does for a program the signal
// ended, and closes its MIDI clients on the way out.
TEST_F(CliOnPort, AStopSignalEndsTheProgramAfterTheMessageInFlight) {
  MacroFile macro("EDIT\nPLAY\nPAUSE 5000\nDISK\nPAUSE 5000\nUTILITY\n");
  const std::vector<std::string> text{"--pause", "300", "text", "ABCDEFGH"};
  const std::vector<std::string> run{"--pause", "0", "run", macro.Path};
  struct Case {
    const char* What;
    std::vector<std::string> Args;
    std::size_t SignalAfter; // messages
    int Signal;
    int ExitCode;
  };
  const Case cases[] = {
      {"text, SIGINT", text, 3, SIGINT, 130},         {"text, SIGTERM", text, 3, SIGTERM, 143},
      {"text, SIGHUP", text, 3, SIGHUP, 129},         {"macro pause, SIGINT", run, 2, SIGINT, 130},
      {"macro pause, SIGTERM", run, 2, SIGTERM, 143},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    Capture.Clear();
    std::vector<std::string> argv{PALOMET_CLI, "--port", Capture.PortName()};
    argv.insert(argv.end(), c.Args.begin(), c.Args.end());
    std::size_t arrivedAtSignal = 0;
    Clock::time_point signalled;
    CommandResult r = RunCommand(argv, "", 60s, [&](pid_t pid) {
      arrivedAtSignal = Capture.WaitFor(c.SignalAfter).size();
      signalled = Clock::now();
      kill(pid, c.Signal);
    });
    const auto stopping =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - signalled);
    EXPECT_EQ(r.ExitCode, c.ExitCode) << "ended by signal " << r.Signal;
    EXPECT_EQ(r.Err, "");
    ASSERT_EQ(arrivedAtSignal, c.SignalAfter);
    // Far less than a macro's pause step or the rest of the text.
    EXPECT_LT(stopping, 3s) << stopping.count() << " ms";

    const std::size_t atExit = Capture.Snapshot().size();
    std::this_thread::sleep_for(700ms);
    const std::vector<Received> got = Capture.Snapshot();
    EXPECT_EQ(got.size(), atExit) << "messages arrived after the program ended";
    EXPECT_LE(got.size(), arrivedAtSignal + 1) << "more than the message in flight";
    for (const Received& m : got) {
      ASSERT_EQ(m.Message.size(), 13u) << Hex(m.Message);
      EXPECT_EQ(Hex(m.Message), Hex(SwitchMessage(0, m.Message[5], m.Message[11])));
    }
  }
  ExpectNoFailedNotification();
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

TEST_F(CliOnPort, PanicSilencesEveryChannelAtOnce) {
  // The pause would take a minute over 32 messages; Panic waits for none.
  const auto start = Clock::now();
  CommandResult r = Cli({"--port", Capture.PortName(), "--pause", "2000", "panic"});
  EXPECT_LT(Clock::now() - start, 10s);
  EXPECT_EQ(r.ExitCode, 0) << r.Err;
  EXPECT_EQ(r.Err, "");
  const std::vector<Bytes> expected = PanicMessages();
  std::vector<Bytes> got = Capture.WaitForBytes(expected.size() + 1, 1s);
  ASSERT_EQ(got.size(), expected.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(Hex(got[i]), Hex(expected[i])) << "message " << i;
  }

  Capture.Clear();
  r = Cli({"--port", Capture.PortName(), "--dry-run", "panic"});
  EXPECT_EQ(r.ExitCode, 0) << r.Err;
  std::string printed;
  for (const Bytes& message : expected) {
    printed += "panic: " + Hex(message) + "\n";
  }
  EXPECT_EQ(r.Out, printed);
  std::this_thread::sleep_for(100ms);
  EXPECT_TRUE(Capture.Snapshot().empty());
}

// One line of the monitor: time, direction, bytes and meaning in columns
// that at least two blanks part (an error's line has no bytes).
struct MonitorOutputLine {
  long Time = -1;
  std::string Direction;
  std::string Hex;
  std::string Meaning;
};

std::vector<MonitorOutputLine> MonitorLines(const std::string& out) {
  std::vector<MonitorOutputLine> lines;
  std::istringstream in(out);
  // The bytes of a long message end in an ellipsis (UTF-8).
  const std::regex columns(
      "^ *([0-9]+)  ([a-z]+) +(([0-9A-F]{2}( [0-9A-F]{2})*( \xE2\x80\xA6)?)  +)?(.*)$");
  for (std::string text; std::getline(in, text);) {
    std::smatch m;
    if (!std::regex_match(text, m, columns)) {
      ADD_FAILURE() << "not a monitor line: '" << text << "'";
      continue;
    }
    lines.push_back({std::stol(m[1]), m[2], m[4], m[7]});
  }
  return lines;
}

class CliMonitor : public ::testing::Test {
protected:
  // Runs the monitor on the source's port with `args`, plays `messages` into
  // it once it listens, and stops it with `signal`.
  CommandResult Monitor(const std::vector<std::string>& args, const std::vector<Bytes>& messages,
                        int signal = SIGINT) {
    std::vector<std::string> argv{PALOMET_CLI};
    argv.insert(argv.end(), args.begin(), args.end());
    bool listened = false;
    CommandResult r = RunCommand(argv, "", 30s, [&](pid_t pid) {
      listened = Source.WaitForConnection();
      for (const Bytes& message : messages) {
        Source.Send(message);
        std::this_thread::sleep_for(20ms);
      }
      // Two of the monitor's rounds, so that everything has been printed
      // once before the signal comes.
      std::this_thread::sleep_for(300ms);
      kill(pid, signal);
    });
    EXPECT_TRUE(listened) << "the monitor never connected to " << Source.PortName();
    return r;
  }

  MidiSource Source{"cli-monitor"};
};

TEST_F(CliMonitor, PrintsWhatArrivesInWordsUntilStopped) {
  Bytes dump(20, 0x11);
  dump.front() = 0xF0;
  dump.back() = 0xF7;
  const std::vector<Bytes> played = {
      {0x90, 60, 100}, SwitchMessage(0, 0x7D, 0x45), {0xF8}, {0xFE}, dump, {0x80, 60, 0}};
  const struct {
    std::string Hex;
    std::string Meaning;
  } shown[] = {
      {"90 3C 64", "Note On ch 1 C3 vel 100"},
      {"F0 43 10 58 03 7D 00 00 00 00 00 45 F7", "Knob3 +5 (device 1)"},
      {"F0 11 11 11 11 11 11 11 11 11 11 11 11 11 11 11 \xE2\x80\xA6", "SysEx 20 bytes"},
      {"80 3C 00", "Note Off ch 1 C3 vel 0"},
  };

  // By the port's number in the listing, as `ports` shows it.
  CommandResult listing = Cli({"ports"});
  const std::string number = PortNumber(listing.Out, Source.PortName());
  ASSERT_NE(Stable(listing.Out).find("> Input Port #" + number + ": " + Source.PortName() + "\n"),
            std::string::npos)
      << listing.Out;

  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"monitor", "--port", Source.PortName()},
        std::vector<std::string>{"--port", number, "monitor"}}) {
    SCOPED_TRACE(args[1]);
    CommandResult r = Monitor(args, played);
    EXPECT_EQ(r.ExitCode, 130) << "ended by signal " << r.Signal << "; " << r.Err;
    EXPECT_EQ(r.Err, "");
    const std::vector<MonitorOutputLine> lines = MonitorLines(r.Out);
    ASSERT_EQ(lines.size(), std::size(shown)) << r.Out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      EXPECT_EQ(lines[i].Direction, "in") << i;
      EXPECT_EQ(lines[i].Hex, shown[i].Hex) << i;
      EXPECT_EQ(lines[i].Meaning, shown[i].Meaning) << i;
      if (i > 0) {
        EXPECT_GE(lines[i].Time, lines[i - 1].Time) << i;
      }
    }
  }
  ExpectNoFailedNotification();
}

TEST_F(CliMonitor, AllShowsClockAndActiveSensingAndSigtermEndsIt) {
  CommandResult r =
      Monitor({"monitor", "--all", "--port", Source.PortName()}, {{0xF8}, {0xFE}, {0xFA}}, SIGTERM);
  EXPECT_EQ(r.ExitCode, 143) << "ended by signal " << r.Signal << "; " << r.Err;
  const std::vector<MonitorOutputLine> lines = MonitorLines(r.Out);
  ASSERT_EQ(lines.size(), 3u) << r.Out;
  EXPECT_EQ(lines[0].Meaning, "Clock");
  EXPECT_EQ(lines[1].Meaning, "Active Sensing");
  EXPECT_EQ(lines[2].Meaning, "Start");
}

// A reader that goes away (`monitor | head -n 2`) ends the monitor by its
// next write's error, in order: its JACK client is closed, not left behind.
TEST_F(CliMonitor, AClosedOutputEndsItCleanly) {
  // POSIX sh: the VM has no bash. The status goes to a file of its own, as
  // the pipe's reader is gone.
  const std::string script =
      "{ \"$0\" monitor --port \"$1\" 2>\"$2\"; echo \"status=$?\" >\"$3\"; } "
      "| head -n 2 >/dev/null";
  const std::string errors = ::testing::TempDir() + "palomet-cli-pipe-err.txt";
  const std::string status = ::testing::TempDir() + "palomet-cli-pipe-status.txt";
  std::remove(status.c_str());
  CommandResult r =
      RunCommand({"/bin/sh", "-c", script, PALOMET_CLI, Source.PortName(), errors, status}, "", 30s,
                 [&](pid_t) {
                   ASSERT_TRUE(Source.WaitForConnection());
                   for (int i = 0; i < 20; ++i) {
                     Source.Send({0x90, static_cast<unsigned char>(40 + i), 100});
                     std::this_thread::sleep_for(50ms);
                   }
                 });
  EXPECT_EQ(r.ExitCode, 0) << r.Err;
  const auto read = [](const std::string& path) {
    std::ifstream file(path);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  };
  EXPECT_EQ(read(status), "status=1\n") << "killed by SIGPIPE gives 141";
  EXPECT_EQ(read(errors), "palomet-cli: could not write to standard output\n");
  ExpectNoFailedNotification();
}

TEST_F(CliMonitor, WrongUsageAndUnknownPorts) {
  const struct {
    std::vector<std::string> Args;
    int ExitCode;
    std::string ErrStart;
  } cases[] = {
      {{"monitor", "--loud"}, 2, "palomet-cli: monitor takes only --port and --all: '--loud'"},
      {{"monitor", "--port"}, 2, "palomet-cli: option --port needs a value"},
      {{"monitor", "--port", "no such port anywhere"},
       2,
       "palomet-cli: no input port matches 'no such port anywhere'.\n\nThere are "},
      {{"monitor", "--port", "999"}, 2, "palomet-cli: there is no input port 999.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Args.back());
    CommandResult r = Cli(c.Args);
    EXPECT_EQ(r.ExitCode, c.ExitCode);
    EXPECT_EQ(r.Err.rfind(c.ErrStart, 0), 0u) << r.Err;
    EXPECT_EQ(r.Out, "");
  }
  // The listing that follows is the input ports'.
  CommandResult r = Cli({"monitor", "--port", "999"});
  EXPECT_NE(r.Err.find("MIDI input ports available"), std::string::npos) << r.Err;
}

} // namespace
