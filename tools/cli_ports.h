// Which MIDI port a command uses: by its number in the listing, by a name
// typed with --port, or the one the desktop program remembers.
#pragma once

#include "console_engine.h"

#include <string>

namespace cli {

// The output ports, or the input ports: how --port (and --from) finds one of
// them.
struct PortSide {
  bool Input;
  const char* Word; // "output" / "input"
  // The input port the sampler's MIDI OUT reaches, rather than the thru's.
  bool FromSampler = false;
};
inline constexpr PortSide OUTPUT_SIDE{false, "output"};
inline constexpr PortSide INPUT_SIDE{true, "input"};
inline constexpr PortSide FROM_SAMPLER_SIDE{true, "input", true};

/// Chooses the port `port` names (a number or a name) on `side`, or without
/// one the remembered port; a port that is not there, or a name that more
/// than one port matches, ends the program with EXIT_USAGE and the listing.
void ChoosePort(ConsoleEngine& engine, const std::string& port, const PortSide& side);

} // namespace cli
