// The bash completion of palomet-cli, run by bash as a user's Tab runs it:
// commands, options, control names and option values come from the program
// it completes (its --help and its port listing), so these cases fail when
// the completion no longer understands what the program prints.
#include "jack_fixture.h"
#include "run_command.h"
#include "temp_folder.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

using namespace palomet_test;
namespace fs = std::filesystem;

namespace {

using Words = std::vector<std::string>;

// What the completion offers for the command line `words` (palomet-cli
// first, the word being completed last), sorted.
Words Complete(const Words& words) {
  std::vector<std::string> argv{
      "/bin/bash", "-c",
      // As bash-completion's loader does: its helpers, then our file; then
      // the variables bash sets for a completion function.
      "source /usr/share/bash-completion/bash_completion && source \"$1\" || exit 9\n"
      "shift\n"
      "COMP_WORDS=(\"$@\"); COMP_CWORD=$(($# - 1))\n"
      "COMP_LINE=\"$*\"; COMP_POINT=${#COMP_LINE}\n"
      "_palomet_cli \"$1\" \"${COMP_WORDS[COMP_CWORD]}\" \"${COMP_WORDS[COMP_CWORD-1]}\"\n"
      "printf '%s\\n' \"${COMPREPLY[@]}\"",
      "bash", PALOMET_COMPLETION, PALOMET_CLI};
  argv.insert(argv.end(), words.begin(), words.end());
  const CommandResult result = RunCommand(argv);
  EXPECT_EQ(result.ExitCode, 0) << result.Err;
  Words offered;
  std::istringstream lines(result.Out);
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty()) {
      offered.push_back(line);
    }
  }
  std::sort(offered.begin(), offered.end());
  return offered;
}

bool Offers(const Words& offered, const std::string& word) {
  return std::find(offered.begin(), offered.end(), word) != offered.end();
}

TEST(Completion, CommandsOptionsControlsAndValuesFromTheProgramsHelp) {
  const struct {
    Words Line;
    Words Expected;
  } cases[] = {
      {{""},
       {"header", "identify", "monitor", "note", "panic", "ports", "press", "run", "sds", "text",
        "turn"}},
      {{"sds", ""}, {"receive", "send"}},
      {{"p"}, {"panic", "ports", "press"}},
      // A command's own options, named in its signature.
      {{"monitor", "--"}, {"--all", "--port"}},
      {{"monitor", "--port", "0", "--a"}, {"--all"}},
      {{"monitor", ""}, {}},
      {{"panic", ""}, {}},
      {{"t"}, {"text", "turn"}},
      // Options and their values are passed over on the way to the command.
      {{"--dry-run", "--port", "0", "pr"}, {"press"}},
      {{"--model", "A"}, {"A3000", "A4000", "A5000"}},
      {{"--midi", ""}, {"alsa", "auto", "jack"}},
      {{"--midi", "a"}, {"alsa", "auto"}},
      {{"--midi", "jack", "po"}, {"ports"}},
      {{"press", "play", "fn"}, {"fn1", "fn2", "fn3", "fn4", "fn5", "fn6"}},
      {{"press", "cmd+"}, {"cmd+assignable", "cmd+audition"}},
      {{"press", "KN"}, {"knob1", "knob2", "knob3", "knob4", "knob5"}},
      {{"note", ""}, {"off", "on"}},
      // Numbers are the user's to type.
      {{"note", "on", ""}, {}},
      {{"--pause", ""}, {}},
      {{"turn", ""}, {}},
  };
  for (const auto& c : cases) {
    std::string line;
    for (const std::string& word : c.Line) {
      line += " '" + word + "'";
    }
    SCOPED_TRACE("palomet-cli" + line);
    EXPECT_EQ(Complete(c.Line), c.Expected);
  }

  const Words options = Complete({"--"});
  for (const char* option :
       {"--port", "--midi", "--device", "--pause", "--model", "--dry-run", "--help"}) {
    EXPECT_TRUE(Offers(options, option)) << option;
  }
  EXPECT_FALSE(Offers(options, "press"));
}

TEST(Completion, MacroFilesForRunAndHeader) {
  const palomet_test::TempFolder temp("palomet-completion");
  const fs::path folder = temp.Path();
  fs::create_directories(folder / "more");
  for (const char* name : {"a.pmx", "b.orv", "notes.txt"}) {
    std::ofstream(folder / name) << "";
  }
  const std::string typed = folder.string() + "/";
  const Words expected{typed + "a.pmx", typed + "b.orv", typed + "more"};
  EXPECT_EQ(Complete({"run", typed}), expected);
  EXPECT_EQ(Complete({"--dry-run", "header", typed}), expected);
}

TEST(Completion, PortNamesFromThePortListing) {
  MidiCapture capture("completion");
  const std::string port = capture.PortName(); // "client:in"
  const std::string client = port.substr(0, port.find(':'));
  EXPECT_EQ(Complete({"--port", client}), Words{port});
  // bash splits words at a colon: past it only the rest is completed.
  EXPECT_EQ(Complete({"--port", client + ":"}), Words{"in"});
  // Port numbers too.
  EXPECT_TRUE(Offers(Complete({"--port", ""}), "0"));

  // The monitor reads an input port: the source's output is one, the
  // capture's input is not.
  MidiSource source("completion-source");
  const std::string sourcePort = source.PortName();
  const std::string sourceClient = sourcePort.substr(0, sourcePort.find(':'));
  EXPECT_EQ(Complete({"monitor", "--port", sourceClient}), Words{sourcePort});
  EXPECT_EQ(Complete({"monitor", "--port", client}), Words{});
  EXPECT_EQ(Complete({"--port", sourceClient}), Words{});
  // The port from the sampler is an input port too.
  EXPECT_EQ(Complete({"--from", sourceClient}), Words{sourcePort});
  EXPECT_EQ(Complete({"--from", client}), Words{});
}

} // namespace
