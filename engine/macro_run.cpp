// Running macro steps: the engine's own version talks to the user on the
// console; front ends with windows override ProcessMacroCommand.
#include "palomet.h"

#include <chrono>
#include <iostream>

namespace {

void ShowMacroText(const std::string& text) {
  std::cout << "\n";
  std::cout << "Palomet MACRO Mode: '" << text << "'\n";
}

// The next character on standard input that is not white space, or EOF
// when the input has ended or failed.
int ReadAnswer() {
  std::cin >> std::ws;
  return std::cin.get();
}

} // namespace

int Palomet::ProcessMacroCommand(MacroCommand& command) {
  switch (command.Type) {
  case MACRO_SWITCH:
    SendSwitchRemoteMessage(command.SwitchId, command.Value);
    return 1;
  case MACRO_PAUSE:
    WaitUnlessInterrupted(std::chrono::milliseconds(command.Value));
    return 1;
  case MACRO_BOX_OK:
    ShowMacroText(command.Text);
    std::cout << "Enter any key to continue...\n";
    std::cout.flush();
    ReadAnswer();
    return 1;
  case MACRO_BOX_OKCANCEL:
    ShowMacroText(command.Text);
    for (;;) {
      std::cout << "Continue? (y/n)\n";
      std::cout.flush();
      int answer = ReadAnswer();
      if (answer == 'y') {
        return 1;
      }
      // Without input nobody can say yes: asking again would never end.
      if (answer == 'n' || answer == std::char_traits<char>::eof()) {
        return 0;
      }
    }
  case MACRO_NOTE:
    SendNoteMessage(command.Note);
    return 1;
  case MACRO_SENDTEXT:
    SendTextFunction(command.Text);
    return 1;
  }
  // Kinds this engine does not know are passed over.
  return 1;
}

int Palomet::ProcessMacro(std::vector<MacroCommand>& steps) {
  for (MacroCommand& step : steps) {
    // Steps without a message (a question, a pause of 0) stop here too.
    if (Interrupted) {
      Fail(EngineReport::Interruption());
    }
    if (ProcessMacroCommand(step) != 1) {
      return 0;
    }
  }
  return 1;
}
