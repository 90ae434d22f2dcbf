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
namespace {

// The program's end of each pipe is given to it; ours are these.
struct Pipes {
  int In = -1;  // its standard input, written by us
  int Out = -1; // its standard output, read by us
  int Err = -1; // its standard error, read by us
};

void Close(int& fd) {
  if (fd >= 0) {
    close(fd);
    fd = -1;
  }
}

// Starts `argv` with its standard streams on new pipes; answers its process
// id, or -1 (with `pipes` closed) when it could not be started.
pid_t Start(const std::vector<std::string>& argv, Pipes& pipes) {
  int in[2], out[2], err[2];
  if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0) {
    return -1;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) {
    posix_spawn_file_actions_addclose(&actions, fd);
  }
  std::vector<std::string> copy = argv;
  std::vector<char*> args;
  for (std::string& arg : copy) {
    args.push_back(arg.data());
  }
  args.push_back(nullptr);
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(in[0]);
  close(out[1]);
  close(err[1]);
  pipes = {in[1], out[0], err[0]};
  if (rc != 0) {
    Close(pipes.In);
    Close(pipes.Out);
    Close(pipes.Err);
    return -1;
  }
  return pid;
}

// Feeds `input` and collects both output streams until the program has
// closed them, or kills it at `deadline`.
void Exchange(pid_t pid, Pipes& pipes, const std::string& input,
              std::chrono::steady_clock::time_point deadline, CommandResult& result) {
  std::size_t written = 0;
  if (input.empty()) {
    Close(pipes.In);
  }
  bool outOpen = true, errOpen = true;
  while (outOpen || errOpen) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      kill(pid, SIGKILL);
      break;
    }
    pollfd fds[3] = {{pipes.Out, static_cast<short>(outOpen ? POLLIN : 0), 0},
                     {pipes.Err, static_cast<short>(errOpen ? POLLIN : 0), 0},
                     {pipes.In, static_cast<short>(pipes.In >= 0 ? POLLOUT : 0), 0}};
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
    if (pipes.In >= 0 && (fds[2].revents & (POLLOUT | POLLERR | POLLHUP))) {
      ssize_t n = write(pipes.In, input.data() + written, input.size() - written);
      if (n > 0) {
        written += static_cast<std::size_t>(n);
      }
      if (n <= 0 || written == input.size()) {
        Close(pipes.In);
      }
    }
  }
}

// Waits for the program's end and tells how it ended.
void Reap(pid_t pid, CommandResult& result) {
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFEXITED(status)) {
    result.ExitCode = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    result.Signal = WTERMSIG(status);
  }
}

} // namespace

CommandResult RunCommand(const std::vector<std::string>& argv, const std::string& input,
                         std::chrono::milliseconds timeout, const WhileRunning& whileRunning) {
  CommandResult result;
  Pipes pipes;
  const pid_t pid = Start(argv, pipes);
  if (pid < 0) {
    result.Err = "could not start " + argv[0];
    return result;
  }
  std::thread beside;
  if (whileRunning) {
    beside = std::thread(whileRunning, pid);
  }
  // A program that ends before it has read its input must not end us.
  signal(SIGPIPE, SIG_IGN);
  Exchange(pid, pipes, input, std::chrono::steady_clock::now() + timeout, result);
  Close(pipes.In);
  Close(pipes.Out);
  Close(pipes.Err);
  if (beside.joinable()) {
    beside.join();
  }
  Reap(pid, result);
  return result;
}

} // namespace palomet_test
