// The stop signals of palomet-cli: SIGINT (Ctrl+C), SIGTERM and SIGHUP (a
// closed terminal) stop the program after the message in flight; it then
// leaves as after an error, closing its MIDI clients on the way.
#pragma once

#include "palomet.h"

#include <atomic>
#include <csignal>

#include <signal.h>

namespace cli {

/// The first stop signal that arrived, or 0.
extern volatile std::sig_atomic_t StopSignal;
/// The engine the handler interrupts; null while there is none.
extern std::atomic<Palomet*> Interruptible;

/// Installs the handler of the stop signals, and lets a closed output end
/// the program by its write error instead of SIGPIPE.
void CatchStopSignals();

/// The exit status of a program that a stop signal ended: 128 and its
/// number.
int StoppedStatus();

// Holds the stop signals back on this thread while it lives; one that
// arrives meanwhile is handled afterwards. Held while the engine is made, so
// that the threads of the engine and of the MIDI libraries inherit the hold
// and the handler only ever runs on the main thread, and while the program
// talks with the MIDI system (opening, choosing and closing ports), which a
// call cut short by a signal would leave half done.
class StopSignalsHeld {
public:
  StopSignalsHeld();
  ~StopSignalsHeld();
  StopSignalsHeld(const StopSignalsHeld&) = delete;
  StopSignalsHeld& operator=(const StopSignalsHeld&) = delete;

private:
  sigset_t Previous;
};

} // namespace cli
