// The real main window under test: built per test on the private JACK server,
// its output choice set to a capture port, and driven with the very events
// its controls produce. Modal boxes are answered through wx/testing.h; a box
// nobody expected fails the test and is dismissed instead of blocking.
#pragma once

#include "jack_fixture.h"
#include "palomet_wxframe.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

// Failures of wxTEST_DIALOG reach GoogleTest directly, and an unexpected
// dialog is dismissed rather than shown.
class GtestModalHook;
#define wxTEST_DIALOG_HOOK_CLASS GtestModalHook
#include <wx/testing.h>

class GtestModalHook : public wxTestingModalHook {
public:
  GtestModalHook(const char* file, int line, const char* func)
      : wxTestingModalHook(file, line, func), File(file), Line(line) {}

protected:
  int Enter(wxDialog* dialog) override;
  void ReportFailure(const wxString& message) override;

private:
  const char* File;
  int Line;
};

namespace palomet_gui_test {

using palomet_test::Bytes;
using Frame = Palomet_wxFrame;

/// Lets the toolkit run pending events, idle handlers and deletions.
void Pump(int rounds = 5);

/// Lets the window work (its timers included) until `done` or `seconds`
/// passed; answers done().
bool PumpUntil(const std::function<bool()>& done, int seconds = 5);

/// A message box expectation that checks the caption and text (when given)
/// and answers with `answer`.
class ExpectBox : public wxExpectModalBase<wxMessageDialog, ExpectBox> {
public:
  ExpectBox(int answer, wxString caption, wxString message = wxString())
      : Answer(answer), Caption(std::move(caption)), Message(std::move(message)) {}

protected:
  int OnInvoked(wxMessageDialog* dialog) const override;
  wxString GetDefaultDescription() const override;

private:
  int Answer;
  wxString Caption;
  wxString Message;
};

/// Answers the Pause Time dialog: checks the text it offers, types `typed`
/// (unless the answer is Cancel) and closes it with `answer`.
class ExpectPauseDialog : public wxExpectModalBase<wxTextEntryDialog, ExpectPauseDialog> {
public:
  ExpectPauseDialog(wxString offered, wxString typed, int answer = wxID_OK)
      : Offered(std::move(offered)), Typed(std::move(typed)), Answer(answer) {}

protected:
  int OnInvoked(wxTextEntryDialog* dialog) const override;

private:
  wxString Offered;
  wxString Typed;
  int Answer;
};

/// Runs `body` on a dialog of type T when it is shown modally, and answers
/// with `answer`.
template <class T> class ExpectDialogDoing : public wxExpectModalBase<T, ExpectDialogDoing<T>> {
public:
  ExpectDialogDoing(std::function<void(T*)> body, int answer = wxID_OK)
      : Body(std::move(body)), Answer(answer) {}

protected:
  int OnInvoked(T* dialog) const override {
    Body(dialog);
    return Answer;
  }

private:
  std::function<void(T*)> Body;
  int Answer;
};

/// The main window with its output on a capture port, device 0, no pause.
class WindowTest : public ::testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;
  /// Runs before the window is built, for ports the engine must count.
  virtual void BeforeWindow() {}

  /// The settings file next to the test program, where the window keeps it.
  static wxString SettingsPath();
  /// Every test starts without a settings file and leaves none behind.
  static void RemoveSettings();

  /// The control with `id`, checked to exist.
  wxWindow* Control(int id);
  /// A click as the button with `id` produces it.
  void Click(int id);
  /// A spin-button arrow as the knob with spin id `id` produces it.
  void Turn(int id, wxEventType type);
  /// A key going down or up on `target` (a panel control or the window).
  void Key(wxWindow* target, wxEventType type, int keyCode);
  /// Picks `item` in `choice` as the user does (selection event included).
  void Choose(wxChoice* choice, int item);
  /// The item of a port choice that lists the port named `port`
  /// ("... : <port>"); wxNOT_FOUND if none does. The choices leave out the
  /// engine's own ports, so their items need not follow the engine's
  /// numbers.
  static int ItemOfPort(wxChoice* choice, const std::string& port);
  /// A menu command of the window.
  void Menu(int id);
  /// Lets the window work until the macro or text it runs (if any) has
  /// ended, or the window has closed. Click and Key wait so.
  void WaitForRun();

  /// Waits for exactly `count` messages on the capture port (and a short
  /// while for any more), returns them and forgets them.
  std::vector<Bytes> Sent(std::size_t count);

  std::unique_ptr<palomet_test::MidiCapture> Capture;
  Frame* Window = nullptr;
};

/// The switch-remote message on device 0.
Bytes Switch(int sw, int data);

} // namespace palomet_gui_test
