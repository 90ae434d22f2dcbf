// A macro or a text that the window sends one message at a time from its own
// event loop. Between two messages the window handles its events: menus, the
// close box, Panic, the monitor and the setup choices work while a run goes
// on, and the user can stop it. The pause before each message is a timer of
// the window's, so no message ever waits inside the engine.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include <wx/string.h>
#include <wx/timer.h>

#include "palomet.h"

class Palomet_wxFrame;

class StepRunner {
public:
  explicit StepRunner(Palomet_wxFrame& frame);

  /// Starts the passes of `program`, read from the file called `name`.
  void Start_Macro(const wxString& name, MacroProgram program);
  /// Starts typing `text` by `keys`; `typed` runs once the last one is sent.
  void Start_Text(const std::string& text, std::vector<TextKey> keys, std::function<void()> typed);
  bool Running() const { return Kind != RUN_NONE; }
  /// What the status line says while the run goes on.
  wxString Progress() const;
  /// Ends the run; no message is under way between two of the window's
  /// events. The status line says where it stopped.
  void Stop();
  /// Ends the run without a word, for a window that closes.
  void Abandon();

private:
  enum RunKind { RUN_NONE, RUN_MACRO, RUN_TEXT };
  enum Waiting { WAIT_NONE, WAIT_SEND, WAIT_PAUSE };

  // Carries on from where the run stands until it waits or ends.
  void Next();
  // Builds a message with `prepare` and sends it once the engine's pause
  // has passed; a message the engine refuses ends the run.
  void SendAfterPause(const std::function<std::vector<unsigned char>()>& prepare);
  // Runs one step of the macro that sends nothing; false ends the run.
  bool RunStep(const MacroCommand& step);
  void OnTimer(wxTimerEvent& event);
  // Ends the run and gives the window its panel back.
  void End();
  // "line 3", with the pass where the macro loops.
  wxString Where() const;

  Palomet_wxFrame& Frame;
  wxTimer Timer;
  RunKind Kind = RUN_NONE;
  Waiting Wait = WAIT_NONE;
  std::vector<unsigned char> Pending;

  wxString MacroName;
  MacroProgram Program;
  int32_t Pass = 0;
  std::size_t NextStep = 0;
  int32_t Line = 0;

  std::string Text;
  std::vector<TextKey> Keys;
  std::size_t NextKey = 0;
  std::size_t Typed = 0;
  std::function<void()> WhenTyped;
};
