// Where the program's own files are, for an installed and a portable copy.
#include "program_files.h"
#include "settings_file.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

// Folder and file names under the places below; the same for both kinds of
// copy, so that a portable copy's folder looks like the shared one.
const char* const PROGRAM_FOLDER = "palomet";
const char* const HELP_BOOK_NAME = "palomet_help.chm";
const char* const MACROS_FOLDER = "macros";

std::string WithoutTrailingSeparator(std::string path) {
  while (path.size() > 1 && path.back() == '/') {
    path.pop_back();
  }
  return path;
}

// The path's parts, without empty ones ("a//b", a trailing "/").
std::vector<std::string> Parts(const std::string& path) {
  std::vector<std::string> parts;
  std::size_t from = 0;
  while (from <= path.size()) {
    std::size_t to = path.find('/', from);
    if (to == std::string::npos) {
      to = path.size();
    }
    if (to > from) {
      parts.push_back(path.substr(from, to - from));
    }
    from = to + 1;
  }
  return parts;
}

// An absolute path without "." and "..", by its text alone.
std::string Normal(const std::string& absolute) {
  std::vector<std::string> kept;
  for (std::string& part : Parts(absolute)) {
    if (part == "..") {
      if (!kept.empty()) {
        kept.pop_back();
      }
    } else if (part != ".") {
      kept.push_back(std::move(part));
    }
  }
  std::string normal;
  for (const std::string& part : kept) {
    normal += "/" + part;
  }
  return normal.empty() ? "/" : normal;
}

// Absolute, without "." and "..", and with every symlink of the part that
// exists resolved: two paths name the same folder exactly when these agree.
// Plain POSIX calls, not std::filesystem: this runs at every start, and
// std::filesystem alone brought 128 kB more of the C++ library into memory
// (BENCHMARKS.md).
std::string Resolved(const std::string& path) {
  std::string absolute = path;
  if (absolute.empty() || absolute[0] != '/') {
    char here[PATH_MAX];
    absolute = (getcwd(here, sizeof here) != nullptr ? std::string(here) : "") + "/" + path;
  }
  // The longest leading part that exists, resolved; the rest as written.
  std::string existing = absolute;
  std::string rest;
  for (;;) {
    if (char* real = realpath(existing.c_str(), nullptr)) {
      std::string resolved = real;
      std::free(real);
      return Normal(rest.empty() ? resolved : resolved + "/" + rest);
    }
    const std::size_t cut = existing.find_last_of('/');
    if (cut == std::string::npos || existing == "/") {
      return Normal(absolute);
    }
    rest = existing.substr(cut + 1) + (rest.empty() ? "" : "/" + rest);
    existing = cut == 0 ? "/" : existing.substr(0, cut);
  }
}

// The folder that holds `path`; "" for a bare name.
std::string ParentOf(const std::string& path) {
  const std::string trimmed = WithoutTrailingSeparator(path);
  const std::size_t cut = trimmed.find_last_of('/');
  if (cut == std::string::npos) {
    return "";
  }
  return cut == 0 ? "/" : trimmed.substr(0, cut);
}

std::string Join(const std::string& folder, const std::string& name) {
  return folder == "/" ? folder + name : folder + "/" + name;
}

// An XDG base folder: the variable when it holds an absolute path (the XDG
// rules say to ignore a relative one), else the fallback under the home
// folder; "" when there is no home folder either.
std::string XdgFolder(const EnvironmentLookup& environment, const char* variable,
                      const char* fallbackUnderHome) {
  const std::string value = environment(variable);
  if (!value.empty() && value[0] == '/') {
    return WithoutTrailingSeparator(value);
  }
  const std::string home = environment("HOME");
  if (!home.empty() && home[0] == '/') {
    return Join(WithoutTrailingSeparator(home), fallbackUnderHome);
  }
  return "";
}

std::string InXdgFolder(const std::string& base, const char* name) {
  return base.empty() ? base : Join(Join(base, PROGRAM_FOLDER), name);
}

} // namespace

std::string ProgramFiles::HelpBook() const {
  return Join(SharedDir, HELP_BOOK_NAME);
}

std::string ProgramFiles::SettingsDir() const {
  return ParentOf(SettingsFile);
}

InstallLayout GetLayout_Install() {
  return {PALOMET_INSTALL_BINDIR, PALOMET_INSTALL_DATADIR};
}

std::string GetVariable_Environment(const char* name) {
  const char* value = std::getenv(name);
  if (value != nullptr && *value != '\0') {
    return value;
  }
  // A login always sets HOME, but a program started by a service manager or
  // through `env -i` may have none; the account still has a home folder.
  if (std::strcmp(name, "HOME") == 0) {
    if (const passwd* account = getpwuid(getuid()); account != nullptr && account->pw_dir) {
      return account->pw_dir;
    }
  }
  return "";
}

std::string GetPath_Executable() {
  std::string path(256, '\0');
  for (;;) {
    const ssize_t length = readlink("/proc/self/exe", &path[0], path.size());
    if (length < 0) {
      return "";
    }
    if (static_cast<size_t>(length) < path.size()) {
      path.resize(static_cast<size_t>(length));
      return path;
    }
    path.resize(path.size() * 2);
  }
}

ProgramFiles Locate_ProgramFiles(const std::string& executable,
                                 const EnvironmentLookup& environment,
                                 const InstallLayout& layout) {
  ProgramFiles files;
  files.ProgramDir = Resolved(ParentOf(Resolved(executable)));
  files.Installed = files.ProgramDir == Resolved(layout.BinDir);

  const std::string configHome = XdgFolder(environment, "XDG_CONFIG_HOME", ".config");
  const std::string dataHome = XdgFolder(environment, "XDG_DATA_HOME", ".local/share");
  const std::string xdgSettings = InXdgFolder(configHome, SETTINGS_FILE_NAME);

  if (files.Installed) {
    files.SharedDir = Join(Resolved(layout.DataDir), PROGRAM_FOLDER);
    files.SettingsFile = xdgSettings;
    files.UserMacroDir = InXdgFolder(dataHome, MACROS_FOLDER);
    files.MacroDirs.push_back(Join(files.SharedDir, MACROS_FOLDER));
    if (!files.UserMacroDir.empty()) {
      files.MacroDirs.push_back(files.UserMacroDir);
    }
    return files;
  }

  files.SharedDir = files.ProgramDir;
  // A portable copy that cannot write beside itself (unpacked read-only, or
  // owned by someone else) would lose every change; the user's own folder
  // keeps them. A settings file already there is the user's choice and wins.
  const std::string beside = Join(files.ProgramDir, SETTINGS_FILE_NAME);
  struct stat status;
  const bool besideExists = stat(beside.c_str(), &status) == 0;
  const bool folderWritable = access(files.ProgramDir.c_str(), W_OK) == 0;
  files.SettingsFile = besideExists || folderWritable ? beside : xdgSettings;
  files.UserMacroDir = Join(files.ProgramDir, MACROS_FOLDER);
  files.MacroDirs.push_back(files.UserMacroDir);
  return files;
}

ProgramFiles Locate_ProgramFiles() {
  return Locate_ProgramFiles(GetPath_Executable(), GetVariable_Environment);
}

bool Make_Folder(const std::string& folder, std::string& reason) {
  if (folder.empty()) {
    reason = "no folder given";
    return false;
  }
  // Each folder on the way, from the top: mkdir makes one level at a time.
  std::string partial = folder[0] == '/' ? "/" : "";
  for (const std::string& part : Parts(folder)) {
    partial += (partial.empty() || partial.back() == '/' ? "" : "/") + part;
    if (mkdir(partial.c_str(), 0700) == 0) {
      continue;
    }
    const int made = errno;
    struct stat status;
    if (made == EEXIST && stat(partial.c_str(), &status) == 0) {
      if (S_ISDIR(status.st_mode)) {
        continue;
      }
      reason = partial + ": " + std::strerror(ENOTDIR);
      return false;
    }
    reason = partial + ": " + std::strerror(made);
    return false;
  }
  return true;
}

const char* GetVersion_Program() {
  return PALOMET_VERSION;
}
