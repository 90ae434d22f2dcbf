/*
 * Turns panel actions into a macro file. A recorder exists just while a recording runs, and its
 * presence is the state that the menu label, title and status line follow. Press, Turn and Text
 * hand it timed actions and do nothing without it. StartOrFinish creates the recorder, or takes it
 * out and passes it to Save, which repeats the header dialog until the file is written or the user
 * discards the recording. FinishBeforeClose settles a running recording before the window goes,
 * with or without a question.
 */
#include "macro_recording.h"

#include "palomet_wxframe.h"
#include "program_files.h"

#include <cstdio>

#include <wx/filename.h>

namespace {

// The escaped bytes are an ellipsis in UTF-8; FromUTF8 decodes them whatever encoding the locale
// uses.
const wxString RECORD_LABEL = wxString::FromUTF8("Record macro\xE2\x80\xA6");
const wxString STOP_LABEL = wxString::FromUTF8("Stop recording\xE2\x80\xA6");
const char* const MACRO_CAPTION = "Palomet :: Macro";

// What the user has to know about texts that the macro holds otherwise than
// they were typed.
wxString ChangedTexts(const std::vector<MacroRecorder::ChangedText>& changed,
                      const std::string& path) {
  wxString message = "The macro was saved to " + wxString(path.c_str(), wxConvFile) +
                     ".\nA macro line cannot hold every text as it was typed:";
  for (const MacroRecorder::ChangedText& text : changed) {
    // The typed text is appended, not passed through Format, so a percent sign in it stays plain
    // text.
    message +=
        wxString::Format("\nLine %zu: typed \"", text.Line) + FromSamplerText(text.Typed) + "\", ";
    message += text.Recorded.empty()
                   ? wxString("nothing of it could be recorded, so the line was left out.")
                   : "recorded \"" + FromSamplerText(text.Recorded) + "\".";
  }
  return message;
}

} // namespace

MacroSaveDialog::MacroSaveDialog(wxWindow* parent, AxkSamplerType model)
    : wxDialog(parent, wxID_ANY, "Palomet :: Save recorded macro") {
  auto* fields = new wxFlexGridSizer(2, 6, 8);
  fields->AddGrowableCol(1);
  auto field = [&](const char* label) {
    fields->Add(new wxStaticText(this, wxID_ANY, label), 0, wxALIGN_CENTER_VERTICAL);
    auto* text = new wxTextCtrl(this, wxID_ANY, "", wxDefaultPosition, wxSize(320, -1));
    fields->Add(text, 1, wxEXPAND);
    return text;
  };
  TitleCtrl = field("Title");
  AuthorCtrl = field("Author");
  DescriptionCtrl = field("Description");

  auto* models = new wxBoxSizer(wxHORIZONTAL);
  // GetHeader pairs boxes with models by index, so this loop must add one box for every row, in
  // order.
  for (const SamplerModel& row : SAMPLER_MODELS) {
    auto* box = new wxCheckBox(this, wxID_ANY, row.Name);
    box->SetValue(row.Type == model);
    ModelBoxes.push_back(box);
    models->Add(box, 0, wxRIGHT, 12);
  }
  fields->Add(new wxStaticText(this, wxID_ANY, "Compatibility"), 0, wxALIGN_CENTER_VERTICAL);
  fields->Add(models);

  auto* top = new wxBoxSizer(wxVERTICAL);
  top->Add(fields, 1, wxEXPAND | wxALL, 10);
  top->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL, 10);
  SetSizerAndFit(top);
  TitleCtrl->SetFocus();
}

// With no box checked, Models stays empty; after the save that makes Run ask its question about a
// missing compatibility list.
MacroRecorder::Header MacroSaveDialog::GetHeader() const {
  MacroRecorder::Header header;
  header.Title = ToSamplerText(TitleCtrl->GetValue());
  header.Author = ToSamplerText(AuthorCtrl->GetValue());
  header.Description = ToSamplerText(DescriptionCtrl->GetValue());
  for (std::size_t i = 0; i < ModelBoxes.size(); ++i) {
    if (ModelBoxes[i]->GetValue()) {
      header.Models.push_back(SAMPLER_MODELS[i].Type);
    }
  }
  return header;
}

wxString MacroRecording::ItemLabel(bool recording) {
  return recording ? STOP_LABEL : RECORD_LABEL;
}

// Reads the state from Recorder, so it has to run after Recorder is set or moved away, not before.
void MacroRecording::Show() {
  const bool on = On();
  Frame.RecordMacroItem->SetItemLabel(ItemLabel(on));
  Frame.SetTitle(on ? "Palomet :: Recording macro" : "Palomet");
  Frame.RefreshStatus();
}

// The caller gives the start; the end is the moment of this call, so it belongs right after the
// action. Show then brings the status line up to date.
void MacroRecording::Press(PanelControlId control, MacroRecorder::Clock::time_point start) {
  if (Recorder != nullptr) {
    Recorder->Press(control, start, MacroRecorder::Clock::now());
    Show();
  }
}

void MacroRecording::Turn(PanelControlId knob, int steps, MacroRecorder::Clock::time_point start) {
  if (Recorder != nullptr) {
    Recorder->Turn(knob, steps, start, MacroRecorder::Clock::now());
    Show();
  }
}

void MacroRecording::Text(const std::string& text, MacroRecorder::Clock::time_point start) {
  if (Recorder != nullptr) {
    Recorder->Text(text, start, MacroRecorder::Clock::now());
    Show();
  }
}

void MacroRecording::StartOrFinish() {
  if (Recorder == nullptr) {
    Recorder = std::make_unique<MacroRecorder>();
    Show();
    Frame.ShowLastingNow();
    return;
  }
  // Moving the recorder out makes On() false before a dialog opens, so nothing done meanwhile is
  // added. The local pointer frees the recording on every way out.
  const std::unique_ptr<MacroRecorder> recording = std::move(Recorder);
  Show();
  if (recording->Actions() == 0) {
    wxMessageDialog box(&Frame, "Nothing was recorded: no panel control was used.", MACRO_CAPTION,
                        wxOK | wxICON_INFORMATION);
    box.ShowModal();
    return;
  }
  Save(*recording);
}

void MacroRecording::Save(const MacroRecorder& recording) {
  // Built once, outside the loop, so the typed fields and checked models are still there after a
  // failed save or a cancel that was taken back.
  MacroSaveDialog dialog(&Frame, Frame.Engine.SamplerType);
  std::string path;
  MacroRecorder::Header header;
  for (;;) {
    if (dialog.ShowModal() != wxID_OK) {
      // Anything but Yes, closing the question included, leads back to the header dialog.
      wxMessageDialog question(&Frame, "Throw the recorded macro away?", MACRO_CAPTION,
                               wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION);
      if (question.ShowModal() == wxID_YES) {
        return;
      }
      continue;
    }
    header = dialog.GetHeader();
    const std::optional<EngineReport> failure =
        Save_MacroFile(Frame.Files.UserMacroDir, MacroRecorder::FileName(header.Title),
                       recording.File(header), path);
    if (!failure) {
      break;
    }
    // The recording is kept: the user may free the disk or the folder and
    // try again, or throw it away.
    Frame.ShowEngineError(failure->Text);
  }

  // Also selects the new file in the list and makes its models the ones Run checks against.
  Frame.ShowSavedMacro(wxString(path.c_str(), wxConvFile), header.Models);
  const std::vector<std::string> cut = MacroRecorder::Shortened(header);
  if (!cut.empty()) {
    std::string names;
    for (std::size_t i = 0; i < cut.size(); ++i) {
      // Joins the names as a phrase: of three, the second gets ", " (2 is not 3) and the third "
      // and " (3 equals 3), giving "a, b and c"; two give "a and b".
      names += (i == 0 ? "" : i + 1 == cut.size() ? " and " : ", ") + cut[i];
    }
    wxMessageDialog box(&Frame,
                        FromEngineText("The " + names + " had to be shortened to fit a line of " +
                                       std::to_string(MacroRecorder::HEADER_LINE_MAX) +
                                       " characters in " + path + "."),
                        MACRO_CAPTION, wxOK | wxICON_WARNING);
    box.ShowModal();
  }
  // The file is already written here; the box only reports which lines differ from what was typed.
  const MacroRecorder::Macro macro = recording.Finish();
  if (!macro.Changed.empty()) {
    wxMessageDialog box(&Frame, ChangedTexts(macro.Changed, path), MACRO_CAPTION,
                        wxOK | wxICON_WARNING);
    box.ShowModal();
  }
  Frame.ShowStatus("Macro saved to " + wxString(path.c_str(), wxConvFile));
}

// True lets the close go on. A recording without actions is not worth a question and returns true
// at once.
bool MacroRecording::FinishBeforeClose(bool canAsk) {
  if (Recorder == nullptr || Recorder->Actions() == 0) {
    return true;
  }
  if (canAsk) {
    wxMessageDialog question(&Frame, "A macro is being recorded. Save it before Palomet closes?",
                             MACRO_CAPTION, wxYES_NO | wxCANCEL | wxYES_DEFAULT | wxICON_QUESTION);
    switch (question.ShowModal()) {
    case wxID_YES:
      // Recorder is set and holds actions here, so this goes straight to Save. The close follows
      // whether the user saves or discards there.
      StartOrFinish();
      return true;
    case wxID_NO:
      Recorder.reset();
      return true;
    default:
      // Recorder is untouched, so the recording simply continues.
      return false;
    }
  }
  // Ended by a signal, with nobody to ask: the recording is kept, under a
  // title that says what happened, and where it went goes to the log.
  MacroRecorder::Header header;
  header.Title = "Recorded macro";
  header.Description = "Saved when Palomet was ended during the recording";
  // With nobody to choose models, the one set now is listed, so Run raises no question on that
  // same model.
  header.Models = {Frame.Engine.SamplerType};
  std::string path;
  const std::optional<EngineReport> failure =
      Save_MacroFile(Frame.Files.UserMacroDir, MacroRecorder::FileName(header.Title),
                     Recorder->File(header), path);
  // The joined string is a temporary that lives until the whole call ends, so its c_str() stays
  // valid while fprintf reads it.
  std::fprintf(stderr, "%s\n",
               failure ? failure->Text.c_str()
                       : ("The macro being recorded was saved to " + path).c_str());
  Recorder.reset();
  return true;
}
