// Running a macro or a text from the window's event loop, one message a turn.
#include "step_runner.h"

#include <algorithm>
#include <utility>

#include "palomet_wxframe.h"

namespace {

// A timer needs a time; a pause of 0 still lets the events waiting run.
int TimerMs(long ms) {
  // Negative pauses also become 1 ms, and the upper bound keeps the cast to int from overflowing.
  return static_cast<int>(std::clamp<long>(ms, 1, INT32_MAX));
}

} // namespace

StepRunner::StepRunner(Palomet_wxFrame& frame) : Frame(frame) {
  Timer.Bind(wxEVT_TIMER, &StepRunner::OnTimer, this);
}

void StepRunner::Start_Macro(const wxString& name, MacroProgram program) {
  // A start during a run is ignored, so the run under way keeps its program and its place in it.
  if (Running()) {
    return;
  }
  Kind = RUN_MACRO;
  MacroName = name;
  Program = std::move(program);
  Pass = 0;
  NextStep = 0;
  Line = 0;
  // Next sends waiting keys before it looks at the steps, so none may be left here.
  Keys.clear();
  NextKey = 0;
  // The window is told before the first step, because Next may already end the run, as it does for
  // an empty program.
  Frame.ShowRunning();
  Next();
}

void StepRunner::Start_Text(const std::string& text, std::vector<TextKey> keys,
                            std::function<void()> typed) {
  if (Running()) {
    return;
  }
  Kind = RUN_TEXT;
  Text = text;
  Keys = std::move(keys);
  NextKey = 0;
  Typed = 0;
  WhenTyped = std::move(typed);
  Frame.ShowRunning();
  Next();
}

wxString StepRunner::Progress() const {
  if (Kind == RUN_MACRO) {
    return "Running macro " + MacroName + ", " + Where() + " (Esc stops it)";
  }
  if (Kind == RUN_TEXT) {
    return wxString::Format("Typing %s: %zu of %zu characters (Esc stops it)",
                            FromSamplerText("'" + Text + "'"), Typed, Text.size());
  }
  return wxString();
}

wxString StepRunner::Where() const {
  wxString where = wxString::Format("line %d", static_cast<int>(Line));
  // Pass counts from 0, so the second of three passes has Pass 1 and reads "pass 2 of 3".
  if (Program.LoopCount > 1) {
    where += wxString::Format(", pass %d of %d", static_cast<int>(Pass) + 1,
                              static_cast<int>(Program.LoopCount));
  }
  return where;
}

void StepRunner::Stop() {
  if (!Running()) {
    return;
  }
  // The sentence is built before End, which resets the kind and the program that it is made from.
  const wxString said =
      Kind == RUN_MACRO ? "Stopped macro " + MacroName + " at " + Where()
                        : wxString::Format("Stopped typing %s after %zu of %zu characters",
                                           FromSamplerText("'" + Text + "'"), Typed, Text.size());
  End();
  Frame.ShowStatus(said);
}

void StepRunner::Abandon() {
  if (Running()) {
    End();
  }
}

// Every way a run finishes comes through here. The window is told last, when Running() is already
// false.
void StepRunner::End() {
  Timer.Stop();
  Kind = RUN_NONE;
  Wait = WAIT_NONE;
  Pending.clear();
  Keys.clear();
  Program = MacroProgram();
  WhenTyped = nullptr;
  Frame.ShowRunning();
}

void StepRunner::SendAfterPause(const std::function<std::vector<unsigned char>()>& prepare) {
  // A message the engine refuses (a bad device number, say) ends the run;
  // its box says why.
  std::vector<unsigned char> message;
  if (!Frame.CallEngine([&] { message = prepare(); })) {
    Abandon();
    return;
  }
  Pending = std::move(message);
  Wait = WAIT_SEND;
  // PauseTime is read afresh for each message, so a change takes effect from the next one.
  Timer.StartOnce(TimerMs(Frame.Engine.PauseTime));
  Frame.ShowRunning();
}

void StepRunner::OnTimer(wxTimerEvent& /*event*/) {
  // Wait is cleared first because Next may set it again for the following message or pause.
  const Waiting was = std::exchange(Wait, WAIT_NONE);
  if (!Running() || Frame.Closing()) {
    Abandon();
    return;
  }
  if (was == WAIT_SEND) {
    // An error ends the run; its box says why.
    if (!Frame.CallEngine([this] { Frame.Engine.SendMessage_Unpaused(Pending); })) {
      Abandon();
      return;
    }
    // NextKey already points past the key just sent: after the first key it is 1, and the count
    // comes from Keys[0]. A macro step sent without any keys leaves Typed alone.
    if (NextKey > 0 && NextKey <= Keys.size()) {
      Typed = Keys[NextKey - 1].Typed;
    }
  }
  Next();
}

void StepRunner::Next() {
  while (Running()) {
    // A box answered, or a close asked for while it showed.
    if (Frame.Closing()) {
      Abandon();
      return;
    }
    if (NextKey < Keys.size()) {
      const TextKey& key = Keys[NextKey++];
      SendAfterPause([&] { return Frame.Engine.PrepareSwitchRemoteMessage(key.Switch, key.Data); });
      return;
    }
    if (Kind == RUN_TEXT) {
      // The callback is taken out before End clears it and called after, so it finds no run under
      // way and may start another.
      std::function<void()> typed = std::move(WhenTyped);
      End();
      if (typed) {
        typed();
      }
      return;
    }
    // With 3 steps and LoopCount 2, NextStep reaching 3 goes back to 0 and Pass becomes 1; the
    // second time Pass becomes 2 and the run ends. A LoopCount of 0 ends it before any step.
    if (NextStep == Program.Steps.size()) {
      NextStep = 0;
      ++Pass;
    }
    if (Program.Steps.empty() || Pass >= Program.LoopCount) {
      End();
      return;
    }
    const MacroCommand& step = Program.Steps[NextStep++];
    Line = step.Line;
    if (step.Type == MACRO_SWITCH || step.Type == MACRO_NOTE) {
      SendAfterPause([&] {
        return step.Type == MACRO_SWITCH
                   ? Frame.Engine.PrepareSwitchRemoteMessage(step.SwitchId, step.Value)
                   : Frame.Engine.PrepareNoteMessage(step.Note);
      });
      return;
    }
    if (step.Type == MACRO_PAUSE) {
      Wait = WAIT_PAUSE;
      Timer.StartOnce(TimerMs(step.Value));
      Frame.ShowRunning();
      return;
    }
    // Either the user turned down a box or the engine refused the text.
    if (!RunStep(step)) {
      End();
      return;
    }
  }
}

bool StepRunner::RunStep(const MacroCommand& step) {
  switch (step.Type) {
  case MACRO_BOX_OK:
    Frame.ShowMacroBox(step.Text, false);
    return true;
  case MACRO_BOX_OKCANCEL:
    return Frame.ShowMacroBox(step.Text, true);
  case MACRO_SENDTEXT: {
    std::vector<TextKey> keys;
    if (!Frame.CallEngine([&] { keys = Frame.Engine.Keys_Text(step.Text); })) {
      return false;
    }
    // Nothing is sent here: the loop in Next finds these keys and sends them all before the
    // following step. A text that gives no keys goes straight on to that step.
    Keys = std::move(keys);
    NextKey = 0;
    return true;
  }
  default:
    // Kinds this window does not know are passed over, as the engine does.
    return true;
  }
}
