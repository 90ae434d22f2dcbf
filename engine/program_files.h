// Where the program's own files are: whether this copy is installed or
// portable, and from that the folder of its shared files (help book, shipped
// macros), its settings file and its macro folders.
//
// An installed copy keeps nothing of the user's beside itself (a system
// folder is not the user's to write into): settings and the user's own macros
// go to the XDG folders in the user's home. A portable copy (the build
// folder, a copy unpacked anywhere) keeps everything beside itself, as long
// as it may write there.
#pragma once

#include <functional>
#include <string>
#include <vector>

/// Looks up an environment variable; "" when it is unset.
using EnvironmentLookup = std::function<std::string(const char* name)>;

/// The folders that a build configured for an installed copy, as absolute
/// paths.
struct InstallLayout {
  std::string BinDir;  ///< where installed programs go (PREFIX/bin)
  std::string DataDir; ///< where shared data goes (PREFIX/share)
};

/// The places of one copy of the program.
struct ProgramFiles {
  bool Installed = false;
  std::string ProgramDir; ///< the executable's folder, symlinks resolved
  std::string SharedDir;  ///< help book and shipped macros
  /// The settings file; "" when there is no place for it (no home folder
  /// known and the program's folder not writable).
  std::string SettingsFile;
  std::vector<std::string> MacroDirs; ///< the folders to list, in listing order
  std::string UserMacroDir;           ///< where the user's own macros are written; may be ""

  /// The help book in the shared folder.
  std::string HelpBook() const;
  /// The folder that holds the settings file.
  std::string SettingsDir() const;
};

/// The layout this build was configured for.
InstallLayout GetLayout_Install();

/// The variable `name` of this process's environment; HOME, when unset,
/// falls back to the user's entry in the account database.
std::string GetVariable_Environment(const char* name);

/// The full path of the running program's executable, symlinks resolved.
std::string GetPath_Executable();

/// The places of the copy whose executable is `executable`, for a user whose
/// environment `environment` answers.
ProgramFiles Locate_ProgramFiles(const std::string& executable,
                                 const EnvironmentLookup& environment,
                                 const InstallLayout& layout = GetLayout_Install());

/// The places of the running program.
ProgramFiles Locate_ProgramFiles();

/// Makes `folder` and every missing folder above it (new ones private to the
/// user, as the XDG folders are meant to be). False with the system's reason
/// when it cannot.
bool Make_Folder(const std::string& folder, std::string& reason);

/// The program's version, as --version and the About box show it.
const char* GetVersion_Program();
