// Recording a macro from the panel: the dialog that asks for its header when
// the recording ends.
#pragma once

#include <vector>

#include <wx/wx.h>

#include "macro_recorder.h"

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
