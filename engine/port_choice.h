// Which port of a list an engine's port field means. The engine's public
// fields hold a port's number (which users and older settings files set
// directly) and the name it is remembered by (which survives ports coming
// and going); whichever was set last decides. Both links follow this rule
// for both directions, and word a port that cannot be used the same way.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine_report.h"

class PortChoice {
public:
  enum Direction {
    OUTPUT, ///< the port that leads to the sampler
    INPUT,  ///< the thru's input
  };

  /// The port a choice means in a list as it stands now.
  struct Target {
    int Port = -1;
    std::string Name;
    bool Valid = false;
  };

  PortChoice(Direction direction, int32_t& port, std::string& name)
      : Side(direction), Port(port), Name(name) {}

  /// The port to use in `names` (stable names, in list order): found by its
  /// name while the number still belongs to that name; a number set
  /// directly decides alone, counts only among the first `counted` names
  /// (those the engine's user was told of) and names the port.
  Target Resolve(const std::vector<std::string>& names, int counted) const;
  /// Makes the fields hold `target`, valid or not.
  void Take(const Target& target);
  /// Sets the number and the name that goes with it.
  void Set(int port, const std::string& name);
  /// True while the remembered name decides.
  bool FollowsName() const { return Port == NameFor && !Name.empty(); }
  /// Why `target` cannot be used: the port named is not there, or the
  /// number is wrong.
  EngineReport Unusable(const Target& target) const;
  /// The error for a name that is one of the engine's own ports.
  EngineReport Own(const std::string& name) const;
  /// The error for the port `name` that refused the link's connection.
  EngineReport Refused(const std::string& name) const;
  /// The error for the connected port `name` that went away.
  EngineReport Gone(const std::string& name) const;

private:
  Direction Side;
  int32_t& Port;
  std::string& Name;
  // The number Name belongs to: while Port still holds it, the port is found
  // by its name; a number set directly decides alone.
  int32_t NameFor = -2;
};
