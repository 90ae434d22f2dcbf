#include "cli_signals.h"

#include "cli_basics.h"

#include <pthread.h>

namespace cli {

volatile std::sig_atomic_t StopSignal = 0;
std::atomic<Palomet*> Interruptible{nullptr};
static_assert(std::atomic<Palomet*>::is_always_lock_free);

namespace {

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

} // namespace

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

int StoppedStatus() {
  return EXIT_SIGNAL_BASE + StopSignal;
}

StopSignalsHeld::StopSignalsHeld() {
  const sigset_t set = StopSignals();
  pthread_sigmask(SIG_BLOCK, &set, &Previous);
}

StopSignalsHeld::~StopSignalsHeld() {
  pthread_sigmask(SIG_SETMASK, &Previous, nullptr);
}

} // namespace cli
