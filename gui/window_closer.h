// When the main window may go. A close asked for by the user, a window
// manager or a signal waits while an engine operation or a dialog is on the
// stack below it, and happens once they are done; the stop signals reach the
// window through here. Owned by the window, which keeps only the hooks.
#pragma once

#include <vector>

#include <wx/dialog.h>
#include <wx/modalhook.h>

class Palomet;
class wxFrame;

class WindowCloser {
public:
  /// Closes `window`, whose engine is `engine`; both outlive this object.
  WindowCloser(wxFrame& window, Palomet& engine);
  ~WindowCloser();
  WindowCloser(const WindowCloser&) = delete;
  WindowCloser& operator=(const WindowCloser&) = delete;

  /// From now on SIGTERM, SIGHUP and SIGINT close the window as File > Exit
  /// does; an operation that runs stops before its next message.
  void CloseOnSignals();
  /// Closes the window as File > Exit does as soon as nothing is in the
  /// way: the engine's operation is stopped at once and the window's own
  /// dialogs are cancelled; a native message box waits for its answer.
  /// `signalled`: nobody may be there to read a box.
  void CloseWhenFree(bool signalled);
  /// Tries again a close that had to wait (the window's poll timer calls
  /// it); answers whether one was asked for.
  bool RetryClose();

  /// A close was asked for: a run must not go on.
  bool Requested() const { return CloseRequested; }
  /// A signal asked for it.
  bool Signalled() const { return CloseSignalled; }
  /// The window's settings went to the file on its way out; nothing more is
  /// done with it.
  bool Closed() const { return SettingsSaved; }
  void SetClosed() { SettingsSaved = true; }

  /// An engine operation (or a box one shows) is on the stack while one of
  /// these lives: the window must not go.
  class Busy {
  public:
    explicit Busy(WindowCloser& closer) : Calls(closer.EngineCalls) { ++Calls; }
    ~Busy() { --Calls; }
    Busy(const Busy&) = delete;
    Busy& operator=(const Busy&) = delete;

  private:
    int& Calls;
  };
  bool EngineBusy() const { return EngineCalls > 0; }

private:
  // Keeps the modal dialogs that are showing: a close must not pull the
  // window away from under one.
  class ModalDialogWatch : public wxModalDialogHook {
  public:
    std::vector<wxDialog*> Showing;

  protected:
    int Enter(wxDialog* dialog) override;
    void Exit(wxDialog* dialog) override;
  };

  wxFrame& Window;
  Palomet& Engine;
  ModalDialogWatch ModalDialogs;
  int EngineCalls = 0;
  bool CloseRequested = false;
  bool CloseSignalled = false;
  bool SettingsSaved = false;
};
