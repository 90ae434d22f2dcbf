// The engine's console prompts for message and question steps.
#include "macro_steps.h"

#include <iostream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

namespace macro_test {
namespace {

/// Puts `input` on standard input and collects standard output while it
/// lives.
class Console {
public:
  explicit Console(const std::string& input)
      : In(input), SavedIn(std::cin.rdbuf(In.rdbuf())), SavedOut(std::cout.rdbuf(Out.rdbuf())) {
    std::cin.clear();
  }
  ~Console() {
    std::cin.rdbuf(SavedIn);
    std::cout.rdbuf(SavedOut);
    std::cin.clear();
  }
  std::string Written() const { return Out.str(); }
  /// What the step left unread.
  std::string Unread() { return std::string(std::istreambuf_iterator<char>(In), {}); }

private:
  std::istringstream In;
  std::ostringstream Out;
  std::streambuf* SavedIn;
  std::streambuf* SavedOut;
};

const std::string SHOW_CHECK = "\nPalomet MACRO Mode: 'Check the display'\n";
const std::string SHOW_GO_ON = "\nPalomet MACRO Mode: 'Go on?'\n";
const std::string ASK = "Continue? (y/n)\n";

TEST(MacroConsole, StepsPromptAndReadOneCharacter) {
  const struct {
    MacroCommand Step;
    std::string Input;
    int Answer;
    std::string Written;
    std::string Unread;
  } cases[] = {
      {BoxOk("Check the display"), "  \n x yz\n", 1, SHOW_CHECK + "Enter any key to continue...\n",
       " yz\n"},
      {BoxOk("Check the display"), "", 1, SHOW_CHECK + "Enter any key to continue...\n", ""},
      {BoxOkCancel("Go on?"), "y\n", 1, SHOW_GO_ON + ASK, "\n"},
      {BoxOkCancel("Go on?"), "n\n", 0, SHOW_GO_ON + ASK, "\n"},
      // Only lower-case y and n answer; anything else asks again.
      {BoxOkCancel("Go on?"), "Y\nn\n", 0, SHOW_GO_ON + ASK + ASK, "\n"},
      {BoxOkCancel("Go on?"), "N x\t y", 1, SHOW_GO_ON + ASK + ASK + ASK, ""},
      // Nobody left to answer: the run ends instead of asking for ever.
      {BoxOkCancel("Go on?"), "", 0, SHOW_GO_ON + ASK, ""},
      {BoxOkCancel("Go on?"), "Yes", 0, SHOW_GO_ON + ASK + ASK + ASK + ASK, ""},
  };
  Palomet engine;
  for (auto c : cases) {
    Console console(c.Input);
    int answer = engine.ProcessMacroCommand(c.Step);
    std::string unread = console.Unread();
    std::string written = console.Written();
    SCOPED_TRACE("input: " + testing::PrintToString(c.Input));
    EXPECT_EQ(answer, c.Answer);
    EXPECT_EQ(written, c.Written);
    EXPECT_EQ(unread, c.Unread);
  }
}

// Runs message and question steps on the console as the engine does, and
// only records the steps that would need MIDI.
class ConsoleRecorder : public RecordingPalomet {
public:
  int ProcessMacroCommand(MacroCommand& step) override {
    if (step.Type == MACRO_BOX_OK || step.Type == MACRO_BOX_OKCANCEL) {
      return Palomet::ProcessMacroCommand(step);
    }
    return RecordingPalomet::ProcessMacroCommand(step);
  }
};

TEST(MacroConsole, NoEndsTheRunOfAMacro) {
  ConsoleRecorder engine;
  Console console("y\nok\nn\nmore\n");
  std::vector<MacroCommand> ran =
      engine.Run("LOOP 3\nPLAY\nBOX OKCANCEL Again?\nEDIT\nBOX OK Done\n");
  std::string written = console.Written();
  const std::string again = "\nPalomet MACRO Mode: 'Again?'\n" + ASK;
  EXPECT_EQ(ran, (std::vector<MacroCommand>{Switch(SWITCH_PLAY, 64), Switch(SWITCH_EDIT, 64),
                                            Switch(SWITCH_PLAY, 64)}));
  // The message step took the o; the second question got k, asked again and
  // got n.
  EXPECT_EQ(written,
            again + "\nPalomet MACRO Mode: 'Done'\nEnter any key to continue...\n" + again + ASK);
  EXPECT_EQ(console.Unread(), "\nmore\n");
}

} // namespace
} // namespace macro_test
