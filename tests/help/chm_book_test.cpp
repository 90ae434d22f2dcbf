// The built help book, read through the CHM handler and the help controller.
#include "chm_fs_handler.h"

#include <gtest/gtest.h>
#include <wx/ffile.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/filesys.h>
#include <wx/html/helpctrl.h>
#include <wx/log.h>
#include <wx/stream.h>

#include <memory>
#include <string>

namespace {

const wxString kBook = PALOMET_HELP_CHM;
const wxString kSources = PALOMET_HELP_SOURCES;

// The pages in the order of the book's contents, with their titles there.
const struct {
  const char* file;
  const char* title;
} kPages[] = {{"index.html", "Welcome"},
              {"panel.html", "The front panel"},
              {"setup.html", "Setup"},
              {"hotkeys.html", "Hotkeys"},
              {"textedit.html", "Text entry"},
              {"macros.html", "Macros"},
              {"recorder.html", "Recording a macro"},
              {"monitor.html", "MIDI monitor"},
              {"panic.html", "Panic"},
              {"sampler.html", "Talking with the sampler"},
              {"settings.html", "Settings"}};

// The whole content of a location, or nothing when the file system has no
// file there.
std::unique_ptr<std::string> ReadLocation(const wxString& location) {
  wxFileSystem fs;
  std::unique_ptr<wxFSFile> file(fs.OpenFile(location));
  if (!file)
    return nullptr;
  auto bytes = std::make_unique<std::string>();
  wxInputStream* in = file->GetStream();
  char buffer[4096];
  while (in->Read(buffer, sizeof buffer).LastRead() > 0)
    bytes->append(buffer, in->LastRead());
  return bytes;
}

std::string ReadDiskFile(const wxString& path) {
  wxFFile file(path, "rb");
  std::string bytes(file.IsOpened() ? file.Length() : 0, '\0');
  if (!bytes.empty())
    file.Read(&bytes[0], bytes.size());
  return bytes;
}

wxString InBook(const wxString& inner) {
  return wxFileSystem::FileNameToURL(wxFileName(kBook)) + "#chm:" + inner;
}

// The file system reads books as the program's help does, once wx runs.
class ChmHandlerEnvironment : public ::testing::Environment {
public:
  void SetUp() override { wxFileSystem::AddHandler(new ChmFSHandler); }
};
::testing::Environment* const chmHandler =
    ::testing::AddGlobalTestEnvironment(new ChmHandlerEnvironment);

} // namespace

TEST(ChmHandler, ProjectIsMadeFromTheBookSettings) {
  // Any .hhp name serves, since the book holds none of its own.
  for (const wxString& location : {ChmBookLocation(kBook), InBook("/Other.HHP")}) {
    SCOPED_TRACE(location.ToStdString());
    auto project = ReadLocation(location);
    ASSERT_TRUE(project);
    EXPECT_EQ(*project, "[OPTIONS]\n"
                        "Contents file=toc.hhc\n"
                        "Index file=index.hhk\n"
                        "Default topic=index.html\n"
                        "Title=Palomet Help\n");
  }
}

TEST(ChmHandler, FilesComeOutAsTheirSources) {
  std::vector<wxString> names = {"toc.hhc", "index.hhk"};
  for (const auto& page : kPages)
    names.push_back(page.file);
  for (const wxString& name : names) {
    SCOPED_TRACE(name.ToStdString());
    std::string source = ReadDiskFile(kSources + "/" + name);
    ASSERT_FALSE(source.empty());
    // Names are found without regard to case and with or without a leading
    // slash, as links inside pages may spell them either way.
    for (const wxString& inner : {"/" + name, name, "/" + name.Upper()}) {
      auto bytes = ReadLocation(InBook(inner));
      ASSERT_TRUE(bytes) << inner;
      EXPECT_EQ(*bytes, source) << inner;
    }
  }
}

TEST(ChmHandler, NoFileForWhatIsNotThere) {
  const wxString missingBook = kBook + ".missing";
  wxString junk = wxFileName::CreateTempFileName("palomet_notchm");
  ASSERT_FALSE(junk.empty());
  {
    wxFFile out(junk, "wb");
    out.Write(wxString("ITSF this is no help book, only text that starts like one\n"));
  }
  struct {
    wxString book;
    wxString inner;
  } cases[] = {{kBook, "/nosuch.html"},      {kBook, "/index.htm"},
               {missingBook, "/index.html"}, {missingBook, "/palomet_help.hhp"},
               {junk, "/index.html"},        {junk, "/palomet_help.hhp"}};
  for (const auto& c : cases) {
    wxString location = wxFileSystem::FileNameToURL(wxFileName(c.book)) + "#chm:" + c.inner;
    EXPECT_FALSE(ReadLocation(location)) << location;
  }

  wxHtmlHelpController help;
  {
    wxLogNull quiet; // a failed AddBook would show a modal error box
    EXPECT_FALSE(help.AddBook(ChmBookLocation(junk)));
  }
  EXPECT_EQ(help.GetHelpData()->GetBookRecArray().size(), 0u);
  wxRemoveFile(junk);
}

// The help window's own view of the book: title, start page, contents and
// index, and every contents entry leading to its page.
TEST(ChmHelpController, AddsTheBookWithItsContents) {
  wxHtmlHelpController help;
  ASSERT_TRUE(help.AddBook(ChmBookLocation(kBook)));
  const wxHtmlHelpData& data = *help.GetHelpData();
  ASSERT_EQ(data.GetBookRecArray().size(), 1u);
  const wxHtmlBookRecord& book = data.GetBookRecArray()[0];
  EXPECT_EQ(book.GetTitle(), "Palomet Help");
  EXPECT_EQ(book.GetStart(), "index.html");

  // The book's own root entry comes first, then the pages of toc.hhc.
  const wxHtmlHelpDataItems& contents = data.GetContentsArray();
  ASSERT_EQ(contents.size(), 1 + std::size(kPages));
  EXPECT_EQ(contents[0].name, "Palomet Help");
  for (size_t i = 0; i < std::size(kPages); ++i) {
    const wxHtmlHelpDataItem& item = contents[i + 1];
    SCOPED_TRACE(kPages[i].file);
    EXPECT_EQ(item.name, kPages[i].title);
    EXPECT_EQ(item.page, kPages[i].file);
    auto page = ReadLocation(item.GetFullPath());
    ASSERT_TRUE(page) << item.GetFullPath();
    EXPECT_EQ(*page, ReadDiskFile(kSources + "/" + kPages[i].file));
  }
  // One entry for each line of the book's index.
  EXPECT_EQ(data.GetIndexArray().size(), 29u);
}

// The program hands over its path as it finds it; a relative one must still
// name the same book once the working directory has changed.
TEST(ChmHelpController, RelativeBookPathIsMadeAbsolute) {
  wxFileName book(kBook);
  wxString before = wxGetCwd();
  ASSERT_TRUE(wxSetWorkingDirectory(book.GetPath()));
  wxString location = ChmBookLocation(book.GetFullName());
  ASSERT_TRUE(wxSetWorkingDirectory(wxFileName::GetTempDir()));

  wxHtmlHelpController help;
  {
    wxLogNull quiet;
    help.AddBook(location);
  }
  wxSetWorkingDirectory(before);
  ASSERT_EQ(help.GetHelpData()->GetBookRecArray().size(), 1u);
  EXPECT_EQ(help.GetHelpData()->GetBookRecArray()[0].GetTitle(), "Palomet Help");
}
