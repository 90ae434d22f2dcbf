// Ending on a signal: SIGTERM (a service manager, a logout), SIGHUP (the
// terminal went away) and SIGINT (Ctrl+C) close the window as File > Exit
// does, so the settings are saved, the notes the thru left sounding are
// switched off and the ports are closed, and the program ends with status 0.
//
// Two handlers take part. The system's, which may run on any thread at any
// moment, only asks the engine to stop (which is safe there) and hands the
// signal on to wx's own, which wakes the event loop. wx then calls ours from
// the loop, where closing the window is allowed. The engine has to be told
// at once: while a macro pauses or a text is typed, the window's thread is
// inside the engine and the event loop does not run.
#include "palomet_wxframe.h"

#include <algorithm>
#include <atomic>
#include <csignal>

namespace {

const int CLOSE_SIGNALS[] = {SIGTERM, SIGHUP, SIGINT};

// The window the signals close; only the window's thread touches it.
Palomet_wxFrame* SignalledFrame = nullptr;
// Its engine, for the system's handler. The window lets go of it before the
// engine goes.
std::atomic<Palomet*> SignalledEngine{nullptr};
static_assert(std::atomic<Palomet*>::is_always_lock_free);

// wx's own handler of each signal, which ours hands the signal on to.
using SignalHandler = void (*)(int);
SignalHandler WxHandlers[NSIG] = {};

extern "C" void StopEngineNow(int signal) {
  if (Palomet* engine = SignalledEngine.load()) {
    engine->Interrupt();
  }
  if (signal > 0 && signal < NSIG && WxHandlers[signal] != nullptr) {
    WxHandlers[signal](signal);
  }
}

// Called by wx from the event loop.
void CloseSignalledFrame(int signal) {
  if (SignalledFrame == nullptr) {
    // No window left to close: the signal does what it does by default.
    std::signal(signal, SIG_DFL);
    std::raise(signal);
    return;
  }
  SignalledFrame->CloseWhenFree(true);
}

} // namespace

int Palomet_wxFrame::ModalDialogWatch::Enter(wxDialog* dialog) {
  Showing.push_back(dialog);
  return wxID_NONE;
}

void Palomet_wxFrame::ModalDialogWatch::Exit(wxDialog* dialog) {
  Showing.erase(std::remove(Showing.begin(), Showing.end(), dialog), Showing.end());
}

void Palomet_wxFrame::CloseOnSignals() {
  SignalledFrame = this;
  SignalledEngine = &Engine;
  for (int signal : CLOSE_SIGNALS) {
    wxTheApp->SetSignalHandler(signal, CloseSignalledFrame);
    struct sigaction installed {};
    if (::sigaction(signal, nullptr, &installed) != 0) {
      continue;
    }
    WxHandlers[signal] = installed.sa_handler;
    struct sigaction chained = installed;
    chained.sa_handler = StopEngineNow;
    ::sigaction(signal, &chained, nullptr);
  }
}

void Palomet_wxFrame::LetGoOfSignals() {
  if (SignalledFrame == this) {
    SignalledFrame = nullptr;
    SignalledEngine = nullptr;
  }
}

void Palomet_wxFrame::CloseWhenFree(bool signalled) {
  if (SettingsSaved) {
    return; // closed already
  }
  CloseRequested = true;
  CloseSignalled = CloseSignalled || signalled;
  // A pause, a text or a macro ends before its next message, and no new
  // one starts.
  Engine.Interrupt();
  // wx's own dialogs (About, Hotkeys, Pause Time, the file dialog) end as
  // if cancelled. A message box is GTK's own, which wx cannot end: it waits
  // for its answer.
  for (wxDialog* dialog : ModalDialogs.Showing) {
    if (dialog->IsModal()) {
      dialog->EndModal(wxID_CANCEL);
    }
  }
  // The window must not go while an engine operation or a dialog still runs
  // on the stack below this call; the timer asks again (OnPollEngine).
  if (EngineCalls > 0 || !ModalDialogs.Showing.empty()) {
    return;
  }
  Close(true);
  // Without this the window gets its close but, woken by a signal rather
  // than by an event, the loop does not come round to destroying it, and
  // the program does not end.
  wxWakeUpIdle();
}
