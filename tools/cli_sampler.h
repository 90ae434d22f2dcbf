// The commands that talk with the sampler rather than to it: identify, and
// sample dumps both ways. They need the port its MIDI OUT reaches (--from).
#pragma once

#include "console_engine.h"

#include <string>
#include <vector>

namespace cli {

/// `identify`: asks who is on the cable and prints each reply; 1 when none
/// came, with what to check.
int Identify(Session& session, const std::vector<std::string>& args);

/// `sds send FILE --number N [--stereo left|right|mix]` and `sds receive N
/// FILE`; a progress line while standard error is a terminal.
int SampleDump(Session& session, const std::vector<std::string>& args);

} // namespace cli
