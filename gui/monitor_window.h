// The MIDI monitor window: every message the program sends, receives on the
// thru's input and forwards, and every engine error and warning, one line
// each, while the window is open.
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <vector>

#include <wx/wx.h>

#include <wx/listctrl.h>

#include "midi_words.h"

class Palomet_wxFrame;

/// A window of its own beside the main window, not modal. The engine's
/// monitor runs while it is open; a timer takes what it kept.
class MidiMonitorFrame : public wxFrame {
public:
  /// Lines each view keeps: the oldest go first.
  static constexpr std::size_t LINES_KEPT = 10000;

  /// The list: a virtual list control, which asks for the rows it shows, so
  /// that ten thousand lines cost no more than a screenful.
  class MywxMonitorList : public wxListCtrl {
  public:
    MywxMonitorList(wxWindow* parent, MidiMonitorFrame* owner);
    wxString OnGetItemText(long item, long column) const override;
    wxItemAttr* OnGetItemAttr(long item) const override;

  private:
    MidiMonitorFrame* Owner;
    mutable wxItemAttr ErrorAttr;
    mutable wxItemAttr WarningAttr;
  };

  explicit MidiMonitorFrame(Palomet_wxFrame* owner);
  ~MidiMonitorFrame() override;

  /// Takes what the engine's monitor kept and shows it (the timer's work).
  void TakeEvents();
  /// Row `row` of the list as text: time, direction, bytes and meaning.
  wxString LineText(long row) const;
  /// The selected rows as text, one line each.
  wxString SelectedText() const;
  void OnClear();
  void OnCopy();
  void OnSave();
  /// Events the engine dropped since the window opened (or was cleared).
  std::size_t DroppedEvents() const { return Dropped; }

  MywxMonitorList* List = nullptr;
  wxCheckBox* TimingBox = nullptr;
  wxCheckBox* PauseBox = nullptr;
  wxButton* ClearButton = nullptr;
  wxButton* CopyButton = nullptr;
  wxButton* SaveButton = nullptr;
  wxStaticText* DroppedText = nullptr;

private:
  // The last LINES_KEPT events of everything, and of everything but timing
  // messages: each view keeps its own last lines, so a running clock never
  // pushes the rest out of the quiet view.
  struct Lines {
    std::deque<MonitorEvent> Everything;
    std::deque<MonitorEvent> Quiet;
    void Add(MonitorEvent event);
    void Clear();
  };

  const std::deque<MonitorEvent>& Shown() const;
  const MonitorLine& Line(long row) const;
  /// Brings the list to Shown() after lines came or went; `trimmed` rows
  /// left its top.
  void ShowLines(std::size_t trimmed);
  /// Stops the engine's monitor and forgets the main window; once only.
  void Detach();
  void OnPause();
  void OnTimingFilter();
  void ShowDropped();

  // Null once detached.
  Palomet_wxFrame* Owner;
  std::chrono::steady_clock::time_point Opened;
  Lines Kept;
  // Taken while paused: shown when the pause ends.
  Lines Held;
  std::size_t Dropped = 0;
  wxTimer Timer;
  // The row formatted last: the list asks for each of its columns in turn.
  mutable long CachedRow = -1;
  mutable MonitorLine CachedLine;
};
