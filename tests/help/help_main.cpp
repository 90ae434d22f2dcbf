// Test main for the help book and picture tests. The help controller shows a
// busy cursor while it adds a book, so wx starts with its GUI part, and that
// needs a display: without one, a private Xvfb server is started for the run.
#include "chm_fs_handler.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/filesys.h>
#include <wx/image.h>
#include <wx/init.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Starts "Xvfb -displayfd", which picks a free display number itself and
// writes it to the pipe once the server is ready. Returns its process id.
pid_t StartXvfb() {
  int fds[2];
  if (pipe(fds) != 0)
    return -1;
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    std::string fd = std::to_string(fds[1]);
    execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "640x480x24", "-nolisten",
           "tcp", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  std::string number;
  char c;
  while (pid > 0 && read(fds[0], &c, 1) == 1 && c != '\n')
    number += c;
  close(fds[0]);
  if (pid < 0 || number.empty())
    return -1;
  setenv("DISPLAY", (":" + number).c_str(), 1);
  return pid;
}

} // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  if (testing::GTEST_FLAG(list_tests))
    return RUN_ALL_TESTS();

  pid_t xvfb = 0;
  if (!std::getenv("DISPLAY") || !*std::getenv("DISPLAY")) {
    xvfb = StartXvfb();
    if (xvfb < 0) {
      std::fprintf(stderr, "no display, and Xvfb could not be started\n");
      return 1;
    }
  }
  setenv("NO_AT_BRIDGE", "1", 1);

  wxApp::SetInstance(new wxApp);
  int result = 1;
  if (wxEntryStart(argc, argv)) {
    wxInitAllImageHandlers();
    wxFileSystem::AddHandler(new ChmFSHandler);
    result = RUN_ALL_TESTS();
    wxEntryCleanup();
  } else {
    std::fprintf(stderr, "wx could not start its GUI part\n");
  }

  if (xvfb > 0) {
    kill(xvfb, SIGTERM);
    waitpid(xvfb, nullptr, 0);
  }
  return result;
}
