#include "chm_fs_handler.h"

#include <mspack.h>
#include <wx/filename.h>
#include <wx/mstream.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <optional>
#include <string>

namespace {

// libmspack extracts only into files that it opens through an mspack_system.
// This one reads the book from disk and collects what is written in memory,
// so no temporary file is involved.
struct SysFile {
  std::FILE* disk = nullptr;
  std::string* sink = nullptr;
  ~SysFile() {
    if (disk)
      std::fclose(disk);
  }
};

struct MemorySystem {
  mspack_system sys; // first, so that libmspack's pointer is ours as well
  std::string* sink;
};

mspack_file* Sys_Open(mspack_system* self, const char* name, int mode) {
  auto file = std::make_unique<SysFile>();
  if (mode == MSPACK_SYS_OPEN_WRITE)
    file->sink = reinterpret_cast<MemorySystem*>(self)->sink;
  else if (mode != MSPACK_SYS_OPEN_READ || !(file->disk = std::fopen(name, "rb")))
    return nullptr;
  // Owned by libmspack from here on, which hands it back to Sys_Close.
  return reinterpret_cast<mspack_file*>(file.release());
}

void Sys_Close(mspack_file* f) {
  std::unique_ptr<SysFile>(reinterpret_cast<SysFile*>(f));
}

int Sys_Read(mspack_file* f, void* buffer, int bytes) {
  auto* file = reinterpret_cast<SysFile*>(f);
  if (!file->disk)
    return -1;
  size_t got = std::fread(buffer, 1, bytes, file->disk);
  return std::ferror(file->disk) ? -1 : static_cast<int>(got);
}

int Sys_Write(mspack_file* f, void* buffer, int bytes) {
  auto* file = reinterpret_cast<SysFile*>(f);
  if (!file->sink)
    return -1;
  file->sink->append(static_cast<const char*>(buffer), bytes);
  return bytes;
}

int Sys_Seek(mspack_file* f, off_t offset, int mode) {
  auto* file = reinterpret_cast<SysFile*>(f);
  static const int whence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
  if (!file->disk || mode < 0 || mode > 2)
    return -1;
  return fseeko(file->disk, offset, whence[mode]);
}

off_t Sys_Tell(mspack_file* f) {
  auto* file = reinterpret_cast<SysFile*>(f);
  return file->disk ? ftello(file->disk) : -1;
}

// The library's warnings are about damaged books, which the caller notices
// anyway as a failed extraction.
void Sys_Message(mspack_file*, const char*, ...) {}
void* Sys_Alloc(mspack_system*, size_t bytes) {
  return std::malloc(bytes);
}
void Sys_Free(void* p) {
  std::free(p);
}
void Sys_Copy(void* src, void* dest, size_t bytes) {
  std::memcpy(dest, src, bytes);
}

// One opened book; closes it and its decompressor on every path.
class ChmBook {
public:
  explicit ChmBook(const wxString& path)
      : path_(path.fn_str()), system_{{Sys_Open, Sys_Close, Sys_Read, Sys_Write, Sys_Seek, Sys_Tell,
                                       Sys_Message, Sys_Alloc, Sys_Free, Sys_Copy, nullptr},
                                      &extracted_},
        reader_(mspack_create_chm_decompressor(&system_.sys), mspack_destroy_chm_decompressor) {
    if (reader_)
      chm_ = reader_->open(reader_.get(), path_.c_str());
  }
  ~ChmBook() {
    if (chm_)
      reader_->close(reader_.get(), chm_);
  }
  ChmBook(const ChmBook&) = delete;
  ChmBook& operator=(const ChmBook&) = delete;

  // The bytes of the inner file named (a leading "/" is optional), if any.
  std::optional<std::string> Extract(const wxString& name) {
    if (!chm_)
      return std::nullopt;
    wxString wanted = name.StartsWith("/") ? name : "/" + name;
    for (mschmd_file* list : {chm_->files, chm_->sysfiles})
      for (mschmd_file* file = list; file; file = file->next)
        if (wanted.CmpNoCase(wxString::FromUTF8(file->filename)) == 0) {
          extracted_.clear();
          if (reader_->extract(reader_.get(), file, "") != MSPACK_ERR_OK)
            return std::nullopt;
          return std::move(extracted_);
        }
    return std::nullopt;
  }

private:
  // The library keeps this pointer to reopen the book when extracting.
  const std::string path_;
  MemorySystem system_;
  std::string extracted_;
  std::unique_ptr<mschm_decompressor, void (*)(mschm_decompressor*)> reader_;
  mschmd_header* chm_ = nullptr;
};

// A help project for the book, from the records of its "/#SYSTEM" file: a
// 4-byte version, then records of a 2-byte code, a 2-byte length and data.
std::optional<std::string> ProjectFromSystemFile(ChmBook& book) {
  std::optional<std::string> system = book.Extract("/#SYSTEM");
  if (!system)
    return std::nullopt;
  static const char* const keys[] = {"Contents file", "Index file", "Default topic", "Title"};
  std::optional<std::string> values[std::size(keys)];
  const auto* data = reinterpret_cast<const unsigned char*>(system->data());
  for (size_t at = 4; at + 4 <= system->size();) {
    unsigned code = data[at] | data[at + 1] << 8;
    size_t length = data[at + 2] | data[at + 3] << 8;
    at += 4;
    if (at + length > system->size())
      break;
    // The data is a zero-terminated string; the length counts the zero.
    if (code < std::size(keys))
      values[code] = std::string(system->data() + at, length).c_str();
    at += length;
  }
  std::string project = "[OPTIONS]\n";
  for (size_t i = 0; i < std::size(keys); ++i)
    if (values[i])
      project += std::string(keys[i]) + "=" + *values[i] + "\n";
  return project;
}

} // namespace

bool ChmFSHandler::CanOpen(const wxString& location) {
  return GetProtocol(location) == "chm";
}

wxFSFile* ChmFSHandler::OpenFile(wxFileSystem&, const wxString& location) {
  wxString inner = GetRightLocation(location);
  ChmBook book(wxFileSystem::URLToFileName(GetLeftLocation(location)).GetFullPath());
  std::optional<std::string> bytes =
      inner.Lower().EndsWith(".hhp") ? ProjectFromSystemFile(book) : book.Extract(inner);
  if (!bytes)
    return nullptr;
  wxMemoryOutputStream copy;
  copy.Write(bytes->data(), bytes->size());
  return new wxFSFile(new wxMemoryInputStream(copy), location, GetMimeTypeFromExt(inner),
                      GetAnchor(location), wxDateTime::Now());
}

wxString ChmBookLocation(const wxString& chmPath) {
  // FileNameToURL makes a relative path absolute, so the location stays valid
  // when the working directory changes.
  wxFileName book(chmPath);
  return wxFileSystem::FileNameToURL(book) + "#chm:/" + book.GetName() + ".hhp";
}
