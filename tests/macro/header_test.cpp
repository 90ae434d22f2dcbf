// The macro header reader: the four texts, the compatibility list, and what
// the engine's PreReadMacro prints.
#include "macro_steps.h"
#include "temp_folder.h"

#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

namespace macro_test {
namespace {

class HeaderReader : public Palomet {
public:
  using Palomet::MacroHeader;
  using Palomet::ReadMacroHeader;
};

struct HeaderCase {
  std::string File;
  std::string Title, Author, Compatibility, Description;
  Palomet::MacroCompatibilityList Models;
};

const std::string U = "<unknown>";

TEST(MacroHeader, TextsAndModelsFollowTheHeaderLines) {
  const std::string longTitle = "TITLE " + std::string(493, 'x') + "AUTHOR tail";
  const HeaderCase cases[] = {
      {"PLAY\nEDIT\n", U, U, U, U, {}},
      {"", U, U, U, U, {}},
      {"PLAY\nTITLE Late one\nauthor me\nDescription d  e\nCOMPATIBILITY A4000\n",
       "Late one ",
       "me ",
       "A4000 ",
       "d e ",
       {SAMPLER_A4000}},
      {"TITLE\n", "", U, U, U, {}},
      {"TITLE \"My macro\"\n", "My macro ", U, U, U, {}},
      {"TITLEX Not a title\n", U, U, U, U, {}},
      {"DESCRIPTION one\nDESCRIPTION two\n", U, U, U, "two ", {}},
      // Line ends of either kind; a lone carriage return belongs to its word.
      {"TITLE Crlf\r\nAUTHOR Me\r\n", "Crlf ", "Me ", U, U, {}},
      {"TITLE a\rb c", "a\rb c ", U, U, U, {}},
      // Models: searched for anywhere in the line, in model order, once each.
      {"COMPATIBILITY A5000 A5000\n", U, U, "A5000 A5000 ", U, {SAMPLER_A5000}},
      {"COMPATIBILITY A5000 A3000\n", U, U, "A5000 A3000 ", U, {SAMPLER_A3000, SAMPLER_A5000}},
      {"COMPATIBILITY A3000-A5000\n", U, U, "A3000-A5000 ", U, {SAMPLER_A3000, SAMPLER_A5000}},
      {"COMPATIBILITY a5000\n", U, U, "a5000 ", U, {}},
      {"COMPATIBILITY\n", U, U, "", U, {}},
      {"COMPATIBILITY A4000\nPLAY\nCOMPATIBILITY A5000\n",
       U,
       U,
       "A5000 ",
       U,
       {SAMPLER_A4000, SAMPLER_A5000}},
      {"COMPATIBILITY all but the \"A3000\"\n", U, U, "all but the A3000 ", U, {SAMPLER_A3000}},
      {"TITLE A5000\n", "A5000 ", U, U, U, {}},
      // Long lines come in the same pieces as for the command reader.
      {longTitle + "\n", std::string(493, 'x') + " ", "tail ", U, U, {}},
  };
  // One reader for every case: each read starts with an empty list.
  HeaderReader reader;
  for (const HeaderCase& c : cases) {
    MacroFile file(c.File);
    HeaderReader::MacroHeader header = reader.ReadMacroHeader(file.Path.c_str());
    SCOPED_TRACE("file: " + testing::PrintToString(c.File));
    EXPECT_EQ(header.Title, c.Title);
    EXPECT_EQ(header.Author, c.Author);
    EXPECT_EQ(header.Compatibility, c.Compatibility);
    EXPECT_EQ(header.Description, c.Description);
    EXPECT_EQ(reader.CompatibilityList, c.Models);
  }
}

TEST(MacroHeader, PreReadMacroPrintsTheTextsInFixedOrder) {
  MacroFile file("DESCRIPTION Last in the file\nCOMPATIBILITY A5000\nTITLE Rename\n");
  Palomet engine;
  std::ostringstream out;
  std::streambuf* saved = std::cout.rdbuf(out.rdbuf());
  engine.PreReadMacro(file.Path.c_str());
  std::cout.rdbuf(saved);
  EXPECT_EQ(out.str(), "Pre-reading macro...\n"
                       "\nTitle: Rename "
                       "\nAuthor: <unknown>"
                       "\nCompatibility: A5000 "
                       "\nDescription: Last in the file \n");
  EXPECT_EQ(engine.CompatibilityList, Palomet::MacroCompatibilityList{SAMPLER_A5000});
}

// A front end that shows errors instead of ending the program.
struct MacroError {
  std::string Text;
};
class ThrowingReader : public HeaderReader {
public:
  [[noreturn]] void ReportError(const EngineReport& error) override {
    throw MacroError{error.Text};
  }
};

TEST(MacroFiles, AMissingFileIsReportedWithItsPath) {
  const char* path = "/nonexistent/palomet/macro.pmx";
  const std::string text = "Error: /nonexistent/palomet/macro.pmx... FILE NOT FOUND !!!\n";
  ThrowingReader reader;
  reader.CompatibilityList = {SAMPLER_A3000};
  try {
    reader.ReadMacroHeader(path);
    ADD_FAILURE() << "no error reported";
  } catch (const MacroError& e) {
    EXPECT_EQ(e.Text, text);
  }
  // Emptied before the file is opened: no models of an earlier macro remain.
  EXPECT_TRUE(reader.CompatibilityList.empty());
  try {
    reader.ReadMacro(path);
    ADD_FAILURE() << "no error reported";
  } catch (const MacroError& e) {
    EXPECT_EQ(e.Text, text);
  }
}

// The text of the error `read` reports; empty when it reports none.
template <class Read> std::string ReportedError(Read read) {
  try {
    read();
  } catch (const MacroError& e) {
    return e.Text;
  }
  return "";
}

// A folder opens like an empty file: it is no macro. A named pipe is one
// (a shell's "<(...)" hands a generated macro over that way).
TEST(MacroFiles, AFolderIsReportedLikeAMissingFileAPipeIsRead) {
  const palomet_test::TempFolder temp("palomet-macro-dir");
  ASSERT_FALSE(temp.Path().empty());
  const char* const folder = temp.Path().c_str();
  ThrowingReader reader;
  const std::string text = "Error: " + std::string(folder) + "... FILE NOT FOUND !!!\n";
  reader.CompatibilityList = {SAMPLER_A3000};
  EXPECT_EQ(ReportedError([&] { reader.ReadMacroHeader(folder); }), text);
  EXPECT_TRUE(reader.CompatibilityList.empty());
  EXPECT_EQ(ReportedError([&] { reader.ReadMacro(folder); }), text);

  const std::string pipe = std::string(folder) + "/pipe.pmx";
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  std::thread writer([&] { std::ofstream(pipe) << "LOOP 2\nPLAY\n"; });
  RecordingPalomet engine;
  engine.ReadMacro(pipe.c_str());
  writer.join();
  EXPECT_EQ(engine.Steps,
            (std::vector<MacroCommand>{Switch(SWITCH_PLAY, 64), Switch(SWITCH_PLAY, 64)}));
  std::remove(pipe.c_str());
  rmdir(folder);
}

TEST(MacroFiles, ReadMacroRunsTheFileAtThePath) {
  MacroFile file("LOOP 2\r\nPLAY\r\nSENDTEXT Last line");
  RecordingPalomet engine;
  engine.ReadMacro(file.Path.c_str());
  EXPECT_EQ(engine.Steps, (std::vector<MacroCommand>{Switch(SWITCH_PLAY, 64), Text("Last line"),
                                                     Switch(SWITCH_PLAY, 64), Text("Last line")}));
}

TEST(MacroFilesDeathTest, AMissingFileEndsTheProgram) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const char* path = "/nonexistent/palomet/macro.pmx";
  const char* pattern = "^Error: /nonexistent/palomet/macro\\.pmx\\.\\.\\. FILE NOT FOUND !!!\n$";
  EXPECT_EXIT(
      {
        Palomet engine;
        engine.ReadMacro(path);
      },
      testing::ExitedWithCode(1), pattern);
  EXPECT_EXIT(
      {
        Palomet engine;
        engine.PreReadMacro(path);
      },
      testing::ExitedWithCode(1), pattern);
}

} // namespace
} // namespace macro_test
