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
#include "window_closer.h"

#include "palomet.h"

#include <algorithm>
#include <atomic>
#include <csignal>

#include <wx/app.h>
#include <wx/frame.h>

namespace {

const int CLOSE_SIGNALS[] = {SIGTERM, SIGHUP, SIGINT};

// The closer of the window the signals close; only the window's thread
// touches it.
WindowCloser* SignalledCloser = nullptr;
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
  if (SignalledCloser == nullptr) {
    // No window left to close: the signal does what it does by default.
    std::signal(signal, SIG_DFL);
    std::raise(signal);
    return;
  }
  SignalledCloser->CloseWhenFree(true);
}

} // namespace

WindowCloser::WindowCloser(wxFrame& window, Palomet& engine) : Window(window), Engine(engine) {
  ModalDialogs.Register();
}

WindowCloser::~WindowCloser() {
  // Let go of the signals before the engine goes.
  if (SignalledCloser == this) {
    SignalledCloser = nullptr;
    SignalledEngine = nullptr;
  }
  ModalDialogs.Unregister();
}

int WindowCloser::ModalDialogWatch::Enter(wxDialog* dialog) {
  Showing.push_back(dialog);
  return wxID_NONE;
}

void WindowCloser::ModalDialogWatch::Exit(wxDialog* dialog) {
  Showing.erase(std::remove(Showing.begin(), Showing.end(), dialog), Showing.end());
}

void WindowCloser::CloseOnSignals() {
  SignalledCloser = this;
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

void WindowCloser::CloseWhenFree(bool signalled) {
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
  // on the stack below this call; the window's timer asks again
  // (RetryClose).
  if (EngineCalls > 0 || !ModalDialogs.Showing.empty()) {
    return;
  }
  Window.Close(true);
  // Without this the window gets its close but, woken by a signal rather
  // than by an event, the loop does not come round to destroying it, and
  // the program does not end.
  wxWakeUpIdle();
}

bool WindowCloser::RetryClose() {
  if (CloseRequested) {
    CloseWhenFree(CloseSignalled);
  }
  return CloseRequested;
}
