/*
 * Lays out files beside the running test program, opens a real window over them, and stands in for
 * the user at dialogs and at the Run button. A test writes its settings and macros first, then
 * calls OpenWindow, acts on the controls, and may call CloseWindow to have the settings written
 * out. The window pointer ties these steps together: it must be set before a control is looked up,
 * and it is null again after closing. Paths are built from the executable's folder, so the working
 * directory does not matter.
 */
#include "settings_fixture.h"

#include <sys/stat.h>
#include <wx/filename.h>
#include <wx/stdpaths.h>

namespace palomet_settings_test {

// The lines follow the order FormatSettings writes: numbers, hotkeys, then the MIDI system. Port
// name lines would stand before MIDISystem, but none appear because no port is kept by name here.
// The header's extern declaration gives this constant external linkage, which a namespace-scope
// const would otherwise lack.
const char* const DEFAULT_FILE = "MIDIThru=-1\n"
                                 "MIDIPort=0\n"
                                 "DeviceID=0\n"
                                 "PauseTime=200\n"
                                 "TextEditWarn=1\n"
                                 "SamplerType=2\n"
                                 "Hotkey 'Knob1 Up'=65\n"
                                 "Hotkey 'Knob1 Down'=81\n"
                                 "Hotkey 'Knob1 Push'=87\n"
                                 "Hotkey 'Knob2 Up'=90\n"
                                 "Hotkey 'Knob2 Down'=83\n"
                                 "Hotkey 'Knob2 Push'=88\n"
                                 "Hotkey 'Knob3 Up'=69\n"
                                 "Hotkey 'Knob3 Down'=68\n"
                                 "Hotkey 'Knob3 Push'=67\n"
                                 "Hotkey 'Knob4 Up'=82\n"
                                 "Hotkey 'Knob4 Down'=70\n"
                                 "Hotkey 'Knob4 Push'=86\n"
                                 "Hotkey 'Knob5 Up'=84\n"
                                 "Hotkey 'Knob5 Down'=71\n"
                                 "Hotkey 'Knob5 Push'=66\n"
                                 "Hotkey 'Function 1'=340\n"
                                 "Hotkey 'Function 2'=341\n"
                                 "Hotkey 'Function 3'=342\n"
                                 "Hotkey 'Function 4'=343\n"
                                 "Hotkey 'Function 5'=344\n"
                                 "Hotkey 'Function 6'=345\n"
                                 "Hotkey 'Play'=49\n"
                                 "Hotkey 'Edit'=50\n"
                                 "Hotkey 'Rec'=51\n"
                                 "Hotkey 'Disk'=52\n"
                                 "Hotkey 'Utility'=53\n"
                                 "Hotkey 'Command'=54\n"
                                 "Hotkey 'Assignable'=55\n"
                                 "Hotkey 'Audition'=56\n"
                                 "Hotkey 'Cmd+Assignable'=57\n"
                                 "Hotkey 'Cmd+Audition'=48\n"
                                 "MIDISystem=auto\n";

// The handler keeps a reference to `seen`, so that object must outlive the returned expectation.
palomet_gui_test::ExpectDialogDoing<wxMessageDialog> RecordBox(int answer, SeenBox& seen) {
  return palomet_gui_test::ExpectDialogDoing<wxMessageDialog>(
      [&seen](wxMessageDialog* box) {
        seen.Message = box->GetMessage();
        seen.Caption = box->GetCaption();
        seen.Style = box->GetMessageDialogStyle();
      },
      answer);
}

// `path` is copied into the handler, but `seen` stays a plain pointer and must live until the
// dialog has been answered. Null means the caller does not care what was shown.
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
  // GetPath drops the program's file name and leaves no trailing separator: /opt/t/tests gives
  // /opt/t. ProgramPath therefore adds the slash itself.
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

// The window goes first, while its macros folder still exists. The settings file is left in place;
// the next SetUp removes it.
void SettingsWindowTest::TearDown() {
  CloseWindow();
  RemoveAll(ProgramPath("macros"));
  WindowTest::TearDown();
}

// Overwrites the pointer without deleting an earlier window, so call CloseWindow before opening a
// second one.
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
    // Makes a further call do nothing, as when TearDown runs after a test that closed the window
    // itself.
    Window = nullptr;
    palomet_gui_test::Pump(2);
  }
}

std::string SettingsWindowTest::IniPath() {
  return ProgramPath("palomet.ini");
}

// The result of mkdir is ignored because the folder already exists from the second macro on.
std::string SettingsWindowTest::WriteMacro(const std::string& name, const std::string& text) {
  ::mkdir(ProgramPath("macros").c_str(), 0755);
  const std::string path = ProgramPath("macros/" + name);
  WriteFile(path, text);
  return path;
}

// The match is case-sensitive, and a name not in the list gives wxNOT_FOUND. The window must be
// open.
int SettingsWindowTest::ItemOf(const std::string& name) {
  return Window->MacroChoice->FindString(wxString::FromUTF8(name), true);
}

wxButton* SettingsWindowTest::RunButton() {
  // It reads "Stop" while a run goes on.
  wxButton* run = Window->RunButton;
  if (run == nullptr || (run->GetLabel() != "Run" && run->GetLabel() != "Stop")) {
    ADD_FAILURE() << "no Run button";
    return nullptr;
  }
  return run;
}

// ProcessEvent runs the click's handler before it returns. If the button is missing, RunButton has
// already recorded the failure and no click is sent.
void SettingsWindowTest::PressRun(bool waitForRun) {
  if (wxButton* run = RunButton()) {
    wxCommandEvent click(wxEVT_BUTTON, run->GetId());
    click.SetEventObject(run);
    run->GetEventHandler()->ProcessEvent(click);
  }
  if (waitForRun) {
    WaitForRun();
  }
}

} // namespace palomet_settings_test
