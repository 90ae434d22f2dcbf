// Where the program finds its files: installed copies against portable ones,
// the XDG folders with their variables set, empty, relative or missing, and a
// portable copy in a folder it may not write to. Every copy here is a file in
// a temporary tree that stands for a prefix; nothing is installed.
#include "program_files.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <pwd.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

using Environment = std::map<std::string, std::string>;

EnvironmentLookup LookupIn(const Environment& environment) {
  return [environment](const char* name) {
    auto found = environment.find(name);
    return found == environment.end() ? std::string() : found->second;
  };
}

void Touch(const fs::path& file) {
  fs::create_directories(file.parent_path());
  std::ofstream(file) << "";
}

// Makes `folder` read-only for this process, the way an unpacked copy on a
// read-only medium or in someone else's folder is. Root may write through any
// permission bits, so for root the folder becomes a read-only bind mount in a
// mount namespace of this process alone (gone when the process ends); for
// anyone else the permission bits do. "" when done, else why not.
std::string MakeReadOnly(const fs::path& folder) {
  if (geteuid() != 0) {
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
    return "";
  }
  static bool ownNamespace = false;
  if (!ownNamespace) {
    if (unshare(CLONE_NEWNS) != 0) {
      return std::string("unshare: ") + std::strerror(errno);
    }
    // Otherwise the bind mount would show in the namespace we came from.
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
      return std::string("making mounts private: ") + std::strerror(errno);
    }
    ownNamespace = true;
  }
  const char* path = folder.c_str();
  if (mount(path, path, nullptr, MS_BIND, nullptr) != 0 ||
      mount(nullptr, path, nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) {
    return std::string("read-only bind mount: ") + std::strerror(errno);
  }
  return "";
}

// A temporary tree standing for a prefix with an installed copy in it, a
// merged-/usr style link to its bin folder, links to the installed program,
// and portable copies beside it.
class ProgramFilesTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_FALSE(Temp.Path().empty()) << std::strerror(errno);
    // The checks compare resolved paths, and the temporary folder itself may
    // lie behind a link.
    Root = fs::canonical(Temp.Path());
    Touch(Root / "usr/bin/palomet");
    fs::create_directories(Root / "usr/share/palomet/macros");
    fs::create_directory_symlink("usr/bin", Root / "bin");
    Touch(Root / "opt/palomet/keep");
    fs::create_symlink("../../usr/bin/palomet", Root / "opt/palomet/palomet");
    Touch(Root / "portable/palomet");
    Touch(Root / "readonly/palomet");
    Touch(Root / "readonly_kept/palomet");
    Touch(Root / "readonly_kept/palomet.ini");
    Layout = {(Root / "usr/bin").string(), (Root / "usr/share").string()};
  }

  void TearDown() override {
    for (const char* folder : {"readonly", "readonly_kept"}) {
      const fs::path path = Root / folder;
      if (geteuid() != 0) {
        fs::permissions(path, fs::perms::owner_all);
      } else {
        // Not mounted in most tests; then this fails and changes nothing.
        umount2(path.c_str(), MNT_DETACH);
      }
    }
  }

  palomet_test::TempFolder Temp{"palomet-files"};
  std::string At(const char* path) const { return (Root / path).string(); }

  fs::path Root;
  InstallLayout Layout;
};

TEST_F(ProgramFilesTest, InstalledOrPortableFromTheResolvedFolder) {
  const struct {
    const char* Executable; // under Root
    std::string BinDir;     // the layout's, "" for the tree's usr/bin
    bool Installed;
    const char* ProgramDir;
  } cases[] = {
      {"usr/bin/palomet", "", true, "usr/bin"},
      // Reached through a linked folder or a link to the program itself.
      {"bin/palomet", "", true, "usr/bin"},
      {"opt/palomet/palomet", "", true, "usr/bin"},
      {"usr/share/../bin/palomet", "", true, "usr/bin"},
      // The configured folder is resolved as well.
      {"usr/bin/palomet", "bin", true, "usr/bin"},
      {"usr/bin/palomet", "usr/lib/../bin/", true, "usr/bin"},
      {"portable/palomet", "", false, "portable"},
      // A copy in a folder that merely ends the same way is not installed.
      {"portable/palomet", "portable/bin", false, "portable"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Executable + std::string(" with bin folder ") + c.BinDir);
    InstallLayout layout = Layout;
    if (!c.BinDir.empty()) {
      layout.BinDir = At(c.BinDir.c_str());
    }
    const ProgramFiles files =
        Locate_ProgramFiles(At(c.Executable), LookupIn({{"HOME", "/home/u"}}), layout);
    EXPECT_EQ(files.Installed, c.Installed);
    EXPECT_EQ(files.ProgramDir, At(c.ProgramDir));
    EXPECT_EQ(files.SharedDir, c.Installed ? At("usr/share/palomet") : At(c.ProgramDir));
    EXPECT_EQ(files.HelpBook(), files.SharedDir + "/palomet_help.chm");
  }
}

TEST_F(ProgramFilesTest, InstalledCopyKeepsTheUsersFilesInTheXdgFolders) {
  const std::string shippedMacros = At("usr/share/palomet/macros");
  const struct {
    const char* Name;
    Environment Variables;
    std::string Settings;     // "" for none
    std::string UserMacroDir; // "" for none
  } cases[] = {
      {"variables set",
       {{"HOME", "/home/u"}, {"XDG_CONFIG_HOME", "/cfg"}, {"XDG_DATA_HOME", "/data/"}},
       "/cfg/palomet/palomet.ini",
       "/data/palomet/macros"},
      {"variables unset",
       {{"HOME", "/home/u"}},
       "/home/u/.config/palomet/palomet.ini",
       "/home/u/.local/share/palomet/macros"},
      {"variables empty",
       {{"HOME", "/home/u/"}, {"XDG_CONFIG_HOME", ""}, {"XDG_DATA_HOME", ""}},
       "/home/u/.config/palomet/palomet.ini",
       "/home/u/.local/share/palomet/macros"},
      // The XDG rules call a relative path invalid.
      {"variables relative",
       {{"HOME", "/home/u"}, {"XDG_CONFIG_HOME", "cfg"}, {"XDG_DATA_HOME", "./data"}},
       "/home/u/.config/palomet/palomet.ini",
       "/home/u/.local/share/palomet/macros"},
      // Root's settings go to root's home like anyone's, never to a system
      // folder.
      {"root",
       {{"HOME", "/root"}},
       "/root/.config/palomet/palomet.ini",
       "/root/.local/share/palomet/macros"},
      {"no home, variables set",
       {{"XDG_CONFIG_HOME", "/cfg"}, {"XDG_DATA_HOME", "/data"}},
       "/cfg/palomet/palomet.ini",
       "/data/palomet/macros"},
      {"no home at all", {}, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const ProgramFiles files =
        Locate_ProgramFiles(At("usr/bin/palomet"), LookupIn(c.Variables), Layout);
    ASSERT_TRUE(files.Installed);
    EXPECT_EQ(files.SettingsFile, c.Settings);
    EXPECT_EQ(files.UserMacroDir, c.UserMacroDir);
    std::vector<std::string> macroDirs{shippedMacros};
    if (!c.UserMacroDir.empty()) {
      macroDirs.push_back(c.UserMacroDir);
    }
    EXPECT_EQ(files.MacroDirs, macroDirs);
  }
}

TEST_F(ProgramFilesTest, PortableCopyKeepsItsFilesBesideItselfWhileItMayWriteThere) {
  for (const char* folder : {"readonly", "readonly_kept"}) {
    const std::string failure = MakeReadOnly(Root / folder);
    if (!failure.empty()) {
      GTEST_SKIP() << "cannot make a read-only folder here: " << failure;
    }
  }
  ASSERT_NE(access(At("readonly").c_str(), W_OK), 0) << "the folder is still writable";

  const Environment variables{{"HOME", "/home/u"}};
  const struct {
    const char* Folder;
    std::string Settings;
  } cases[] = {
      {"portable", At("portable/palomet.ini")},
      {"readonly", "/home/u/.config/palomet/palomet.ini"},
      // A settings file already beside the program is read there even so.
      {"readonly_kept", At("readonly_kept/palomet.ini")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Folder);
    const ProgramFiles files =
        Locate_ProgramFiles((Root / c.Folder / "palomet").string(), LookupIn(variables), Layout);
    ASSERT_FALSE(files.Installed);
    EXPECT_EQ(files.SettingsFile, c.Settings);
    // Macros stay beside a portable copy, written or not.
    const std::string macros = At(c.Folder) + "/macros";
    EXPECT_EQ(files.MacroDirs, std::vector<std::string>{macros});
    EXPECT_EQ(files.UserMacroDir, macros);
  }
}

// The process's own environment, through the lookup the program uses.
TEST_F(ProgramFilesTest, ProcessEnvironmentTreatsEmptyLikeUnsetAndFindsTheAccountsHome) {
  const char* ownHome = std::getenv("HOME");
  const std::string keptHome = ownHome != nullptr ? ownHome : "";
  const std::string home = At("home");
  setenv("HOME", home.c_str(), 1);
  setenv("XDG_CONFIG_HOME", "", 1);
  EXPECT_EQ(
      Locate_ProgramFiles(At("usr/bin/palomet"), GetVariable_Environment, Layout).SettingsFile,
      home + "/.config/palomet/palomet.ini");

  unsetenv("XDG_CONFIG_HOME");
  unsetenv("HOME");
  const passwd* account = getpwuid(getuid());
  ASSERT_NE(account, nullptr);
  EXPECT_EQ(
      Locate_ProgramFiles(At("usr/bin/palomet"), GetVariable_Environment, Layout).SettingsFile,
      std::string(account->pw_dir) + "/.config/palomet/palomet.ini");
  if (ownHome != nullptr) {
    setenv("HOME", keptHome.c_str(), 1);
  }
}

TEST_F(ProgramFilesTest, MakeFolderMakesEveryMissingLevelPrivateOrSaysWhyNot) {
  std::string reason;
  const fs::path settings = Root / "home/.config/palomet";
  ASSERT_TRUE(Make_Folder(settings.string(), reason)) << reason;
  EXPECT_TRUE(fs::is_directory(settings));
  struct stat made;
  ASSERT_EQ(stat(settings.c_str(), &made), 0);
  EXPECT_EQ(made.st_mode & 0777, 0700u);
  // Once there, making it again is no failure.
  EXPECT_TRUE(Make_Folder(settings.string() + "/", reason)) << reason;

  Touch(Root / "home/a_file");
  EXPECT_FALSE(Make_Folder((Root / "home/a_file/palomet").string(), reason));
  EXPECT_EQ(reason, At("home/a_file") + ": " + std::strerror(ENOTDIR));

  const std::string failure = MakeReadOnly(Root / "readonly");
  if (failure.empty()) {
    EXPECT_FALSE(Make_Folder(At("readonly/.config/palomet"), reason));
    EXPECT_EQ(reason.rfind(At("readonly/.config") + ": ", 0), 0u) << reason;
  }

  EXPECT_FALSE(Make_Folder("", reason));
  EXPECT_FALSE(reason.empty());
}

TEST(ProgramFiles, RunningProgramIsFoundByItsResolvedPath) {
  const std::string executable = GetPath_Executable();
  EXPECT_EQ(executable, fs::canonical("/proc/self/exe").string());
  // The test programs run from the build folder: a portable copy.
  EXPECT_FALSE(Locate_ProgramFiles().Installed);
  EXPECT_STREQ(GetVersion_Program(), PALOMET_VERSION);
}

} // namespace
