// Test main for the desktop program: the private JACK server, then wx with
// its GUI part on the display given in DISPLAY (the test runner starts Xvfb).
#include "gui_fixture.h"

#include <cstdio>
#include <cstdlib>

#include <wx/filename.h>
#include <wx/init.h>
#include <wx/modalhook.h>

namespace {

// wx's own assertions, wxTEST_DIALOG's among them, fail the running test
// instead of opening the assert dialog; set after start-up, so this holds in
// release builds too.
void ReportAssert(const wxString& file, int line, const wxString& func, const wxString& cond,
                  const wxString& msg) {
  ADD_FAILURE() << "wx assertion at " << file << ":" << line << " in " << func << ": " << cond
                << " " << msg;
}

// A modal dialog outside every wxTEST_DIALOG would block the run.
class UnexpectedDialogHook : public wxModalDialogHook {
protected:
  int Enter(wxDialog* dialog) override {
    wxString text = dialog->GetTitle();
    if (auto* box = dynamic_cast<wxMessageDialog*>(dialog)) {
      text = box->GetCaption() + ": " + box->GetMessage();
    }
    ADD_FAILURE() << "unexpected modal dialog: " << text;
    return wxID_CANCEL;
  }
  void Exit(wxDialog*) override {}
};

} // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (GTEST_FLAG_GET(list_tests)) {
    return RUN_ALL_TESTS();
  }
  if (std::getenv("DISPLAY") == nullptr || *std::getenv("DISPLAY") == '\0') {
    std::fprintf(stderr, "The window tests need a display (DISPLAY is not set).\n");
    return 1;
  }
  setenv("NO_AT_BRIDGE", "1", 1);
  // A temporary folder of our own, so that the check for left-over picture
  // files sees only this program's files, not those of a parallel test run.
  char tempDir[] = "/tmp/palomet-gui-test-XXXXXX";
  if (mkdtemp(tempDir) == nullptr) {
    std::perror("mkdtemp");
    return 1;
  }
  setenv("TMPDIR", tempDir, 1);
  palomet_test::UseJackServer();

  wxApp::SetInstance(new wxApp);
  if (!wxEntryStart(argc, argv)) {
    std::fprintf(stderr, "wx could not start its GUI part\n");
    return 1;
  }
  wxSetAssertHandler(ReportAssert);
  wxTheApp->SetExitOnFrameDelete(false);
  wxInitAllImageHandlers();
  UnexpectedDialogHook unexpected;
  unexpected.Register();

  const int result = RUN_ALL_TESTS();

  unexpected.Unregister();
  wxEntryCleanup();
  wxFileName::Rmdir(tempDir, wxPATH_RMDIR_RECURSIVE);
  return result;
}
