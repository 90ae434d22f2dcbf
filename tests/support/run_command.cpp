/*
 * Gives a child program three pipes as its standard streams and serves them from one poll loop
 * until both output pipes end or the deadline passes. The callback thread starts once the child
 * exists and is joined before waitpid collects the status. A failed pipe or spawn returns early,
 * with ExitCode still -1.
 */
#include "run_command.h"

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace palomet_test {

CommandResult RunCommand(const std::vector<std::string>& argv, const std::string& input,
                         std::chrono::milliseconds timeout, const WhileRunning& whileRunning) {
  CommandResult result;
  int in[2], out[2], err[2];
  if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0) {
    return result;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  // The child keeps only descriptors 0, 1 and 2. A leftover copy of in[1] would stop it from ever
  // seeing the end of its own input.
  for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) {
    posix_spawn_file_actions_addclose(&actions, fd);
  }
  std::vector<char*> args;
  std::vector<std::string> copy = argv;
  for (std::string& arg : copy) {
    args.push_back(arg.data());
  }
  args.push_back(nullptr);
  pid_t pid;
  // The path is used as given, without a PATH search, and a failure comes back as the return
  // value.
  int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // While the parent held the write ends, reading out[0] and err[0] would never reach end of file.
  close(in[0]);
  close(out[1]);
  close(err[1]);
  if (rc != 0) {
    close(in[1]);
    close(out[0]);
    close(err[0]);
    result.Err = "could not start " + argv[0];
    return result;
  }
  std::thread beside;
  if (whileRunning) {
    beside = std::thread(whileRunning, pid);
  }
  // Writing to a child that has closed its input now fails in write() instead of killing the test
  // program. The setting is process-wide and stays.
  signal(SIGPIPE, SIG_IGN);
  std::size_t written = 0;
  if (input.empty()) {
    close(in[1]);
    in[1] = -1;
  }
  auto deadline = std::chrono::steady_clock::now() + timeout;
  bool outOpen = true, errOpen = true;
  while (outOpen || errOpen) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      kill(pid, SIGKILL);
      break;
    }
    // Poll skips a negative descriptor, so in[1] at -1 drops out.
    pollfd fds[3] = {{out[0], static_cast<short>(outOpen ? POLLIN : 0), 0},
                     {err[0], static_cast<short>(errOpen ? POLLIN : 0), 0},
                     {in[1], static_cast<short>(in[1] >= 0 ? POLLOUT : 0), 0}};
    if (poll(fds, 3, static_cast<int>(left.count())) < 0) {
      continue;
    }
    char buffer[4096];
    for (int i = 0; i < 2; ++i) {
      if (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) {
        ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
        if (n > 0) {
          (i == 0 ? result.Out : result.Err).append(buffer, static_cast<std::size_t>(n));
        } else {
          (i == 0 ? outOpen : errOpen) = false;
        }
      }
    }
    if (in[1] >= 0 && (fds[2].revents & (POLLOUT | POLLERR | POLLHUP))) {
      ssize_t n = write(in[1], input.data() + written, input.size() - written);
      if (n > 0) {
        written += static_cast<std::size_t>(n);
      }
      // A short write keeps the pipe open: 4096 of 10000 bytes written leaves 5904 for later
      // rounds.
      if (n <= 0 || written == input.size()) {
        close(in[1]);
        in[1] = -1;
      }
    }
  }
  if (in[1] >= 0) {
    close(in[1]);
  }
  close(out[0]);
  close(err[0]);
  if (beside.joinable()) {
    beside.join();
  }
  // After a time-out kill, Signal is SIGKILL and ExitCode stays -1.
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFEXITED(status)) {
    result.ExitCode = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    result.Signal = WTERMSIG(status);
  }
  return result;
}

} // namespace palomet_test
