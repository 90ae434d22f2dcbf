// Reading CHM help books for wxFileSystem with libmspack, straight into
// memory.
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
  std::FILE* Disk = nullptr;
  std::string* Sink = nullptr;
  ~SysFile() {
    if (Disk != nullptr) {
      std::fclose(Disk);
    }
  }
};

struct MemorySystem {
  // First, so that the pointer libmspack hands back to us is this object's.
  mspack_system Sys;
  std::string* Sink;
};

mspack_file* Sys_Open(mspack_system* self, const char* name, int mode) {
  auto file = std::make_unique<SysFile>();
  if (mode == MSPACK_SYS_OPEN_WRITE) {
    // Whatever name libmspack writes to, the bytes belong to the one
    // extraction under way.
    file->Sink = reinterpret_cast<MemorySystem*>(self)->Sink;
  } else if (mode == MSPACK_SYS_OPEN_READ) {
    file->Disk = std::fopen(name, "rb");
    if (file->Disk == nullptr) {
      return nullptr;
    }
  } else {
    // The book is only read, never changed or appended to.
    return nullptr;
  }
  // Owned by libmspack from here on, which hands it back to Sys_Close.
  return reinterpret_cast<mspack_file*>(file.release());
}

void Sys_Close(mspack_file* f) {
  std::unique_ptr<SysFile>(reinterpret_cast<SysFile*>(f));
}

int Sys_Read(mspack_file* f, void* buffer, int bytes) {
  auto* file = reinterpret_cast<SysFile*>(f);
  if (file->Disk == nullptr) {
    return -1;
  }
  const std::size_t got = std::fread(buffer, 1, static_cast<std::size_t>(bytes), file->Disk);
  return std::ferror(file->Disk) ? -1 : static_cast<int>(got);
}

int Sys_Write(mspack_file* f, void* buffer, int bytes) {
  auto* file = reinterpret_cast<SysFile*>(f);
  if (file->Sink == nullptr) {
    return -1;
  }
  file->Sink->append(static_cast<const char*>(buffer), static_cast<std::size_t>(bytes));
  return bytes;
}

int Sys_Seek(mspack_file* f, off_t offset, int mode) {
  auto* file = reinterpret_cast<SysFile*>(f);
  // libmspack's modes 0, 1 and 2 count from the start, the current position
  // and the end.
  static const int whence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
  if (file->Disk == nullptr || mode < 0 || mode > 2) {
    return -1;
  }
  return fseeko(file->Disk, offset, whence[mode]);
}

off_t Sys_Tell(mspack_file* f) {
  auto* file = reinterpret_cast<SysFile*>(f);
  return file->Disk != nullptr ? ftello(file->Disk) : -1;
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
      : Path(path.fn_str()), System{{Sys_Open, Sys_Close, Sys_Read, Sys_Write, Sys_Seek, Sys_Tell,
                                     Sys_Message, Sys_Alloc, Sys_Free, Sys_Copy, nullptr},
                                    &Extracted},
        Reader(mspack_create_chm_decompressor(&System.Sys), mspack_destroy_chm_decompressor) {
    if (Reader) {
      Chm = Reader->open(Reader.get(), Path.c_str());
    }
  }
  ~ChmBook() {
    if (Chm != nullptr) {
      Reader->close(Reader.get(), Chm);
    }
  }
  ChmBook(const ChmBook&) = delete;
  ChmBook& operator=(const ChmBook&) = delete;

  // The bytes of the inner file named (a leading "/" is optional), if any.
  // Books are made where file names ignore case, so a page's link may spell
  // a name otherwise than the book stores it.
  std::optional<std::string> Extract(const wxString& name) {
    if (Chm == nullptr) {
      return std::nullopt;
    }
    const wxString wanted = name.StartsWith("/") ? name : "/" + name;
    for (mschmd_file* list : {Chm->files, Chm->sysfiles}) {
      for (mschmd_file* file = list; file != nullptr; file = file->next) {
        if (wanted.CmpNoCase(wxString::FromUTF8(file->filename)) != 0) {
          continue;
        }
        Extracted.clear();
        if (Reader->extract(Reader.get(), file, "") != MSPACK_ERR_OK) {
          return std::nullopt;
        }
        return std::move(Extracted);
      }
    }
    return std::nullopt;
  }

private:
  // libmspack keeps a pointer to this name to reopen the book when it
  // extracts, so it must live as long as the book.
  const std::string Path;
  MemorySystem System;
  std::string Extracted;
  std::unique_ptr<mschm_decompressor, void (*)(mschm_decompressor*)> Reader;
  mschmd_header* Chm = nullptr;
};

// A help project for the book, from the records of its "/#SYSTEM" file: a
// 4-byte version, then records of a 2-byte code, a 2-byte length and data.
// The help controller wants a project, and a compiled book keeps the
// project's settings only there.
std::optional<std::string> ProjectFromSystemFile(ChmBook& book) {
  const std::optional<std::string> system = book.Extract("/#SYSTEM");
  if (!system) {
    return std::nullopt;
  }
  // The record codes 0 to 3, in order.
  static const char* const keys[] = {"Contents file", "Index file", "Default topic", "Title"};
  std::optional<std::string> values[std::size(keys)];
  const auto* data = reinterpret_cast<const unsigned char*>(system->data());
  for (std::size_t at = 4; at + 4 <= system->size();) {
    const unsigned code = data[at] | data[at + 1] << 8;
    const std::size_t length = data[at + 2] | data[at + 3] << 8;
    at += 4;
    if (at + length > system->size()) {
      break;
    }
    // The data is a zero-terminated string; the length counts the zero.
    if (code < std::size(keys)) {
      values[code] = std::string(system->data() + at, length).c_str();
    }
    at += length;
  }
  std::string project = "[OPTIONS]\n";
  for (std::size_t i = 0; i < std::size(keys); ++i) {
    if (values[i]) {
      project += std::string(keys[i]) + "=" + *values[i] + "\n";
    }
  }
  return project;
}

} // namespace

bool ChmFSHandler::CanOpen(const wxString& location) {
  return GetProtocol(location) == "chm";
}

wxFSFile* ChmFSHandler::OpenFile(wxFileSystem&, const wxString& location) {
  const wxString inner = GetRightLocation(location);
  ChmBook book(wxFileSystem::URLToFileName(GetLeftLocation(location)).GetFullPath());
  const std::optional<std::string> bytes =
      inner.Lower().EndsWith(".hhp") ? ProjectFromSystemFile(book) : book.Extract(inner);
  if (!bytes) {
    return nullptr;
  }
  // The book is closed when this returns; the file system gets a copy.
  wxMemoryOutputStream copy;
  copy.Write(bytes->data(), bytes->size());
  return new wxFSFile(new wxMemoryInputStream(copy), location, GetMimeTypeFromExt(inner),
                      GetAnchor(location), wxDateTime::Now());
}

wxString ChmBookLocation(const wxString& chmPath) {
  // FileNameToURL makes a relative path absolute, so the location stays valid
  // when the working directory changes.
  const wxFileName book(chmPath);
  return wxFileSystem::FileNameToURL(book) + "#chm:/" + book.GetName() + ".hhp";
}
