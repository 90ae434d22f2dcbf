// The settings file without a window: a save that fails on a real fault of
// the file system says where and why, and leaves the old file and nothing
// else behind; one that succeeds replaces the file whole; the lines that keep
// the ports by name.
#include "settings_file.h"
#include "temp_folder.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace palomet_settings_test;

namespace {

class SettingsSave : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_FALSE(Folder.empty());
    Target = Folder + "/palomet.ini";
    Values = DefaultSettings(1);
    Values.PauseTime = 123;
    Values.Hotkeys = {{"Knob1 Up", 65}, {"Play", 49}};
  }
  palomet_test::TempFolder Temp{"palomet-settings-save"};
  std::string Folder = Temp.Path();
  std::string Target;
  Settings Values;
};

const char* const OLD_FILE = "PauseTime=999\n";

// One way to make a save fail. Make runs just before the save and Undo right after it.
struct Fault {
  const char* Name;
  int Reason; // the errno the system gives
  std::function<void()> Make;
  std::function<void()> Undo;
  std::string Path; // where the save goes; empty: the test's own target
};

TEST_F(SettingsSave, AFailedSaveSaysWhereAndWhyAndKeepsTheOldFile) {
  rlimit sizeLimit{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &sizeLimit), 0);
  const Fault faults[] = {
      {"the folder does not exist", ENOENT, [] {}, [] {},
       "/tmp/palomet-no-such-folder-for-settings/palomet.ini"},
      {"a folder stands where the file should go", EISDIR,
       [&] {
         // The loop has just written a plain file here, and mkdir would fail while it exists.
         ASSERT_EQ(::unlink(Target.c_str()), 0);
         ASSERT_EQ(::mkdir(Target.c_str(), 0755), 0);
         // The entry inside lets the test see that the failed save left the folder's contents
         // alone.
         WriteFile(Target + "/inside", OLD_FILE);
       },
       [] {}, ""},
      {"writing stops at a file size limit", EFBIG,
       [&] {
         // Going over the limit raises SIGXFSZ, which by default ends the process. Ignored, it
         // lets the write fail with EFBIG instead.
         std::signal(SIGXFSZ, SIG_IGN);
         rlimit small = sizeLimit;
         // The first six settings lines alone take 77 bytes, so 64 cuts the save short. Only the
         // soft limit drops; the hard one stays, so Undo may raise it again.
         small.rlim_cur = 64;
         ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
       },
       [&] { ::setrlimit(RLIMIT_FSIZE, &sizeLimit); }, ""},
  };
  for (const Fault& fault : faults) {
    SCOPED_TRACE(fault.Name);
    // Each round starts from the old file, written before the fault is in place so that the size
    // limit can't affect it.
    WriteFile(Target, OLD_FILE);
    fault.Make();
    const std::string path = fault.Path.empty() ? Target : fault.Path;
    const std::optional<EngineReport> failure = SaveSettingsFile(path, Values);
    // Comes before the checks because a failing ASSERT leaves the function at once, and the
    // lowered limit would then stay in force for later tests.
    fault.Undo();

    ASSERT_TRUE(failure.has_value()) << "the save reported no failure";
    EXPECT_TRUE(failure->IsError());
    EXPECT_EQ(failure->Text, "Error: the settings could not be saved to " + path + " (" +
                                 std::strerror(fault.Reason) + ") !!!");
    // Holds for all three faults: the folder standing in for the file has the same name, and the
    // missing-folder case never involves the target.
    EXPECT_EQ(FolderEntries(Folder), std::vector<std::string>{"palomet.ini"})
        << "no half-written file is left beside the settings";
    struct stat target {};
    ASSERT_EQ(::stat(Target.c_str(), &target), 0);
    if (S_ISDIR(target.st_mode)) {
      EXPECT_EQ(FolderEntries(Target), std::vector<std::string>{"inside"});
      // Clears the folder away so that the next round can write a plain file under this name.
      std::system(("rm -rf '" + Target + "'").c_str());
    } else {
      EXPECT_EQ(ReadFile(Target), OLD_FILE);
    }
  }
}

TEST_F(SettingsSave, ASaveReplacesTheFileAndKeepsItsPermissions) {
  WriteFile(Target, OLD_FILE);
  // 0600 is stricter than what a new file gets under the common umask of 022 (0644), so a
  // replacement that lost the old mode would show.
  ASSERT_EQ(::chmod(Target.c_str(), 0600), 0);
  EXPECT_FALSE(SaveSettingsFile(Target, Values).has_value());
  EXPECT_EQ(ReadFile(Target), FormatSettings(Values));
  struct stat saved {};
  ASSERT_EQ(::stat(Target.c_str(), &saved), 0);
  EXPECT_EQ(saved.st_mode & 0777, 0600u);
  EXPECT_EQ(FolderEntries(Folder), std::vector<std::string>{"palomet.ini"});
}

// Left to the signal's default, a write past the file-size limit would end
// the program in the middle of the save; it fails with its reason instead.
TEST_F(SettingsSave, AFileSizeLimitFailsTheSaveAndDoesNotEndTheProgram) {
  WriteFile(Target, OLD_FILE);
  const auto saveUnderLimit = [this] {
    std::signal(SIGXFSZ, SIG_DFL);
    rlimit limit{};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    rlimit small = limit;
    small.rlim_cur = 64;
    ::setrlimit(RLIMIT_FSIZE, &small);
    const std::optional<EngineReport> failure = SaveSettingsFile(Target, Values);
    // The test's own record of what the child said is a file too.
    ::setrlimit(RLIMIT_FSIZE, &limit);
    std::fprintf(stderr, "%s\n", failure ? failure->Text.c_str() : "saved");
    std::exit(failure ? 0 : 1);
  };
  EXPECT_EXIT(saveUnderLimit(), ::testing::ExitedWithCode(0),
              "could not be saved to .*File too large");
  EXPECT_EQ(FolderEntries(Folder), std::vector<std::string>{"palomet.ini"});
  EXPECT_EQ(ReadFile(Target), OLD_FILE);
}

// A settings file that is a symbolic link (kept in a dotfiles folder, say)
// stays one: the file it leads to gets the settings, also when it is not
// there yet.
TEST_F(SettingsSave, ASymbolicLinkIsWrittenThroughToItsTarget) {
  const std::string real = Folder + "/kept/palomet.ini";
  ASSERT_EQ(::mkdir((Folder + "/kept").c_str(), 0755), 0);
  ASSERT_EQ(::symlink("kept/palomet.ini", Target.c_str()), 0);
  for (const bool present : {true, false}) {
    SCOPED_TRACE(present ? "the link's file is there" : "the link leads nowhere yet");
    if (present) {
      WriteFile(real, OLD_FILE);
    } else {
      ASSERT_EQ(::unlink(real.c_str()), 0);
    }
    EXPECT_FALSE(SaveSettingsFile(Target, Values).has_value());
    struct stat link {};
    ASSERT_EQ(::lstat(Target.c_str(), &link), 0);
    EXPECT_TRUE(S_ISLNK(link.st_mode)) << "the link was replaced by a file";
    EXPECT_EQ(ReadFile(real), FormatSettings(Values));
    EXPECT_EQ(FolderEntries(Folder + "/kept"), std::vector<std::string>{"palomet.ini"});
  }
}

} // namespace

namespace {

// Reads `text` as a settings file over the first start's settings, with two
// ports of each direction.
Settings ReadText(const std::string& text) {
  Settings settings = DefaultSettings(2);
  settings.Hotkeys = {{"Play", 49}};
  // fmemopen takes a non-const buffer, so the stream reads from a copy, which must outlive it.
  std::string bytes = text;
  std::FILE* file = ::fmemopen(bytes.data(), bytes.size(), "r");
  // ASSERT_NE can't be used in a function that returns a value, hence the separate null check.
  EXPECT_NE(file, nullptr);
  if (file != nullptr) {
    ReadSettings(file, 2, 2, settings);
    std::fclose(file);
  }
  return settings;
}

} // namespace

// The port names come after every line an earlier version writes, and only
// when a port is kept by name, and the MIDI system after them; a file without
// them reads as before.
TEST(SettingsPortNames, WrittenLastAndOnlyWhenSet) {
  Settings settings = DefaultSettings(1);
  settings.Hotkeys = {{"Play", 49}};
  const std::string earlier = "MIDIThru=-1\nMIDIPort=0\nDeviceID=0\nPauseTime=200\n"
                              "TextEditWarn=1\nSamplerType=2\nHotkey 'Play'=49\n";
  const std::string system = "MIDISystem=auto\n";
  EXPECT_EQ(FormatSettings(settings), earlier + system);

  settings.OutputPortName = "sampler link:port 1";
  EXPECT_EQ(FormatSettings(settings), earlier + "MIDIPortName=sampler link:port 1\n" + system);
  settings.InputPortName = "keyboard:out";
  EXPECT_EQ(FormatSettings(settings),
            earlier + "MIDIPortName=sampler link:port 1\nMIDIThruName=keyboard:out\n" + system);
  settings.OutputPortName.clear();
  EXPECT_EQ(FormatSettings(settings), earlier + "MIDIThruName=keyboard:out\n" + system);

  settings.OutputPortName = "sampler link:port 1";
  settings.MidiSystem = RtMidi::UNIX_JACK;
  EXPECT_EQ(FormatSettings(settings),
            earlier + "MIDIPortName=sampler link:port 1\nMIDIThruName=keyboard:out\n" +
                "MIDISystem=jack\n");
  // The port from the sampler comes after all of them, so that an earlier
  // version reads everything it knows and passes over the new line.
  settings.FromSamplerPortName = "sampler link:port 1 out";
  EXPECT_EQ(FormatSettings(settings),
            earlier + "MIDIPortName=sampler link:port 1\nMIDIThruName=keyboard:out\n" +
                "MIDISystem=jack\nFromSamplerName=sampler link:port 1 out\n");
  const Settings again = ReadText(FormatSettings(settings));
  EXPECT_EQ(again.OutputPortName, settings.OutputPortName);
  EXPECT_EQ(again.InputPortName, settings.InputPortName);
  EXPECT_EQ(again.MidiSystem, RtMidi::UNIX_JACK);
  EXPECT_EQ(again.FromSamplerPortName, settings.FromSamplerPortName);
}

// The system's word in any letter case and with blanks around it; a word
// this version does not know, or none, is the automatic choice.
TEST(SettingsMidiSystem, ReadFromTheFile) {
  const struct {
    const char* File;
    RtMidi::Api System;
  } cases[] = {
      {"MIDISystem=alsa\n", RtMidi::LINUX_ALSA},
      {"MIDISystem=JACK\r\n", RtMidi::UNIX_JACK},
      {"MIDISystem= alsa \n", RtMidi::LINUX_ALSA},
      {"MIDISystem=jack\nMIDISystem=auto\n", RtMidi::UNSPECIFIED},
      {"MIDISystem=coreaudio\n", RtMidi::UNSPECIFIED},
      {"MIDISystem=jack2\n", RtMidi::UNSPECIFIED},
      {"MIDISystem=\n", RtMidi::UNSPECIFIED},
      {"midisystem=jack\n", RtMidi::UNSPECIFIED},
      {"MIDIPort=0\n", RtMidi::UNSPECIFIED},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ReadText(c.File).MidiSystem, c.System) << c.File;
  }
}

// A port name may hold any byte but NUL: a line break in it must not end its
// line and start another setting. Such names come back as they were.
TEST(SettingsPortNames, ControlCharactersNeverMakeALineOfTheirOwn) {
  Settings settings = DefaultSettings(1);
  settings.Hotkeys = {{"Play", 49}};
  settings.OutputPortName = "evil\nPauseTime=1\r\nDeviceID=9\x7F:in";
  settings.InputPortName = "tab\there \\x41 \\\\ C:\\ports\\";
  const std::string text = FormatSettings(settings);
  Settings plain = settings;
  plain.OutputPortName = "a";
  plain.InputPortName = "b";
  const std::string plainText = FormatSettings(plain);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'),
            std::count(plainText.begin(), plainText.end(), '\n'));
  EXPECT_EQ(text.find('\r'), std::string::npos);
  EXPECT_EQ(text.find('\t'), std::string::npos);

  const Settings read = ReadText(text);
  EXPECT_EQ(read.OutputPortName, settings.OutputPortName);
  EXPECT_EQ(read.InputPortName, settings.InputPortName);
  EXPECT_EQ(read.PauseTime, settings.PauseTime);
  EXPECT_EQ(read.DeviceID, settings.DeviceID);
  // A name an earlier version wrote, with a lone backslash, reads as it did.
  EXPECT_EQ(ReadText("MIDIPortName=C:\\midi\\in\n").OutputPortName, "C:\\midi\\in");
}

// Each case is read over fresh settings. Where a file has no MIDIPort line, the expected 0 is the
// starting value left untouched.
TEST(SettingsPortNames, ReadFromTheFile) {
  const struct {
    const char* Name;
    std::string File;
    std::string Output; // the names read
    std::string Thru;
    int OutputPort; // the number read beside them
  } cases[] = {
      {"both names", "MIDIPortName=a:in\nMIDIThruName=b:out\n", "a:in", "b:out", 0},
      {"the name as it stands, blanks and colons included, without CR LF",
       "MIDIPortName= Out 2 : x \r\n", " Out 2 : x ", "", 0},
      {"a last line without a line break", "MIDIThruName=b:out", "", "b:out", 0},
      {"the later line wins, and an empty name is none", "MIDIPortName=a:in\nMIDIPortName=\n", "",
       "", 0},
      {"another letter case is no key", "midiportname=a:in\n", "", "", 0},
      {"a blank before the key is no key", " MIDIPortName=a:in\n", "", "", 0},
      {"the number is read beside the name", "MIDIPort=1\nMIDIPortName=a:in\n", "a:in", "", 1},
      {"a file without names", "MIDIPort=1\nMIDIThru=0\n", "", "", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const Settings settings = ReadText(c.File);
    EXPECT_EQ(settings.OutputPortName, c.Output);
    EXPECT_EQ(settings.InputPortName, c.Thru);
    EXPECT_EQ(settings.OutputPort, c.OutputPort);
  }
}
