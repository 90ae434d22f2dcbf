#include "atomic_file.h"

#include <cerrno>
#include <cstdio>

#include <csignal>

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

bool WriteAll(int fd, const std::string& text) {
  const char* p = text.data();
  std::size_t left = text.size();
  while (left > 0) {
    const ssize_t written = ::write(fd, p, left);
    if (written < 0) {
      if (errno == EINTR) {
        continue;
      }
      return false;
    }
    p += written;
    left -= static_cast<std::size_t>(written);
  }
  return true;
}

// Makes a rename in the folder of `path` survive a power cut. The new file
// is in place already, so a failure here loses nothing that is not lost
// anyway and is not reported.
void SyncFolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
}

// Gives `fresh` the name `path` unless a file has it already. A rename that
// refuses to replace where the file system knows one; elsewhere a second
// link, which fails just the same on a name that is taken.
int RenameIfFree(const std::string& fresh, const std::string& path) {
#ifdef SYS_renameat2
  constexpr unsigned NO_REPLACE = 1; // RENAME_NOREPLACE
  if (::syscall(SYS_renameat2, AT_FDCWD, fresh.c_str(), AT_FDCWD, path.c_str(), NO_REPLACE) == 0) {
    return 0;
  }
  if (errno != EINVAL && errno != ENOSYS) {
    return errno;
  }
#endif
  if (::link(fresh.c_str(), path.c_str()) != 0) {
    return errno;
  }
  ::unlink(fresh.c_str());
  return 0;
}

// The file a symbolic link at `path` leads to (through every link on the
// way), so that a replacement lands there and the link stays; `path` itself
// when it is no link. ELOOP for a ring of links.
int FollowLinks(const std::string& path, std::string& target) {
  target = path;
  for (int hop = 0; hop < 40; ++hop) {
    struct stat status {};
    if (::lstat(target.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) {
      return 0; // no such file yet, or a file: written under this name
    }
    std::string link(static_cast<std::size_t>(status.st_size > 0 ? status.st_size : 255) + 1, '\0');
    const ssize_t length = ::readlink(target.c_str(), &link[0], link.size());
    if (length < 0) {
      return errno;
    }
    link.resize(static_cast<std::size_t>(length));
    const std::size_t slash = target.rfind('/');
    if (!link.empty() && link[0] != '/' && slash != std::string::npos) {
      link = target.substr(0, slash + 1) + link;
    }
    target = link;
  }
  return ELOOP;
}

// Keeps a write beyond the size limit (ulimit -f) from ending the program:
// the write fails with EFBIG instead, and the save says so. The signal is
// held for this thread only while it writes, and one it raised is taken.
class FileSizeSignalHeld {
public:
  FileSizeSignalHeld() {
    sigemptyset(&Held);
    sigaddset(&Held, SIGXFSZ);
    Blocked = ::pthread_sigmask(SIG_BLOCK, &Held, &Before) == 0;
  }
  ~FileSizeSignalHeld() {
    if (!Blocked) {
      return;
    }
    const timespec now{0, 0};
    while (::sigtimedwait(&Held, nullptr, &now) == SIGXFSZ) {
    }
    ::pthread_sigmask(SIG_SETMASK, &Before, nullptr);
  }
  FileSizeSignalHeld(const FileSizeSignalHeld&) = delete;
  FileSizeSignalHeld& operator=(const FileSizeSignalHeld&) = delete;

private:
  sigset_t Held;
  sigset_t Before;
  bool Blocked = false;
};

} // namespace

int Write_AtomicFile(const std::string& named, const std::string& text, AtomicFileTarget target) {
  std::string path = named;
  if (target == ATOMIC_REPLACE) {
    if (const int error = FollowLinks(named, path); error != 0) {
      return error;
    }
  }
  FileSizeSignalHeld sizeLimit;
  const std::string fresh = path + ".tmp-" + std::to_string(static_cast<long>(::getpid()));
  int fd = ::open(fresh.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0 && errno == EEXIST) {
    // Left behind by an earlier process that had the same number.
    ::unlink(fresh.c_str());
    fd = ::open(fresh.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  }
  if (fd < 0) {
    return errno;
  }
  if (target == ATOMIC_REPLACE) {
    struct stat previous {};
    if (::stat(path.c_str(), &previous) == 0 && S_ISREG(previous.st_mode)) {
      ::fchmod(fd, previous.st_mode & 07777);
    }
  }
  int error = 0;
  if (!WriteAll(fd, text) || ::fsync(fd) != 0) {
    error = errno;
  }
  if (::close(fd) != 0 && error == 0) {
    error = errno;
  }
  if (error == 0) {
    if (target == ATOMIC_REPLACE) {
      error = std::rename(fresh.c_str(), path.c_str()) == 0 ? 0 : errno;
    } else {
      error = RenameIfFree(fresh, path);
    }
  }
  if (error != 0) {
    ::unlink(fresh.c_str());
    return error;
  }
  SyncFolderOf(path);
  return 0;
}
