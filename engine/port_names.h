// Ports are remembered by name, not by number: after a device is unplugged
// or another is added, the same number names another device, and the
// program would drive it.
#pragma once

#include <string>
#include <vector>

namespace port_names {

/// The port's name as the MIDI system lists it, without the client and port
/// numbers that ALSA appends (" 20:0"), which change from session to session.
std::string Stable(const std::string& listed);

/// The index in `names` (stable names, in list order) of the port named
/// `wanted`: an exact match first, then one that ignores letter case. Ports
/// with the same name are told apart by their order: the one at `hint` when
/// it is one of them, else the first. -1 when none matches.
int Find(const std::vector<std::string>& names, const std::string& wanted, int hint = -1);

/// What a name typed on the command line matches.
struct Typed {
  int Index = -1;              ///< the port, or -1
  std::vector<int> Candidates; ///< when ambiguous: every port it could mean
};

/// For a name typed by a user: the port of that very name, else the one of
/// that name in other letter case, else the one whose name holds it in any
/// case. More than one port of the closest kind is no match: all of them
/// are the candidates.
Typed FindTyped(const std::vector<std::string>& names, const std::string& typed);

} // namespace port_names
