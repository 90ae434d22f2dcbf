// Recording a macro from the panel: File > "Record macro…" starts it, every
// panel action and hotkey that reached the sampler is kept with its times
// (the routing tells), and the same item ends it with a dialog for the
// header; the file goes into the user's macro folder and into the macro list.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <wx/wx.h>

#include "macro_recorder.h"

class Palomet_wxFrame;

/// The recording of the main window, which owns it and keeps the hooks: the
/// menu item's handler, the routing's calls and the question before a close.
class MacroRecording {
public:
  explicit MacroRecording(Palomet_wxFrame& frame) : Frame(frame) {}

  /// A recording runs.
  bool On() const { return Recorder != nullptr; }
  /// The actions it holds so far.
  std::size_t Actions() const { return Recorder != nullptr ? Recorder->Actions() : 0; }
  /// The record item's label while a recording runs (`recording`) or not.
  static wxString ItemLabel(bool recording);

  /// File > "Record macro…": starts a recording, or ends the one that runs
  /// and asks for its header.
  void StartOrFinish();
  /// An action that reached the sampler, from `start` to now; nothing is
  /// kept while no recording runs.
  void Press(PanelControlId control, MacroRecorder::Clock::time_point start);
  void Turn(PanelControlId knob, int steps, MacroRecorder::Clock::time_point start);
  void Text(const std::string& text, MacroRecorder::Clock::time_point start);
  /// Before the window closes, a recording that holds actions is saved or
  /// thrown away as the user says (`canAsk`), or saved unasked; false when
  /// the user chose not to close after all.
  bool FinishBeforeClose(bool canAsk);

private:
  // The title, the record item and the status line tell whether a
  // recording runs.
  void Show();
  // Asks for the header of `recording` and saves it, until it is saved or
  // thrown away.
  void Save(const MacroRecorder& recording);

  Palomet_wxFrame& Frame;
  std::unique_ptr<MacroRecorder> Recorder;
};

/// Title, author, description and the models the macro is for; OK saves,
/// Cancel asks before the recording is thrown away.
class MacroSaveDialog : public wxDialog {
public:
  /// `model`: the sampler model set now, checked to begin with.
  MacroSaveDialog(wxWindow* parent, AxkSamplerType model);
  /// What the user gave, as the file's header takes it (8-bit text).
  MacroRecorder::Header GetHeader() const;

  wxTextCtrl* TitleCtrl = nullptr;
  wxTextCtrl* AuthorCtrl = nullptr;
  wxTextCtrl* DescriptionCtrl = nullptr;
  /// One per model, in the order of SAMPLER_MODELS.
  std::vector<wxCheckBox*> ModelBoxes;
};
