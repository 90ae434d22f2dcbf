// The one test main of the window test programs (window, settings and macro
// panel, help book): wx with its GUI part around GoogleTest. The display is
// the one DISPLAY names, or, when none is set, a private Xvfb server started
// for the run, with a window manager, as a user's desktop has one. What a program needs besides (a
// JACK server for the window tests, the CHM handler for the help tests) it registers as a
// GoogleTest environment of its own.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <wx/app.h>
#include <wx/filename.h>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>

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

// Stops a server or manager started for the run.
void Stop(pid_t pid) {
  if (pid > 0) {
    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
  }
}

// Starts "Xvfb -displayfd", which picks a free display number itself and
// writes it to the pipe once the server is ready, and points DISPLAY at it.
// The screen is 1024x768 unless PALOMET_TEST_SCREEN names another (a test of
// the desktop at twice its scale needs twice the room). Answers its process
// id, or -1.
pid_t StartXvfb() {
  const char* requested = std::getenv("PALOMET_TEST_SCREEN");
  const std::string screen = requested != nullptr && *requested != '\0' ? requested : "1024x768x24";
  int fds[2];
  if (::pipe(fds) != 0) {
    return -1;
  }
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    const std::string fd = std::to_string(fds[1]);
    ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten",
             "tcp", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(fds[1]);
  std::string number;
  char c = 0;
  while (pid > 0 && ::read(fds[0], &c, 1) == 1 && c != '\n') {
    number += c;
  }
  ::close(fds[0]);
  if (pid < 0) {
    return -1;
  }
  if (number.empty()) {
    Stop(pid);
    return -1;
  }
  ::setenv("DISPLAY", (":" + number).c_str(), 1);
  return pid;
}

// Starts openbox, with the tests' own settings, on the display DISPLAY names
// and waits until it manages the screen (it runs its start-up command only
// then), for ten seconds at most. Answers its process id, or -1.
pid_t StartWindowManager() {
  char folder[] = "/tmp/palomet-test-wm-XXXXXX";
  if (::mkdtemp(folder) == nullptr) {
    return -1;
  }
  const std::string ready = std::string(folder) + "/ready";
  const pid_t pid = ::fork();
  if (pid == 0) {
    // Its notes (no menu file, say) would fill every test's output.
    const int quiet = ::open("/dev/null", O_WRONLY);
    ::dup2(quiet, STDOUT_FILENO);
    ::dup2(quiet, STDERR_FILENO);
    ::execlp("openbox", "openbox", "--sm-disable", "--config-file", PALOMET_TEST_WM_CONFIG,
             "--startup", ("touch " + ready).c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  bool managing = false;
  for (int waited = 0; pid > 0 && waited < 10000 && !managing; waited += 20) {
    struct stat info {};
    managing = ::stat(ready.c_str(), &info) == 0;
    if (!managing && ::waitpid(pid, nullptr, WNOHANG) == pid) {
      break;
    }
    ::usleep(20 * 1000);
  }
  ::unlink(ready.c_str());
  ::rmdir(folder);
  if (!managing) {
    Stop(pid);
    return -1;
  }
  return pid;
}

} // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (GTEST_FLAG_GET(list_tests)) {
    return RUN_ALL_TESTS();
  }

  pid_t xvfb = 0;
  pid_t windowManager = 0;
  if (std::getenv("DISPLAY") == nullptr || *std::getenv("DISPLAY") == '\0') {
    xvfb = StartXvfb();
    if (xvfb < 0) {
      std::fprintf(stderr, "No display (DISPLAY is not set), and Xvfb could not be started.\n");
      return 1;
    }
    windowManager = StartWindowManager();
    if (windowManager < 0) {
      std::fprintf(stderr, "The window manager (openbox) could not be started on the tests' "
                           "display.\n");
      Stop(xvfb);
      return 1;
    }
  }
  ::setenv("NO_AT_BRIDGE", "1", 1);
  // A temporary folder of our own, so that the check for left-over picture
  // files sees only this program's files, not those of a parallel test run.
  char tempDir[] = "/tmp/palomet-gui-test-XXXXXX";
  if (::mkdtemp(tempDir) == nullptr) {
    std::perror("mkdtemp");
    return 1;
  }
  ::setenv("TMPDIR", tempDir, 1);

  int result = 1;
  wxApp::SetInstance(new wxApp);
  if (wxEntryStart(argc, argv)) {
    wxSetAssertHandler(ReportAssert);
    wxTheApp->SetExitOnFrameDelete(false);
    wxInitAllImageHandlers();
    UnexpectedDialogHook unexpected;
    unexpected.Register();

    result = RUN_ALL_TESTS();

    unexpected.Unregister();
    wxEntryCleanup();
  } else {
    std::fprintf(stderr, "wx could not start its GUI part\n");
  }
  wxFileName::Rmdir(tempDir, wxPATH_RMDIR_RECURSIVE);

  Stop(windowManager);
  Stop(xvfb);
  return result;
}
