// palomet-cli: the sampler's panel from a terminal or a script.
//
// Every command ends in the same engine operation as the desktop program's
// panel, so a message sent from here is byte for byte the one a click sends.
#include "palomet.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

namespace {

// Exit statuses; 1 is the engine's own for every error it reports.
constexpr int EXIT_USAGE = 2;
constexpr int EXIT_STOPPED_BY_QUESTION = 3;

// MIDI's wire rate: 31250 baud, 10 bits a byte.
constexpr auto WIRE_TIME_PER_BYTE = std::chrono::microseconds(320);
// Longer pauses would only make a typo freeze the terminal.
constexpr unsigned long MAX_PAUSE_MS = 60000;

const char* const USAGE =
    "Usage: palomet-cli [OPTIONS] COMMAND [ARGUMENTS]\n"
    "\n"
    "Commands:\n"
    "  ports                    list the MIDI output and input ports\n"
    "  press CONTROL...         press panel controls, in order:\n"
    "                           play edit rec disk utility command assignable\n"
    "                           audition cmd+assignable cmd+audition fn1..fn6\n"
    "                           knob1..knob5 (push)\n"
    "  turn KNOB STEPS          turn knob 1-5 by STEPS (negative turns backward)\n"
    "  note on|off CH NOTE VEL  send a note (channel 1-16, note and velocity 0-127)\n"
    "  text TEXT                type TEXT (up to 16 characters) into the\n"
    "                           sampler's text-edit page\n"
    "  header FILE              show the title, author, models and description\n"
    "                           of a macro file\n"
    "  run FILE                 show a macro's header, then run the macro; its\n"
    "                           messages and questions are asked here\n"
    "\n"
    "Options:\n"
    "  --port N|NAME   output port by index, or by a part of its name that\n"
    "                  matches exactly one port (default: the first port)\n"
    "  --device N      the sampler's device number, 1 to 16 (default 1)\n"
    "  --pause MS      pause before each message, 0 to 60000 ms (default 200)\n"
    "  --model M       A3000, A4000 or A5000 (default A5000); selects how\n"
    "                  text is typed\n"
    "  --dry-run       print each message instead of sending it, without pauses\n"
    "  --help          show this text\n"
    "\n"
    "Exit status: 0 done, 1 error reported by the engine, 2 wrong usage,\n"
    "3 a macro's question was answered n (or input ended) and the run stopped.\n";

// Ends the program with `Status`. Thrown rather than exiting on the spot, so
// that the engine is destroyed on the way out and closes its MIDI clients: a
// process that vanishes with them open leaves a JACK server with clients it
// can neither run nor remove, and every other program on it then misses
// cycles.
struct EndOfProgram {
  int Status;
};

void PrintUsageError(const std::string& text) {
  std::cerr << "palomet-cli: " << text << "\nTry 'palomet-cli --help'.\n";
}

[[noreturn]] void UsageError(const std::string& text) {
  PrintUsageError(text);
  throw EndOfProgram{EXIT_USAGE};
}

// Whole-word decimal integer, so that "12x" is refused rather than read as 12.
bool ParseInt(const std::string& word, long& value) {
  if (word.empty()) {
    return false;
  }
  char* end = nullptr;
  errno = 0;
  value = std::strtol(word.c_str(), &end, 10);
  return errno == 0 && *end == '\0' && !std::isspace(static_cast<unsigned char>(word[0]));
}

long ParseIntIn(const std::string& word, long low, long high, const std::string& what) {
  long value;
  if (!ParseInt(word, value) || value < low || value > high) {
    UsageError(what + " must be a number from " + std::to_string(low) + " to " +
               std::to_string(high) + ": '" + word + "'");
  }
  return value;
}

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// The panel controls by the names a user types; also names the switches in
// --dry-run labels.
struct Control {
  const char* Name;
  SwitchID Switch;
  void (Palomet::*Press)();
};

const Control CONTROLS[] = {
    {"play", SWITCH_PLAY, &Palomet::OnPlayPush},
    {"edit", SWITCH_EDIT, &Palomet::OnEditPush},
    {"rec", SWITCH_REC, &Palomet::OnRecPush},
    {"disk", SWITCH_DISK, &Palomet::OnDiskPush},
    {"utility", SWITCH_UTILITY, &Palomet::OnUtilityPush},
    {"command", SWITCH_COMMAND, &Palomet::OnCommandPush},
    {"assignable", SWITCH_ASSIGNABLE, &Palomet::OnAssignablePush},
    {"audition", SWITCH_AUDITION, &Palomet::OnAuditionPush},
    {"cmd+assignable", SWITCH_CMD_ASSIGNABLE, &Palomet::OnCommandAssignablePush},
    {"cmd+audition", SWITCH_CMD_AUDITION, &Palomet::OnCommandAuditionPush},
};
constexpr int FUNCTION_KEYS = 6;
constexpr int KNOBS = 5;

// A short label naming what a message does, for --dry-run.
std::string LabelOf(const std::vector<unsigned char>& m) {
  if (m.size() == 13 && m[0] == 0xF0 && m[1] == 0x43 && m[3] == 0x58 && m[4] == 0x03) {
    int sw = m[5];
    int data = m[11];
    for (const Control& control : CONTROLS) {
      if (control.Switch == sw) {
        return control.Name;
      }
    }
    if (sw >= SWITCH_FUNCTION1 && sw < SWITCH_FUNCTION1 + FUNCTION_KEYS) {
      return "fn" + std::to_string(sw - SWITCH_FUNCTION1 + 1);
    }
    if (sw >= SWITCH_KNOB1_PUSH && sw < SWITCH_KNOB1_PUSH + KNOBS) {
      return "knob" + std::to_string(sw - SWITCH_KNOB1_PUSH + 1) + " push";
    }
    if (sw >= SWITCH_KNOB1 && sw < SWITCH_KNOB1 + KNOBS) {
      int steps = data - SWITCH_DATA_PRESS;
      return "knob" + std::to_string(sw - SWITCH_KNOB1 + 1) + " turn " + (steps >= 0 ? "+" : "") +
             std::to_string(steps);
    }
    return "switch " + std::to_string(sw);
  }
  if (m.size() == 3 && (m[0] & 0xE0) == 0x80) {
    return std::string((m[0] & 0xF0) == 0x90 ? "note on" : "note off") + " ch" +
           std::to_string((m[0] & 0x0F) + 1);
  }
  return "message";
}

// The engine as the console program uses it: in a dry run messages are
// printed instead of sent; otherwise it remembers when the last byte will
// have left the port, so that closing the port never cuts a message off.
class ConsoleEngine : public Palomet {
public:
  bool DryRun = false;

  void SendMessage(std::vector<unsigned char>& message) override {
    if (DryRun) {
      PrintMessage((LabelOf(message) + ": ").c_str(), message);
      return;
    }
    Palomet::SendMessage(message);
    auto now = std::chrono::steady_clock::now();
    DrainedAt = std::max(DrainedAt, now) + WIRE_TIME_PER_BYTE * message.size();
  }

  int ProcessMacroCommand(MacroCommand& command) override {
    if (DryRun && command.Type == MACRO_PAUSE) {
      std::cout << "pause " << command.Value << " ms\n";
      return 1;
    }
    int answer = Palomet::ProcessMacroCommand(command);
    if (answer != 1 && command.Type == MACRO_BOX_OKCANCEL) {
      StoppedByQuestion = true;
    }
    return answer;
  }

  // The engine's own text and status; only the way out differs (above).
  [[noreturn]] void ReportError(const EngineReport& error) override {
    WriteErrorText(error.ConsoleText());
    throw EndOfProgram{1};
  }

  void WaitUntilSent() { std::this_thread::sleep_until(DrainedAt); }

  bool StoppedByQuestion = false;

private:
  std::chrono::steady_clock::time_point DrainedAt{};
};

struct Options {
  std::string Port;
  long Device = 1;
  unsigned long Pause = 200;
  AxkSamplerType Model = SAMPLER_A5000;
  bool DryRun = false;
  std::vector<std::string> Command;
};

Options ParseOptions(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) {
        UsageError("option " + arg + " needs a value");
      }
      return argv[++i];
    };
    if (!options.Command.empty()) {
      // Everything after the command is its arguments, also a negative
      // step count that looks like an option.
      options.Command.push_back(arg);
    } else if (arg == "--help" || arg == "-h") {
      std::cout << USAGE;
      std::exit(0);
    } else if (arg == "--port") {
      options.Port = value();
    } else if (arg == "--device") {
      options.Device = ParseIntIn(value(), 1, 16, "the device number");
    } else if (arg == "--pause") {
      options.Pause =
          static_cast<unsigned long>(ParseIntIn(value(), 0, MAX_PAUSE_MS, "the pause (ms)"));
    } else if (arg == "--model") {
      std::string model = Lower(value());
      if (model == "a3000") {
        options.Model = SAMPLER_A3000;
      } else if (model == "a4000") {
        options.Model = SAMPLER_A4000;
      } else if (model == "a5000") {
        options.Model = SAMPLER_A5000;
      } else {
        UsageError("the model must be A3000, A4000 or A5000: '" + model + "'");
      }
    } else if (arg == "--dry-run") {
      options.DryRun = true;
    } else if (arg.size() > 1 && arg[0] == '-') {
      UsageError("unknown option " + arg);
    } else {
      options.Command.push_back(arg);
    }
  }
  if (options.Command.empty()) {
    UsageError("no command given");
  }
  return options;
}

[[noreturn]] void PortError(ConsoleEngine& engine, const std::string& text) {
  std::cerr << "palomet-cli: " << text << "\n";
  // The listing goes where the error goes, so a script sees both together.
  std::cout.rdbuf(std::cerr.rdbuf());
  engine.Print_MidiOutputPorts();
  throw EndOfProgram{EXIT_USAGE};
}

void ChoosePort(ConsoleEngine& engine, const std::string& port) {
  if (port.empty()) {
    return; // the engine's default: the first port, or none
  }
  long index;
  if (ParseInt(port, index)) {
    if (index < 0 || index >= engine.OutputPortCount) {
      PortError(engine, "there is no output port " + port + ".");
    }
    engine.SetPort_MidiOutput(static_cast<int>(index));
    return;
  }
  std::vector<int> matches;
  for (int i = 0; i < engine.OutputPortCount; ++i) {
    if (engine.GetPortname_MidiOutput(i).find(port) != std::string::npos) {
      matches.push_back(i);
    }
  }
  if (matches.size() != 1) {
    PortError(engine, std::string(matches.empty() ? "no" : "more than one") +
                          " output port matches '" + port + "'.");
  }
  engine.SetPort_MidiOutput(matches.front());
}

void Press(ConsoleEngine& engine, const std::vector<std::string>& names) {
  if (names.empty()) {
    UsageError("press needs at least one control");
  }
  // Check every name before the first message goes out: a typo in the third
  // control must not leave the sampler two presses into a sequence.
  std::vector<std::function<void()>> presses;
  for (const std::string& typed : names) {
    std::string name = Lower(typed);
    std::function<void()> press;
    for (const Control& control : CONTROLS) {
      if (name == control.Name) {
        press = [&engine, &control] { (engine.*control.Press)(); };
      }
    }
    for (int k = 1; k <= FUNCTION_KEYS && !press; ++k) {
      if (name == "fn" + std::to_string(k)) {
        press = [&engine, k] { engine.OnFunctionPush(k - 1); };
      }
    }
    for (int k = 1; k <= KNOBS && !press; ++k) {
      if (name == "knob" + std::to_string(k)) {
        press = [&engine, k] { engine.OnKnobPush(k - 1); };
      }
    }
    if (!press) {
      UsageError("unknown control '" + typed + "'");
    }
    presses.push_back(press);
  }
  for (auto& press : presses) {
    press();
  }
}

void Turn(ConsoleEngine& engine, const std::vector<std::string>& args) {
  if (args.size() != 2) {
    UsageError("turn needs KNOB and STEPS");
  }
  std::string knobWord = Lower(args[0]);
  if (knobWord.rfind("knob", 0) == 0) {
    knobWord = knobWord.substr(4);
  }
  int knob = static_cast<int>(ParseIntIn(knobWord, 1, KNOBS, "the knob")) - 1;
  long steps;
  if (!ParseInt(args[1], steps) || steps < INT_MIN || steps > INT_MAX) {
    UsageError("STEPS must be a whole number: '" + args[1] + "'");
  }
  // Out-of-range step counts are left to the engine, which refuses them
  // with its own error before anything is sent.
  if (steps >= 0) {
    engine.OnKnobDown(knob, static_cast<int>(steps));
  } else {
    engine.OnKnobUp(knob, static_cast<int>(-steps));
  }
}

void Note(ConsoleEngine& engine, const std::vector<std::string>& args) {
  if (args.size() != 4) {
    UsageError("note needs on|off CH NOTE VEL");
  }
  std::string kind = Lower(args[0]);
  if (kind != "on" && kind != "off") {
    UsageError("note needs 'on' or 'off': '" + args[0] + "'");
  }
  MidiNote note;
  note.Status = kind == "on" ? 1 : 0;
  note.Channel = static_cast<int32_t>(ParseIntIn(args[1], 1, 16, "the channel")) - 1;
  note.NoteNumber = static_cast<int32_t>(ParseIntIn(args[2], 0, 127, "the note number"));
  note.Velocity = static_cast<int32_t>(ParseIntIn(args[3], 0, 127, "the velocity"));
  engine.SendNoteMessage(note);
}

void Text(ConsoleEngine& engine, const std::vector<std::string>& args) {
  if (args.size() != 1) {
    UsageError("text needs one TEXT (quote it if it holds blanks)");
  }
  std::string text = args[0];
  engine.SendText(text);
}

int Run(ConsoleEngine& engine, const Options& options) {
  const std::string& command = options.Command.front();
  const std::vector<std::string> args(options.Command.begin() + 1, options.Command.end());
  if (command == "ports") {
    engine.Print_MidiOutputPorts();
    engine.Print_MidiInputPorts();
    return 0;
  }
  if (command == "header" || command == "run") {
    if (args.size() != 1) {
      UsageError(command + " needs one FILE");
    }
  }
  if (command == "header") {
    engine.PreReadMacro(args[0].c_str());
    return 0;
  }
  ChoosePort(engine, options.Port);
  if (command == "press") {
    Press(engine, args);
  } else if (command == "turn") {
    Turn(engine, args);
  } else if (command == "note") {
    Note(engine, args);
  } else if (command == "text") {
    Text(engine, args);
  } else if (command == "run") {
    engine.PreReadMacro(args[0].c_str());
    engine.ReadMacro(args[0].c_str());
  }
  return engine.StoppedByQuestion ? EXIT_STOPPED_BY_QUESTION : 0;
}

} // namespace

int main(int argc, char** argv) {
  Options options;
  try {
    options = ParseOptions(argc, argv);
  } catch (const EndOfProgram& end) {
    return end.Status;
  }
  const std::string& command = options.Command.front();
  static const char* const COMMANDS[] = {"ports", "press", "turn", "note", "text", "header", "run"};
  if (std::find(std::begin(COMMANDS), std::end(COMMANDS), command) == std::end(COMMANDS)) {
    PrintUsageError("unknown command '" + command + "'");
    return EXIT_USAGE;
  }

  ConsoleEngine engine;
  engine.DryRun = options.DryRun;
  engine.DeviceID = static_cast<int32_t>(options.Device - 1);
  engine.PauseTime = static_cast<uint32_t>(options.Pause);
  engine.SamplerType = options.Model;
  int status;
  try {
    status = Run(engine, options);
  } catch (const EndOfProgram& end) {
    status = end.Status;
  }
  // Also after an error: what was sent before it still has to leave.
  engine.WaitUntilSent();
  return status;
}
