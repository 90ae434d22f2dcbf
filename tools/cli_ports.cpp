#include "cli_ports.h"

#include "cli_basics.h"
#include "cli_signals.h"
#include "port_names.h"
#include "program_files.h"
#include "settings_file.h"

#include <iostream>
#include <vector>

namespace cli {
namespace {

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
  if (side.FromSampler) {
    if (!remembered.FromSamplerPortName.empty()) {
      engine.SetPortName_FromSampler(remembered.FromSamplerPortName);
    }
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

} // namespace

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
    if (side.FromSampler) {
      const std::vector<std::string> names = engine.PortNames_MidiInput();
      if (index < static_cast<long>(names.size())) {
        engine.SetPortName_FromSampler(names[index]);
      }
    } else if (side.Input) {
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
  if (side.FromSampler) {
    engine.SetPortName_FromSampler(names[found.Index]);
  } else if (side.Input) {
    engine.SetPortName_MidiInput(names[found.Index], found.Index);
  } else {
    engine.SetPortName_MidiOutput(names[found.Index], found.Index);
  }
}

} // namespace cli
