// palomet-cli: the sampler's panel from a terminal or a script.
//
// Every command ends in the same engine operation as the desktop program's
// panel, so a message sent from here is byte for byte the one a click sends.
// The commands and options are rows of two tables below; parsing, dispatch
// and --help all read those rows, and the controls, models, defaults and
// limits come from the engine's own tables.
#include "midi_words.h"
#include "palomet.h"
#include "port_names.h"
#include "program_files.h"
#include "settings_file.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <pthread.h>
#include <time.h>

namespace {

const char* const PROGRAM = "palomet-cli";

// Exit statuses; 1 is the engine's own for every error it reports. A stop
// signal ends the program with 128 and the signal's number, as the shell
// reports a program that the signal killed.
constexpr int EXIT_USAGE = 2;
constexpr int EXIT_STOPPED_BY_QUESTION = 3;
constexpr int EXIT_SIGNAL_BASE = 128;

// MIDI's wire rate: 31250 baud, 10 bits a byte.
constexpr auto WIRE_TIME_PER_BYTE = std::chrono::microseconds(320);
// A MIDI data byte holds 7 bits: note numbers, velocities, and the data of a
// switch-remote message, which bounds a knob turn.
constexpr long MIDI_DATA_MAX = 0x7F;

// Width of the --help text.
constexpr std::size_t USAGE_WIDTH = 78;

// Ends the program with `Status`. Thrown rather than exiting on the spot, so
// that the engine is destroyed on the way out and closes its MIDI clients: a
// process that vanishes with them open leaves a JACK server with clients it
// can neither run nor remove, and every other program on it then misses
// cycles.
struct EndOfProgram {
  int Status;
};

// SIGINT (Ctrl+C), SIGTERM and SIGHUP (a closed terminal) stop the program
// after the message in flight;
// it then leaves as after an error, closing its MIDI clients on the way.

// The first stop signal that arrived, or 0.
volatile std::sig_atomic_t StopSignal = 0;
// The engine the handler interrupts; null while there is none.
std::atomic<Palomet*> Interruptible{nullptr};
static_assert(std::atomic<Palomet*>::is_always_lock_free);

extern "C" void OnStopSignal(int signal) {
  if (StopSignal == 0) {
    StopSignal = signal;
  }
  if (Palomet* engine = Interruptible.load()) {
    engine->Interrupt();
  }
}

sigset_t StopSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGHUP);
  return set;
}

void CatchStopSignals() {
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  action.sa_mask = StopSignals();
  // No SA_RESTART: a read of the answer to a macro's question ends at the
  // signal instead of waiting for a line that may never come.
  action.sa_flags = 0;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGHUP, &action, nullptr);
  // A reader that goes away (`monitor | head`) makes the next write fail,
  // which ends the program in order, its MIDI clients closed; the signal
  // would end it on the spot.
  std::signal(SIGPIPE, SIG_IGN);
}

// Holds the stop signals back on this thread while it lives; one that
// arrives meanwhile is handled afterwards. Held while the engine is made, so
// that the threads of the engine and of the MIDI libraries inherit the hold
// and the handler only ever runs on the main thread, and while the program
// talks with the MIDI system (opening, choosing and closing ports), which a
// call cut short by a signal would leave half done.
class StopSignalsHeld {
public:
  StopSignalsHeld() {
    const sigset_t set = StopSignals();
    pthread_sigmask(SIG_BLOCK, &set, &Previous);
  }
  ~StopSignalsHeld() { pthread_sigmask(SIG_SETMASK, &Previous, nullptr); }
  StopSignalsHeld(const StopSignalsHeld&) = delete;
  StopSignalsHeld& operator=(const StopSignalsHeld&) = delete;

private:
  sigset_t Previous;
};

int StoppedStatus() {
  return EXIT_SIGNAL_BASE + StopSignal;
}

void PrintUsageError(const std::string& text) {
  std::cerr << PROGRAM << ": " << text << "\nTry '" << PROGRAM << " --help'.\n";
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

// A control as users type it and as --dry-run labels name it: "play",
// "cmd+assignable", "fn2", "knob3".
std::string TypedName(const PanelControl& control) {
  return Lower(control.Name);
}

const PanelControl* FindPressControl(const std::string& typed) {
  const std::string name = Lower(typed);
  for (const PanelControl& control : PANEL_CONTROLS) {
    if (control.Action == ACTION_PRESS && TypedName(control) == name) {
      return &control;
    }
  }
  return nullptr;
}

// The names `press` takes, in the panel's order.
std::string PressNames() {
  std::string names;
  for (const PanelControl& control : PANEL_CONTROLS) {
    if (control.Action == ACTION_PRESS) {
      names += (names.empty() ? "" : " ") + TypedName(control);
    }
  }
  return names;
}

// The turn of knob 1 to KNOB_COUNT.
const PanelControl& KnobTurnControl(int knob) {
  const PanelControl* found = nullptr;
  for (const PanelControl& control : PANEL_CONTROLS) {
    if (control.Action == ACTION_TURN && control.Knob == knob) {
      found = &control;
    }
  }
  return *found;
}

// How far one message turns a knob: its data is the row's centre plus the
// steps, and must stay a data byte. A turn of 0 steps does nothing on the
// sampler, and the macro language never sends one.
struct TurnRange {
  long Forward;
  long Backward;
};

TurnRange TurnRangeOf(const PanelControl& control) {
  return {MIDI_DATA_MAX - control.Data, control.Data};
}

std::string TurnRangeText(const TurnRange& range) {
  return "1 to " + std::to_string(range.Forward) + " (forward) or -1 to -" +
         std::to_string(range.Backward) + " (backward)";
}

// "A3000, A4000 or A5000"
std::string ModelNames() {
  std::string names;
  for (int i = 0; i < SAMPLER_MODEL_COUNT; ++i) {
    names += i == 0 ? "" : (i + 1 == SAMPLER_MODEL_COUNT ? " or " : ", ");
    names += SAMPLER_MODELS[i].Name;
  }
  return names;
}

// "auto|alsa|jack": the words --midi takes.
std::string MidiSystemWords() {
  std::string words;
  for (const MidiSystemOption& option : MIDI_SYSTEM_OPTIONS) {
    words += (words.empty() ? "" : "|") + std::string(option.Word);
  }
  return words;
}

// "auto, alsa or jack", each with what it means when `explained`.
std::string MidiSystemNames(bool explained) {
  std::string names;
  const std::size_t count = std::size(MIDI_SYSTEM_OPTIONS);
  for (std::size_t i = 0; i < count; ++i) {
    const MidiSystemOption& option = MIDI_SYSTEM_OPTIONS[i];
    names += i == 0 ? "" : (i + 1 == count ? " or " : ", ");
    names += option.Word + (explained ? " (" + std::string(option.Help) + ")" : "");
  }
  return names;
}

// A short label naming what a message does, for --dry-run.
std::string LabelOf(const std::vector<unsigned char>& m) {
  if (m.size() == 13 && m[0] == 0xF0 && m[1] == 0x43 && m[3] == 0x58 && m[4] == 0x03) {
    const int sw = m[5];
    const PanelControl* control = FindPanelControl(sw);
    if (control == nullptr) {
      return "switch " + std::to_string(sw);
    }
    const std::string name = TypedName(*control);
    if (control->Action == ACTION_TURN) {
      const int steps = m[11] - control->Data;
      return name + " turn " + (steps >= 0 ? "+" : "") + std::to_string(steps);
    }
    return control->Knob != 0 ? name + " push" : name;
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
  explicit ConsoleEngine(RtMidi::Api system) : Palomet(system) {}

  bool DryRun = false;

  void SendMessage(std::vector<unsigned char>& message) override {
    if (DryRun) {
      if (StopSignal != 0) {
        Fail(EngineReport::Interruption());
      }
      PrintMessage((LabelOf(message) + ": ").c_str(), message);
      return;
    }
    if (!OutputPortOpen) {
      // Without a MIDI system the opening fails; say first what to start.
      PrintMidiSystemHint();
      StopSignalsHeld held;
      OpenPort_MidiOutput();
    }
    // Only the pause and the send are left, and the pause ends at a signal.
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
  // A stop signal ends the program without a word.
  [[noreturn]] void ReportError(const EngineReport& error) override {
    if (error.What == EngineReport::REPORT_INTERRUPTED) {
      throw EndOfProgram{StoppedStatus()};
    }
    WriteErrorText(error.ConsoleText());
    throw EndOfProgram{1};
  }

  // What to start when no MIDI system answers, as a line of its own on
  // standard error; nothing while one does.
  void PrintMidiSystemHint() {
    if (!MidiSystemHint().empty()) {
      std::cerr << MidiSystemHint() << "\n";
    }
  }

  void WaitUntilSent() { std::this_thread::sleep_until(DrainedAt); }

  // A message that went out just before its port went is told here, not
  // passed over as sent.
  void ConfirmSent() {
    if (!DryRun && OutputPortOpen) {
      StopSignalsHeld held;
      Confirm_MidiOutput();
    }
  }

  // Panic goes straight to the port, past SendMessage and its pause.
  void PanicNow() {
    std::vector<std::vector<unsigned char>> messages = Messages_Panic();
    if (DryRun) {
      for (std::vector<unsigned char>& message : messages) {
        PrintMessage("panic: ", message);
      }
      return;
    }
    if (!OutputPortOpen) {
      PrintMidiSystemHint();
    }
    {
      // Over in a moment, with no pause for a signal to cut short.
      StopSignalsHeld held;
      Panic();
    }
    auto now = std::chrono::steady_clock::now();
    DrainedAt = std::max(DrainedAt, now);
    for (const std::vector<unsigned char>& message : messages) {
      DrainedAt += WIRE_TIME_PER_BYTE * message.size();
    }
  }

  bool StoppedByQuestion = false;

private:
  std::chrono::steady_clock::time_point DrainedAt{};
};

struct Options {
  std::string Port;
  // --midi; without it, the desktop program's choice.
  std::optional<RtMidi::Api> Midi;
  int32_t Device = DEFAULT_DEVICE_ID;
  uint32_t Pause = DEFAULT_PAUSE_TIME_MS;
  AxkSamplerType Model = DEFAULT_SAMPLER_TYPE;
  bool DryRun = false;
};

// The options, and the engine made with them when a command first needs it:
// --help and --version never start the MIDI system.
class Session {
public:
  Options Settings;

  ConsoleEngine& Engine() {
    if (!Made) {
      StopSignalsHeld held;
      // The ports the desktop program remembers are ports of the system it
      // was told to use.
      const RtMidi::Api system = Settings.Midi
                                     ? *Settings.Midi
                                     : Remembered_MidiSystem(Locate_ProgramFiles().SettingsFile);
      Made = std::make_unique<ConsoleEngine>(system);
      Made->DryRun = Settings.DryRun;
      Made->DeviceID = Settings.Device;
      Made->PauseTime = Settings.Pause;
      Made->SamplerType = Settings.Model;
      Interruptible = Made.get();
      if (StopSignal != 0) {
        Made->Interrupt();
      }
      // A system chosen by name that does not answer is an error, where the
      // automatic choice leaves the engine without ports and the hint; the
      // engine has looked already and says what to start.
      if (system != RtMidi::UNSPECIFIED && Made->MidiSystem() == RtMidi::UNSPECIFIED) {
        Made->ReportError(EngineReport::Error(Made->MidiSystemHint()));
      }
    }
    return *Made;
  }

  void WaitUntilSent() {
    if (Made) {
      Made->WaitUntilSent();
    }
  }

  void ConfirmSent() {
    if (Made) {
      Made->ConfirmSent();
    }
  }

  // Closes the MIDI clients.
  void Close() {
    StopSignalsHeld held;
    Interruptible = nullptr;
    Made.reset();
  }

private:
  std::unique_ptr<ConsoleEngine> Made;
};

// One command as the user gave it.
struct Invocation;
// Does a command's work and answers the exit status.
using Handler = int (*)(Session&, const Invocation&);

struct Invocation {
  std::string Name;
  std::vector<std::string> Args;
  Handler Run = nullptr;
  bool NeedsPort = false;
};

int Ports(Session&, const Invocation&);
int Press(Session&, const Invocation&);
int Turn(Session&, const Invocation&);
int Note(Session&, const Invocation&);
int Text(Session&, const Invocation&);
int Header(Session&, const Invocation&);
int RunMacro(Session&, const Invocation&);
int Monitor(Session&, const Invocation&);
int Panic(Session&, const Invocation&);
int Help(Session&, const Invocation&);
int Version(Session&, const Invocation&);

struct Command {
  const char* Name;
  const char* Arguments;
  // The output port is chosen (--port) before the handler runs.
  bool NeedsPort;
  // Wrapped to the width of --help; a line break starts a new line.
  std::string Help;
  Handler Run;
};

const Command COMMANDS[] = {
    {"ports", "", false, "list the MIDI output and input ports", Ports},
    {"press", "CONTROL...", true,
     "press panel controls, in order (a knob's name pushes the knob):\n" + PressNames(), Press},
    {"turn", "KNOB STEPS", true,
     "turn knob 1-" + std::to_string(KNOB_COUNT) + " by STEPS in one message:\n" +
         TurnRangeText(TurnRangeOf(KnobTurnControl(1))),
     Turn},
    {"note", "on|off CH NOTE VEL", true,
     "send a note (channel 1-" + std::to_string(MIDI_CHANNEL_COUNT) + ", note and velocity 0-" +
         std::to_string(MIDI_DATA_MAX) + ")",
     Note},
    {"text", "TEXT", true,
     "type TEXT (up to " + std::to_string(TEXT_ENTRY_MAX_LENGTH) +
         " characters) into the sampler's text-edit page",
     Text},
    {"header", "FILE", false, "show the title, author, models and description of a macro file",
     Header},
    {"run", "FILE", true,
     "show a macro's header, then run the macro; its messages and questions are asked here",
     RunMacro},
    {"monitor", "[--port N|NAME] [--all]", false,
     "print every message that arrives on an input port, with its time (ms), direction, bytes "
     "and meaning, until Ctrl+C; --port chooses the input port as the option --port chooses an "
     "output port (default: the first input port); --all shows clock and active sensing too",
     Monitor},
    {"panic", "", true,
     "silence the sampler at once, without the pause: All Sound Off and All Notes Off on all " +
         std::to_string(MIDI_CHANNEL_COUNT) + " channels",
     Panic},
};

struct Option {
  const char* Name;
  const char* Alias; // or null
  std::string Value; // the word it takes, or empty for none
  std::string Help;
  // Records the option's value; null for an option that is a command of its
  // own (--help), which ends the parsing.
  void (*Set)(Options&, const std::string& value);
  Handler Run;
};

const Option OPTIONS[] = {
    {"--port", nullptr, "N|NAME",
     "output port by its number in the listing, or by name: the exact name first, then the "
     "name in any letter case, then a part of the name that only one port has "
     "(default: the port the desktop program keeps in its settings file, else the first "
     "port)",
     [](Options& o, const std::string& v) { o.Port = v; }, nullptr},
    {"--midi", nullptr, MidiSystemWords(),
     "the MIDI system: " + MidiSystemNames(true) +
         "; by default the one the desktop program keeps in its settings file, else auto",
     [](Options& o, const std::string& v) {
       const MidiSystemOption* option = FindMidiSystemOption(v);
       if (option == nullptr) {
         UsageError("the MIDI system must be " + MidiSystemNames(false) + ": '" + v + "'");
       }
       o.Midi = option->Api;
     },
     nullptr},
    {"--device", nullptr, "N",
     "the sampler's device number, 1 to " + std::to_string(DEVICE_ID_COUNT) + " (default " +
         std::to_string(DEFAULT_DEVICE_ID + 1) + ")",
     [](Options& o, const std::string& v) {
       o.Device = static_cast<int32_t>(ParseIntIn(v, 1, DEVICE_ID_COUNT, "the device number") - 1);
     },
     nullptr},
    {"--pause", nullptr, "MS",
     "pause before each message, 0 to " + std::to_string(PAUSE_TIME_MAX_MS) + " ms (default " +
         std::to_string(DEFAULT_PAUSE_TIME_MS) + ")",
     [](Options& o, const std::string& v) {
       o.Pause = static_cast<uint32_t>(ParseIntIn(v, 0, PAUSE_TIME_MAX_MS, "the pause (ms)"));
     },
     nullptr},
    {"--model", nullptr, "M",
     ModelNames() + " (default " + SamplerModelName(DEFAULT_SAMPLER_TYPE) +
         "); selects how text is typed",
     [](Options& o, const std::string& v) {
       const SamplerModel* model = FindSamplerModel(v);
       if (model == nullptr) {
         UsageError("the model must be " + ModelNames() + ": '" + Lower(v) + "'");
       }
       o.Model = model->Type;
     },
     nullptr},
    {"--dry-run", nullptr, "", "print each message instead of sending it, without pauses",
     [](Options& o, const std::string&) { o.DryRun = true; }, nullptr},
    {"--help", "-h", "", "show this text", nullptr, Help},
    {"--version", nullptr, "", "show the program's version", nullptr, Version},
};

// Reads the options up to the command, and the command with its arguments.
Invocation ParseCommandLine(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.size() > 1 && arg[0] == '-') {
      auto option = std::find_if(std::begin(OPTIONS), std::end(OPTIONS), [&](const Option& o) {
        return arg == o.Name || (o.Alias != nullptr && arg == o.Alias);
      });
      if (option == std::end(OPTIONS)) {
        UsageError("unknown option " + arg);
      }
      if (option->Run != nullptr) {
        return {option->Name, {}, option->Run, false};
      }
      std::string value;
      if (!option->Value.empty()) {
        if (i + 1 >= argc) {
          UsageError("option " + arg + " needs a value");
        }
        value = argv[++i];
      }
      option->Set(options, value);
      continue;
    }
    auto command = std::find_if(std::begin(COMMANDS), std::end(COMMANDS),
                                [&](const Command& c) { return arg == c.Name; });
    if (command == std::end(COMMANDS)) {
      UsageError("unknown command '" + arg + "'");
    }
    // Everything after the command is its arguments, also a negative step
    // count that looks like an option.
    return {command->Name, std::vector<std::string>(argv + i + 1, argv + argc), command->Run,
            command->NeedsPort};
  }
  UsageError("no command given");
}

// One section of --help: each term in a column of its own, its help text
// wrapped beside it.
struct UsageRow {
  std::string Term;
  std::string Help;
};

void PrintUsageSection(const char* title, const std::vector<UsageRow>& rows) {
  std::size_t column = 0;
  for (const UsageRow& row : rows) {
    column = std::max(column, row.Term.size() + 4);
  }
  std::cout << "\n" << title << ":\n";
  for (const UsageRow& row : rows) {
    std::string line = "  " + row.Term;
    bool lineHasWords = false;
    auto breakLine = [&] {
      std::cout << line << "\n";
      line.clear();
      lineHasWords = false;
    };
    std::size_t start = 0;
    while (start <= row.Help.size()) {
      std::size_t end = row.Help.find_first_of(" \n", start);
      if (end == std::string::npos) {
        end = row.Help.size();
      }
      const std::string word = row.Help.substr(start, end - start);
      if (lineHasWords && line.size() + 1 + word.size() > USAGE_WIDTH) {
        breakLine();
      }
      line.resize(std::max(line.size(), column), ' ');
      line += (lineHasWords ? " " : "") + word;
      lineHasWords = true;
      if (end < row.Help.size() && row.Help[end] == '\n') {
        breakLine();
      }
      start = end + 1;
    }
    breakLine();
  }
}

int Help(Session&, const Invocation&) {
  std::cout << "Usage: " << PROGRAM << " [OPTIONS] COMMAND [ARGUMENTS]\n";
  std::vector<UsageRow> rows;
  for (const Command& command : COMMANDS) {
    rows.push_back({std::string(command.Name) + (*command.Arguments ? " " : "") + command.Arguments,
                    command.Help});
  }
  PrintUsageSection("Commands", rows);
  rows.clear();
  for (const Option& option : OPTIONS) {
    std::string term = option.Alias != nullptr ? std::string(option.Alias) + ", " : "";
    term += option.Name;
    if (!option.Value.empty()) {
      term += " " + option.Value;
    }
    rows.push_back({term, option.Help});
  }
  PrintUsageSection("Options", rows);
  std::cout << "\nExit status: 0 done, 1 error reported by the engine, 2 wrong usage,\n"
               "3 a macro's question was answered n (or input ended) and the run stopped,\n"
               "129 stopped by SIGHUP, 130 by SIGINT (Ctrl+C), 143 by SIGTERM.\n";
  return 0;
}

int Version(Session&, const Invocation&) {
  std::cout << PROGRAM << " " << PALOMET_VERSION << "\n";
  return 0;
}

// The output ports, or the input ports: how --port finds one of them.
struct PortSide {
  bool Input;
  const char* Word; // "output" / "input"
};
const PortSide OUTPUT_SIDE{false, "output"};
const PortSide INPUT_SIDE{true, "input"};

void PrintPorts(ConsoleEngine& engine, const PortSide& side) {
  if (side.Input) {
    engine.Print_MidiInputPorts();
  } else {
    engine.Print_MidiOutputPorts();
  }
}

[[noreturn]] void PortError(ConsoleEngine& engine, const PortSide& side, const std::string& text) {
  std::cerr << PROGRAM << ": " << text << "\n";
  // The listing goes where the error goes, so a script sees both together.
  std::cout.rdbuf(std::cerr.rdbuf());
  PrintPorts(engine, side);
  engine.PrintMidiSystemHint();
  throw EndOfProgram{EXIT_USAGE};
}

// The port a name given with --port means: as port_names::FindTyped finds it
// among the ports' stable names (exact, then in any letter case, then a part
// that only one port has).
port_names::Typed FindPort(ConsoleEngine& engine, const PortSide& side,
                           const std::vector<std::string>& names, const std::string& typed) {
  if (port_names::Stable(typed) != typed) {
    // A name copied from the listing with ALSA's client and port numbers,
    // which tell two devices of the same name apart: taken whole.
    const int count = side.Input ? engine.InputPortCount : engine.OutputPortCount;
    for (int i = 0; i < count && i < static_cast<int>(names.size()); ++i) {
      const std::string full =
          side.Input ? engine.GetPortname_MidiInput(i) : engine.GetPortname_MidiOutput(i);
      if (full == typed) {
        return {i, {}};
      }
    }
  }
  return port_names::FindTyped(names, typed);
}

// Without --port: the port the desktop program keeps in its settings file
// (by name where it has one: a remembered port that is absent is not replaced
// by another), its thru's input for the input side; else the engine's default.
void ChooseRememberedPort(ConsoleEngine& engine, const PortSide& side) {
  const ProgramFiles files = Locate_ProgramFiles();
  Settings remembered = DefaultSettings(engine.OutputPortCount);
  if (files.SettingsFile.empty() || !LoadSettingsFile(files.SettingsFile, engine.InputPortCount,
                                                      engine.OutputPortCount, remembered)) {
    return;
  }
  const std::string& name = side.Input ? remembered.InputPortName : remembered.OutputPortName;
  const int32_t number = side.Input ? remembered.InputPort : remembered.OutputPort;
  if (side.Input) {
    if (!name.empty()) {
      engine.SetPortName_MidiInput(name, number);
    } else if (number >= 0) {
      engine.InputPort = number;
    }
  } else if (!name.empty()) {
    engine.SetPortName_MidiOutput(name, number);
  } else if (number >= 0) {
    engine.SetPort_MidiOutput(number);
  }
}

void ChoosePort(ConsoleEngine& engine, const std::string& port, const PortSide& side) {
  if (port.empty()) {
    StopSignalsHeld held;
    ChooseRememberedPort(engine, side);
    return;
  }
  StopSignalsHeld held;
  long index;
  if (ParseInt(port, index)) {
    const int count = side.Input ? engine.InputPortCount : engine.OutputPortCount;
    if (index < 0 || index >= count) {
      PortError(engine, side, "there is no " + std::string(side.Word) + " port " + port + ".");
    }
    if (side.Input) {
      engine.InputPort = static_cast<int32_t>(index);
    } else {
      engine.SetPort_MidiOutput(static_cast<int>(index));
    }
    return;
  }
  const std::vector<std::string> names =
      side.Input ? engine.PortNames_MidiInput() : engine.PortNames_MidiOutput();
  const port_names::Typed found = FindPort(engine, side, names, port);
  if (!found.Candidates.empty()) {
    const std::string listed = side.Input ? "> Input Port #" : "> Output Port #";
    std::cerr << PROGRAM << ": more than one " << side.Word << " port matches '" << port
              << "'; give more of its name, or its number:\n";
    // By the full names, which tell ALSA's ports of one name apart.
    for (int candidate : found.Candidates) {
      const std::string full = side.Input ? engine.GetPortname_MidiInput(candidate)
                                          : engine.GetPortname_MidiOutput(candidate);
      std::cerr << listed << candidate << ": " << full << "\n";
    }
    throw EndOfProgram{EXIT_USAGE};
  }
  if (found.Index < 0) {
    PortError(engine, side, "no " + std::string(side.Word) + " port matches '" + port + "'.");
  }
  // Remembered by name: the number alone could name another port by the
  // time the port is opened.
  if (side.Input) {
    engine.SetPortName_MidiInput(names[found.Index], found.Index);
  } else {
    engine.SetPortName_MidiOutput(names[found.Index], found.Index);
  }
}

int Ports(Session& session, const Invocation&) {
  ConsoleEngine& engine = session.Engine();
  StopSignalsHeld held;
  engine.Print_MidiOutputPorts();
  engine.Print_MidiInputPorts();
  engine.PrintMidiSystemHint();
  return 0;
}

int Press(Session& session, const Invocation& call) {
  if (call.Args.empty()) {
    UsageError(call.Name + " needs at least one control");
  }
  // Check every name before the first message goes out: a typo in the third
  // control must not leave the sampler two presses into a sequence.
  std::vector<PanelControlId> presses;
  for (const std::string& typed : call.Args) {
    const PanelControl* control = FindPressControl(typed);
    if (control == nullptr) {
      UsageError("unknown control '" + typed + "'");
    }
    presses.push_back(control->Id);
  }
  for (PanelControlId id : presses) {
    session.Engine().Press_PanelControl(id);
  }
  return 0;
}

int Turn(Session& session, const Invocation& call) {
  if (call.Args.size() != 2) {
    UsageError(call.Name + " needs KNOB and STEPS");
  }
  std::string knobWord = Lower(call.Args[0]);
  if (knobWord.rfind("knob", 0) == 0) {
    knobWord = knobWord.substr(4);
  }
  const PanelControl& knob =
      KnobTurnControl(static_cast<int>(ParseIntIn(knobWord, 1, KNOB_COUNT, "the knob")));
  const std::string& stepsWord = call.Args[1];
  long steps;
  if (!ParseInt(stepsWord, steps)) {
    UsageError("STEPS must be a whole number: '" + stepsWord + "'");
  }
  const TurnRange range = TurnRangeOf(knob);
  if (steps == 0 || steps > range.Forward || steps < -range.Backward) {
    UsageError("STEPS must be " + TurnRangeText(range) + ": '" + stepsWord + "'");
  }
  session.Engine().Turn_PanelControl(knob.Id, static_cast<int>(steps));
  return 0;
}

int Note(Session& session, const Invocation& call) {
  const std::vector<std::string>& args = call.Args;
  if (args.size() != 4) {
    UsageError(call.Name + " needs on|off CH NOTE VEL");
  }
  std::string kind = Lower(args[0]);
  if (kind != "on" && kind != "off") {
    UsageError(call.Name + " needs 'on' or 'off': '" + args[0] + "'");
  }
  MidiNote note;
  note.Status = kind == "on" ? 1 : 0;
  note.Channel =
      static_cast<int32_t>(ParseIntIn(args[1], 1, MIDI_CHANNEL_COUNT, "the channel")) - 1;
  note.NoteNumber = static_cast<int32_t>(ParseIntIn(args[2], 0, MIDI_DATA_MAX, "the note number"));
  note.Velocity = static_cast<int32_t>(ParseIntIn(args[3], 0, MIDI_DATA_MAX, "the velocity"));
  session.Engine().SendNoteMessage(note);
  return 0;
}

int Text(Session& session, const Invocation& call) {
  if (call.Args.size() != 1) {
    UsageError(call.Name + " needs one TEXT (quote it if it holds blanks)");
  }
  std::string text = call.Args[0];
  session.Engine().SendText(text);
  return 0;
}

const std::string& MacroFileOf(const Invocation& call) {
  if (call.Args.size() != 1) {
    UsageError(call.Name + " needs one FILE");
  }
  return call.Args[0];
}

int Header(Session& session, const Invocation& call) {
  const std::string& path = MacroFileOf(call);
  session.Engine().PreReadMacro(path.c_str());
  return 0;
}

int RunMacro(Session& session, const Invocation& call) {
  const std::string& path = MacroFileOf(call);
  ConsoleEngine& engine = session.Engine();
  engine.PreReadMacro(path.c_str());
  engine.ReadMacro(path.c_str());
  return engine.StoppedByQuestion ? EXIT_STOPPED_BY_QUESTION : 0;
}

// The monitor's own options, after the command.
struct MonitorOptions {
  std::string Port;
  bool All = false;
};

MonitorOptions ParseMonitorOptions(const Invocation& call, const std::string& port) {
  MonitorOptions options;
  options.Port = port;
  for (std::size_t i = 0; i < call.Args.size(); ++i) {
    const std::string& arg = call.Args[i];
    if (arg == "--all") {
      options.All = true;
    } else if (arg == "--port") {
      if (i + 1 >= call.Args.size()) {
        UsageError("option --port needs a value");
      }
      options.Port = call.Args[++i];
    } else {
      UsageError(call.Name + " takes only --port and --all: '" + arg + "'");
    }
  }
  return options;
}

// Prints the events taken since the last call, and says what was dropped.
void PrintMonitorEvents(ConsoleEngine& engine, bool all,
                        std::chrono::steady_clock::time_point opened) {
  std::vector<MonitorEvent> events;
  const std::size_t dropped = engine.Monitor.Take(events);
  for (const MonitorEvent& event : events) {
    if (all || !IsTiming_MonitorEvent(event)) {
      std::cout << Text_MonitorLine(Words_MonitorEvent(event, opened)) << "\n";
    }
  }
  std::cout.flush();
  if (dropped > 0) {
    std::cerr << PROGRAM << ": " << dropped
              << " messages were not shown: they came faster than the monitor could take them\n";
  }
}

int Monitor(Session& session, const Invocation& call) {
  // The option before the command names a port too; the command's own wins.
  const MonitorOptions options = ParseMonitorOptions(call, session.Settings.Port);
  ConsoleEngine& engine = session.Engine();
  if (options.Port.empty() && engine.InputPortCount > 0) {
    engine.InputPort = 0; // the first, as for outputs
  }
  ChoosePort(engine, options.Port, INPUT_SIDE);
  const auto opened = std::chrono::steady_clock::now();
  {
    StopSignalsHeld held;
    engine.Monitor.Start();
    engine.ListenPort_MidiInput(options.All);
  }
  // Taken every 100 ms, as the window's monitor does; a stop signal cuts the
  // wait short (no SA_RESTART), and what came before it is still printed.
  const timespec round{0, 100 * 1000 * 1000};
  while (StopSignal == 0) {
    ::nanosleep(&round, nullptr);
    PrintMonitorEvents(engine, options.All, opened);
    if (!std::cout.flush()) {
      std::cerr << PROGRAM << ": could not write to standard output\n";
      return EXIT_FAILURE;
    }
  }
  PrintMonitorEvents(engine, options.All, opened);
  return StoppedStatus();
}

int Panic(Session& session, const Invocation&) {
  session.Engine().PanicNow();
  return 0;
}

} // namespace

int main(int argc, char** argv) {
  CatchStopSignals();
  Session session;
  int status;
  try {
    const Invocation call = ParseCommandLine(argc, argv, session.Settings);
    if (call.NeedsPort) {
      ChoosePort(session.Engine(), session.Settings.Port, OUTPUT_SIDE);
    }
    status = call.Run(session, call);
    session.ConfirmSent();
  } catch (const EndOfProgram& end) {
    status = end.Status;
  }
  // Also after an error: what was sent before it still has to leave.
  session.WaitUntilSent();
  session.Close();
  // A stop signal decides the status also when it came too late to stop
  // anything: the caller asked the program to stop, and is told it did.
  if (StopSignal != 0) {
    status = StoppedStatus();
  }
  return status;
}
