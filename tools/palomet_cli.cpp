// palomet-cli: the sampler's panel from a terminal or a script.
//
// Every command ends in the same engine operation as the desktop program's
// panel, so a message sent from here is byte for byte the one a click sends.
// The commands and options are rows of two tables below; parsing, dispatch
// and --help all read those rows, and the controls, models, defaults and
// limits come from the engine's own tables. The other topics have files of
// their own: cli_basics (exit statuses, numbers), cli_signals (the stop
// signals), console_engine (the engine and the session that makes it),
// cli_ports (choosing a port) and cli_usage (the --help layout).
#include "cli_basics.h"
#include "cli_ports.h"
#include "cli_sampler.h"
#include "cli_signals.h"
#include "cli_usage.h"
#include "console_engine.h"
#include "midi_systems.h"
#include "midi_words.h"

#include <algorithm>
#include <chrono>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include <time.h>

namespace {

using namespace cli;
using letter_case::Lower;

// A MIDI data byte holds 7 bits: note numbers, velocities, and the data of a
// switch-remote message, which bounds a knob turn.
constexpr long MIDI_DATA_MAX = 0x7F;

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
  return PanelControlOf(KnobControl(knob, ACTION_TURN));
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
int IdentifySampler(Session&, const Invocation&);
int Sds(Session&, const Invocation&);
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
    {"identify", "", false,
     "ask the sampler who it is (the identity request) and print its model, device number and "
     "version; the answer comes on the port from the sampler (--from)",
     IdentifySampler},
    {"sds", "send|receive ...", false,
     "move a sample with the Sample Dump Standard; the sampler answers on the port from it "
     "(--from):\n"
     "sds send FILE --number N [--stereo left|right|mix]: an audio file to the sampler as its "
     "sample N (16-bit and deeper files at 16 bits, 8-bit files at 8; stereo mixed to mono "
     "unless --stereo says otherwise)\n"
     "sds receive N FILE: the sampler's sample N into a WAV file, written only once it came "
     "whole",
     Sds},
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
  // The command this option follows, whose help tells of it; null for an
  // option before the command, listed under "Options".
  const char* Command = nullptr;
};

const Option OPTIONS[] = {
    {"--port", nullptr, "N|NAME",
     "output port by its number in the listing, or by name: the exact name first, then the "
     "name in any letter case, then a part of the name that only one port has "
     "(default: the port the desktop program keeps in its settings file, else the first "
     "port)",
     [](Options& o, const std::string& v) { o.Port = v; }, nullptr},
    {"--from", nullptr, "N|NAME",
     "the input port the sampler's MIDI OUT reaches, for identify and sds, found as --port "
     "finds a port (default: the port the desktop program keeps as \"From sampler\")",
     [](Options& o, const std::string& v) { o.From = v; }, nullptr},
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
    // The monitor's own, after the command.
    {"--port", nullptr, "N|NAME", "", [](Options& o, const std::string& v) { o.MonitorPort = v; },
     nullptr, "monitor"},
    {"--all", nullptr, "", "", [](Options& o, const std::string&) { o.MonitorAll = true; }, nullptr,
     "monitor"},
};

// The option row `arg` names among those that follow `command` (null for
// the options before any command).
const Option* FindOption(const std::string& arg, const char* command) {
  for (const Option& o : OPTIONS) {
    const bool named = arg == o.Name || (o.Alias != nullptr && arg == o.Alias);
    const bool here = command == nullptr
                          ? o.Command == nullptr
                          : o.Command != nullptr && std::string(o.Command) == command;
    if (named && here) {
      return &o;
    }
  }
  return nullptr;
}

// The value of the option at `argv[i]`, if it takes one, moving `i` past it.
std::string OptionValue(const Option& option, int argc, char** argv, int& i) {
  if (option.Value.empty()) {
    return "";
  }
  if (i + 1 >= argc) {
    UsageError("option " + std::string(argv[i]) + " needs a value");
  }
  return argv[++i];
}

// "--port and --all": the options that follow `command`.
std::string CommandOptionNames(const char* command) {
  std::vector<std::string> names;
  for (const Option& o : OPTIONS) {
    if (o.Command != nullptr && std::string(o.Command) == command) {
      names.push_back(o.Name);
    }
  }
  std::string text;
  for (std::size_t i = 0; i < names.size(); ++i) {
    text += (i == 0 ? "" : (i + 1 == names.size() ? " and " : ", ")) + names[i];
  }
  return text;
}

// A command that has options of its own takes nothing else after it.
void ParseCommandOptions(const Command& command, int argc, char** argv, int first,
                         Options& options) {
  for (int i = first; i < argc; ++i) {
    const Option* option = FindOption(argv[i], command.Name);
    if (option == nullptr) {
      UsageError(std::string(command.Name) + " takes only " + CommandOptionNames(command.Name) +
                 ": '" + argv[i] + "'");
    }
    option->Set(options, OptionValue(*option, argc, argv, i));
  }
}

// Reads the options up to the command, and the command with its arguments.
Invocation ParseCommandLine(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.size() > 1 && arg[0] == '-') {
      const Option* option = FindOption(arg, nullptr);
      if (option == nullptr) {
        UsageError("unknown option " + arg);
      }
      if (option->Run != nullptr) {
        return {option->Name, {}, option->Run, false};
      }
      option->Set(options, OptionValue(*option, argc, argv, i));
      continue;
    }
    auto command = std::find_if(std::begin(COMMANDS), std::end(COMMANDS),
                                [&](const Command& c) { return arg == c.Name; });
    if (command == std::end(COMMANDS)) {
      UsageError("unknown command '" + arg + "'");
    }
    if (!CommandOptionNames(command->Name).empty()) {
      ParseCommandOptions(*command, argc, argv, i + 1, options);
      return {command->Name, {}, command->Run, command->NeedsPort};
    }
    // Everything after the command is its arguments, also a negative step
    // count that looks like an option.
    return {command->Name, std::vector<std::string>(argv + i + 1, argv + argc), command->Run,
            command->NeedsPort};
  }
  UsageError("no command given");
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
    if (option.Command != nullptr) {
      continue; // told of in its command's help
    }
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

int Monitor(Session& session, const Invocation&) {
  // The option before the command names a port too; the command's own wins.
  const Options& options = session.Settings;
  const std::string& port = options.MonitorPort.empty() ? options.Port : options.MonitorPort;
  ConsoleEngine& engine = session.Engine();
  if (port.empty() && engine.InputPortCount > 0) {
    engine.InputPort = 0; // the first, as for outputs
  }
  ChoosePort(engine, port, INPUT_SIDE);
  const auto opened = std::chrono::steady_clock::now();
  {
    StopSignalsHeld held;
    engine.Monitor.Start();
    engine.ListenPort_MidiInput(options.MonitorAll);
  }
  // Taken every POLL_INTERVAL_MS, as the window's monitor does; a stop signal cuts the
  // wait short (no SA_RESTART), and what came before it is still printed.
  const timespec round{0, POLL_INTERVAL_MS * 1000L * 1000L};
  while (StopSignal == 0) {
    ::nanosleep(&round, nullptr);
    PrintMonitorEvents(engine, options.MonitorAll, opened);
    if (!std::cout.flush()) {
      std::cerr << PROGRAM << ": could not write to standard output\n";
      return EXIT_FAILURE;
    }
  }
  PrintMonitorEvents(engine, options.MonitorAll, opened);
  return StoppedStatus();
}

int Panic(Session& session, const Invocation&) {
  session.Engine().PanicNow();
  return 0;
}

int IdentifySampler(Session& session, const Invocation& call) {
  return Identify(session, call.Args);
}

int Sds(Session& session, const Invocation& call) {
  return SampleDump(session, call.Args);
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
