/*
 * Turns a port number and a remembered name into one port of the current list, and words the
 * errors for ports that cannot be used. Resolve changes nothing; Take stores its result through
 * Set, which also records the number in NameFor, so that a later Resolve can tell whether the
 * number was changed directly.
 */
#include "port_choice.h"

#include "port_names.h"

#include <algorithm>

PortChoice::Target PortChoice::Resolve(const std::vector<std::string>& names, int counted) const {
  Target target{Port, Name, false};
  int count = static_cast<int>(names.size());
  // After Set(-1, name) both numbers are -1, so a missing port is still sought by name.
  if (Port != NameFor || Name.empty()) {
    // The number decides, among the ports the user was told of, and names
    // the port.
    count = std::min(count, counted);
    target.Name = Port >= 0 && Port < count ? names[Port] : std::string();
  } else {
    // Port serves as the hint among equal names; on -1 the name stays for Unusable to show.
    target.Port = port_names::Find(names, Name, Port);
  }
  // With five names and counted 3, number 3 is invalid, but a name found at 3 is valid.
  target.Valid = target.Port >= 0 && target.Port < count;
  return target;
}

void PortChoice::Take(const Target& target) {
  Set(target.Port, target.Name);
}

void PortChoice::Set(int port, const std::string& name) {
  Port = port;
  Name = name;
  NameFor = port;
}

EngineReport PortChoice::Unusable(const Target& target) const {
  const char* what = Side == OUTPUT ? "MIDI output" : "MIDI thru";
  if (!target.Name.empty()) {
    return EngineReport::Error("Error: the " + std::string(what) + " port '" + target.Name +
                               "' is not connected !!!");
  }
  return EngineReport::Error(Side == OUTPUT ? "Wrong MIDI Output port" : "Wrong MIDI Input port");
}

EngineReport PortChoice::Own(const std::string& name) const {
  if (Side == OUTPUT) {
    return EngineReport::Error("Error: the MIDI port '" + name +
                               "' is Palomet's own; it cannot lead to the sampler !!!");
  }
  return EngineReport::Error("Error: the MIDI port '" + name +
                             "' is Palomet's own; the thru would feed itself !!!");
}

EngineReport PortChoice::Refused(const std::string& name) const {
  const char* what = Side == OUTPUT ? "MIDI output" : "MIDI thru";
  return EngineReport::Error("Error: the " + std::string(what) + " port '" + name +
                             "' could not be connected !!!");
}

EngineReport PortChoice::Gone(const std::string& name) const {
  const char* what = Side == OUTPUT ? "MIDI output" : "MIDI thru";
  return EngineReport::Error("Error: the " + std::string(what) + " port '" + name +
                             "' has gone !!!");
}
