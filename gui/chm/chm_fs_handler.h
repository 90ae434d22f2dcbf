// Reads compiled HTML help books (CHM) through wxFileSystem, so that
// wxHtmlHelpController can show them where the toolkit has no CHM reader of
// its own.
#pragma once

#include <wx/filesys.h>
#include <wx/string.h>

/// Serves locations "<file URL of a .chm>#chm:/<inner name>". Any inner name
/// ending in ".hhp" yields a help project made from the book's own settings,
/// since a CHM carries none; every other name is a file of the book, found
/// without regard to case. Add one instance with wxFileSystem::AddHandler.
class ChmFSHandler : public wxFileSystemHandler {
public:
  bool CanOpen(const wxString& location) override;
  wxFSFile* OpenFile(wxFileSystem& fs, const wxString& location) override;
};

/// The location to give wxHtmlHelpController::AddBook for the book at chmPath.
wxString ChmBookLocation(const wxString& chmPath);
