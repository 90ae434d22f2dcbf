// The Macros group: the list of macro files, their headers, the file dialog
// and the Run button with its compatibility check.
#include "palomet_wxframe.h"

#include "macro_words.h"

#include <algorithm>

#include <wx/dir.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/log.h>

#ifdef __WXGTK__
#include <glib-object.h>
#endif

namespace {

const wxString MACRO_PATTERNS[] = {wxString("*") + macro_words::FILE_EXTENSION,
                                   wxString("*") + macro_words::OLD_FILE_EXTENSION};

const char* const NO_LIST_QUESTION = "Warning: no compatibility list was defined for this "
                                     "macro.\nAre you sure you want to continue?";
const char* const OTHER_MODEL_QUESTION = "Warning: your sampler model does not appear in this "
                                         "macro's compatibility list.\nAre you sure you want to "
                                         "continue?";

#ifdef __WXGTK__
void OnPopupShown(GObject* combo, GParamSpec* /*property*/, gpointer frame) {
  gboolean shown = FALSE;
  g_object_get(combo, "popup-shown", &shown, nullptr);
  static_cast<Palomet_wxFrame*>(frame)->OnMacroListShown(shown != FALSE);
}
#endif

} // namespace

void Palomet_wxFrame::WatchMacroList() {
#ifdef __WXGTK__
  g_signal_connect(MacroChoice->GetHandle(), "notify::popup-shown", G_CALLBACK(OnPopupShown), this);
#endif
}

void Palomet_wxFrame::OnMacroListShown(bool shown) {
  // GTK reports no selection when the item already shown is chosen again, so
  // "<Browse...>" chosen after a cancelled browse would do nothing. While the
  // list is down over "<Browse...>" the choice holds no selection, so that
  // choosing it is a change like any other.
  if (shown) {
    MacroListOverBrowse = MacroChoice->GetSelection() == 0;
    if (MacroListOverBrowse) {
      MacroChoice->SetSelection(wxNOT_FOUND);
    }
    return;
  }
  if (!MacroListOverBrowse) {
    return;
  }
  MacroListOverBrowse = false;
  // The list closes before the chosen item is selected; an item chosen has
  // been handled by the time this runs. Closed without a choice, the list
  // leaves "<Browse...>" as it was.
  CallAfter([this] {
    if (MacroChoice->GetSelection() == wxNOT_FOUND) {
      MacroChoice->SetSelection(0);
    }
  });
}

void Palomet_wxFrame::ShowMacroFiles() {
  MacroChoice->Clear();
  MacroChoice->Append("<Browse...>");
  for (const wxString& path : MacroFiles) {
    MacroChoice->Append(wxFileName(path).GetFullName());
  }
  MacroChoice->SetSelection(wxNOT_FOUND);
}

void Palomet_wxFrame::InitDefaultMacros() {
  MacroFiles.clear();
  // Every folder of this copy, in order: an installed copy lists the macros
  // it ships before the user's own.
  const wxString separator(wxFileName::GetPathSeparators()[0]);
  for (const std::string& path : Files.MacroDirs) {
    const wxString folder(path.c_str(), wxConvFile);
    if (!wxDir::Exists(folder)) {
      continue;
    }
    // An unreadable folder counts as none; wx would log it in a box.
    wxLogNull quiet;
    wxDir dir(folder);
    if (!dir.IsOpened()) {
      continue;
    }
    for (const wxString& pattern : MACRO_PATTERNS) {
      wxString name;
      bool more = dir.GetFirst(&name, pattern, wxDIR_FILES | wxDIR_DIRS | wxDIR_HIDDEN);
      while (more) {
        MacroFiles.push_back(folder + separator + name);
        more = dir.GetNext(&name);
      }
    }
  }
}

void Palomet_wxFrame::OnSelectMacro(wxCommandEvent& /*event*/) {
  if (MacroChoice->GetSelection() == 0) {
    OnBrowseMacro();
  }
  const int selection = MacroChoice->GetSelection();
  if (selection < 1 || selection > static_cast<int>(MacroFiles.size())) {
    return;
  }
  const wxCharBuffer path = MacroFiles[selection - 1].mb_str(wxConvFile);
  // A file that has gone since it was listed ends in the error box; the
  // window goes on.
  CallEngine([&] { Engine.PreReadMacro(path.data()); });
}

void Palomet_wxFrame::OnBrowseMacro() {
  const wxString& own = MACRO_PATTERNS[0];
  const wxString& old = MACRO_PATTERNS[1];
  wxFileDialog dialog(this, "Choose a file", "./", "",
                      "All macros (" + own + ";" + old + ")|" + own + ";" + old +
                          "|Palomet macros (" + own + ")|" + own + "|Orvik macros (" + old + ")|" +
                          old + "|All files (*.*)|*.*",
                      wxFD_OPEN | wxFD_FILE_MUST_EXIST | wxFD_CHANGE_DIR, wxDefaultPosition,
                      wxDefaultSize, "filedlg");
  // wxGTK gives its file dialogs a name of its own whatever was passed.
  dialog.SetName("filedlg");
  if (dialog.ShowModal() != wxID_OK) {
    return;
  }
  const wxString path = dialog.GetPath();
  MacroFiles.push_back(path);
  MacroChoice->Append(wxFileName(path).GetFullName());
  MacroChoice->SetSelection(static_cast<int>(MacroChoice->GetCount()) - 1);
}

void Palomet_wxFrame::OnRunMacro(wxCommandEvent& /*event*/) {
  if (Runner.Running()) {
    Runner.Stop();
    return;
  }
  const int selection = MacroChoice->GetSelection();
  if (selection == 0) {
    // Run only browses here; the run itself takes another press. The new
    // file's header is read now, so that the check of that press looks at
    // this macro's models and not at those of the macro read before.
    OnBrowseMacro();
    const int chosen = MacroChoice->GetSelection();
    if (chosen > 0 && chosen <= static_cast<int>(MacroFiles.size())) {
      const wxCharBuffer path = MacroFiles[chosen - 1].mb_str(wxConvFile);
      CallEngine([&] { Engine.PreReadMacro(path.data()); });
    }
    return;
  }
  if (selection < 1 || selection > static_cast<int>(MacroFiles.size())) {
    return;
  }

  const Palomet::MacroCompatibilityList& models = Engine.CompatibilityList;
  if (models.empty()) {
    wxMessageDialog question(this, NO_LIST_QUESTION, "Palomet :: Macro",
                             wxYES_NO | wxYES_DEFAULT | wxICON_EXCLAMATION);
    if (question.ShowModal() != wxID_YES) {
      return;
    }
  } else if (std::find(models.begin(), models.end(), Engine.SamplerType) == models.end()) {
    wxMessageDialog question(this, OTHER_MODEL_QUESTION, "Palomet :: Macro",
                             wxYES_NO | wxNO_DEFAULT | wxICON_EXCLAMATION);
    if (question.ShowModal() != wxID_YES) {
      return;
    }
  }

  const wxString& file = MacroFiles[selection - 1];
  const wxCharBuffer path = file.mb_str(wxConvFile);
  MacroProgram program;
  if (CallEngine([&] { program = Engine.Read_MacroProgram(path.data()); })) {
    Runner.Start_Macro(wxFileName(file).GetFullName(), std::move(program));
  }
}

void Palomet_wxFrame::ShowSavedMacro(const wxString& path,
                                     const std::vector<AxkSamplerType>& models) {
  // The folders are listed again; files added with Browse stay in the list.
  const std::vector<wxString> before = MacroFiles;
  InitDefaultMacros();
  auto listed = [this](const wxString& file) {
    for (const wxString& entry : MacroFiles) {
      if (wxFileName(entry).SameAs(wxFileName(file))) {
        return true;
      }
    }
    return false;
  };
  for (const wxString& file : before) {
    if (!listed(file) && wxFileExists(file)) {
      MacroFiles.push_back(file);
    }
  }
  if (!listed(path)) {
    MacroFiles.push_back(path);
  }
  ShowMacroFiles();
  for (std::size_t i = 0; i < MacroFiles.size(); ++i) {
    if (wxFileName(MacroFiles[i]).SameAs(wxFileName(path))) {
      MacroChoice->SetSelection(static_cast<int>(i) + 1); // after "<Browse...>"
    }
  }
  // What a pre-read of the new file would find, so that Run checks this
  // macro's models and not those of the macro read before.
  Engine.CompatibilityList = models;
}
