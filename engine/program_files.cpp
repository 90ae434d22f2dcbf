// Where the program's own files are, for an installed and a portable copy.
#include "program_files.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Folder and file names under the places below; the same for both kinds of
// copy, so that a portable copy's folder looks like the shared one.
const char* const PROGRAM_FOLDER = "palomet";
const char* const SETTINGS_FILE_NAME = "palomet.ini";
const char* const HELP_BOOK_NAME = "palomet_help.chm";
const char* const MACROS_FOLDER = "macros";

std::string WithoutTrailingSeparator(std::string path) {
  while (path.size() > 1 && path.back() == '/') {
    path.pop_back();
  }
  return path;
}

// Absolute, without "." and "..", and with every symlink of the part that
// exists resolved: two paths name the same folder exactly when these agree.
std::string Resolved(const std::string& path) {
  std::error_code error;
  fs::path resolved = fs::weakly_canonical(path, error);
  if (error) {
    resolved = fs::absolute(path, error).lexically_normal();
  }
  return WithoutTrailingSeparator(resolved.string());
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
  return SettingsFile.empty() ? SettingsFile : fs::path(SettingsFile).parent_path().string();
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
  files.ProgramDir = Resolved(fs::path(Resolved(executable)).parent_path().string());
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
  std::error_code error;
  const bool besideExists = fs::exists(beside, error);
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
  std::string partial;
  for (const fs::path& part : fs::path(folder)) {
    partial = (fs::path(partial) / part).string();
    if (part == "/" || part.empty()) {
      continue;
    }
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
