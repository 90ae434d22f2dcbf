#include "settings_fixture.h"

#include <sys/stat.h>
#include <wx/filename.h>
#include <wx/stdpaths.h>

namespace palomet_settings_test {

palomet_gui_test::ExpectDialogDoing<wxMessageDialog> RecordBox(int answer, SeenBox& seen) {
  return palomet_gui_test::ExpectDialogDoing<wxMessageDialog>(
      [&seen](wxMessageDialog* box) {
        seen.Message = box->GetMessage();
        seen.Caption = box->GetCaption();
        seen.Style = box->GetMessageDialogStyle();
      },
      answer);
}

palomet_gui_test::ExpectDialogDoing<wxFileDialog> AnswerFileDialog(const std::string& path,
                                                                   SeenFileDialog* seen) {
  return palomet_gui_test::ExpectDialogDoing<wxFileDialog>(
      [path, seen](wxFileDialog* dialog) {
        if (seen != nullptr) {
          seen->Title = dialog->GetMessage();
          seen->Wildcard = dialog->GetWildcard();
          seen->Name = dialog->GetName();
          seen->Style = dialog->GetWindowStyle();
          seen->FilterIndex = dialog->GetFilterIndex();
        }
        if (!path.empty()) {
          dialog->SetPath(wxString::FromUTF8(path));
          // GTK's chooser takes the file only once it has loaded the folder.
          for (int i = 0; i < 500 && dialog->GetPath().empty(); ++i) {
            palomet_gui_test::Pump(1);
          }
          EXPECT_FALSE(dialog->GetPath().empty()) << "the file dialog did not take " << path;
        }
      },
      path.empty() ? wxID_CANCEL : wxID_OK);
}

std::string ProgramFolder() {
  return wxFileName(wxStandardPaths::Get().GetExecutablePath()).GetPath().utf8_string();
}

std::string ProgramPath(const std::string& name) {
  return ProgramFolder() + "/" + name;
}

void RemoveAll(const std::string& path) {
  const wxString name = wxString::FromUTF8(path);
  if (wxDirExists(name)) {
    wxFileName::Rmdir(name, wxPATH_RMDIR_RECURSIVE);
  } else if (wxFileExists(name)) {
    wxRemoveFile(name);
  }
}

void SettingsWindowTest::SetUp() {
  // No window yet: each test lays out its files and ports first.
  RemoveAll(IniPath());
  RemoveAll(ProgramPath("macros"));
}

void SettingsWindowTest::TearDown() {
  CloseWindow();
  RemoveAll(ProgramPath("macros"));
  WindowTest::TearDown();
}

Frame& SettingsWindowTest::OpenWindow() {
  Window = new Frame(nullptr, wxID_ANY, "Palomet", wxDefaultPosition, wxSize(500, 300),
                     wxDEFAULT_FRAME_STYLE | wxTAB_TRAVERSAL);
  Window->Show();
  palomet_gui_test::Pump();
  return *Window;
}

void SettingsWindowTest::CloseWindow() {
  if (Window != nullptr) {
    palomet_gui_test::Pump(2);
    // Deleted now rather than at idle time, so that the file is written
    // when this returns.
    delete Window;
    Window = nullptr;
    palomet_gui_test::Pump(2);
  }
}

std::string SettingsWindowTest::IniPath() {
  return ProgramPath("palomet.ini");
}

std::string SettingsWindowTest::WriteMacro(const std::string& name, const std::string& text) {
  ::mkdir(ProgramPath("macros").c_str(), 0755);
  const std::string path = ProgramPath("macros/" + name);
  WriteFile(path, text);
  return path;
}

int SettingsWindowTest::ItemOf(const std::string& name) {
  return Window->MacroChoice->FindString(wxString::FromUTF8(name), true);
}

wxButton* SettingsWindowTest::RunButton() {
  for (wxWindow* child : Window->GetChildren()) {
    auto* button = dynamic_cast<wxButton*>(child);
    if (button != nullptr && button->GetLabel() == "Run") {
      return button;
    }
  }
  ADD_FAILURE() << "no Run button";
  return nullptr;
}

void SettingsWindowTest::PressRun() {
  if (wxButton* run = RunButton()) {
    wxCommandEvent click(wxEVT_BUTTON, run->GetId());
    click.SetEventObject(run);
    run->GetEventHandler()->ProcessEvent(click);
  }
}

} // namespace palomet_settings_test
