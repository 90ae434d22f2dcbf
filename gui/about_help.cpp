// The "?" menu: the About box and the help book.
#include "palomet_wxframe.h"

#include "chm_fs_handler.h"

#include <wx/aboutdlg.h>
#include <wx/filesys.h>
#include <wx/generic/aboutdlgg.h>
#include <wx/html/helpctrl.h>

void Palomet_wxFrame::OnAbout(wxCommandEvent& /*event*/) {
  const wxString version = wxString("v") + "1.1" + " " + "build811";
  wxAboutDialogInfo info;
  info.SetDescription("Remote control for the A3000, A4000 and A5000 samplers over MIDI.");
  // No web site and no address: the project has none of its own yet, and a
  // made-up one would send users nowhere.
  info.SetLicence("MIT License (SPDX: MIT): free to use, copy, change and pass on, without "
                  "warranty. Its whole text comes with Palomet: the file LICENSE, or "
                  "/usr/share/doc/palomet/copyright once installed.");
  info.AddDeveloper("The Palomet developers");
  info.SetName("Palomet");
  info.SetVersion(version);
  info.SetIcon(Icon);
  info.SetCopyright("(C) 2026 The Palomet developers");
  // The generic dialog, shown modally: GTK's native box and the generic
  // box function both return at once.
  wxGenericAboutDialog box(info, this);
  box.ShowModal();
}

void Palomet_wxFrame::OnHelp(wxCommandEvent& /*event*/) {
  // Beside a portable copy; in the shared data folder of an installed one.
  const wxString path(Files.HelpBook().c_str(), wxConvFile);
  static bool handlerAdded = false;
  if (!handlerAdded) {
    wxFileSystem::AddHandler(new ChmFSHandler);
    handlerAdded = true;
  }
  if (!HelpController) {
    HelpController = std::make_unique<wxHtmlHelpController>(wxHF_DEFAULT_STYLE, this);
  }
  // A missing or broken book shows nothing; the controller would otherwise
  // put up a modal log window.
  wxLogNull quiet;
  if (!HelpController->AddBook(ChmBookLocation(path))) {
    return;
  }
  HelpController->DisplayContents();
  // Escape closes the help window; one closed before is made anew by the
  // controller, and needs the key again.
  if (wxWindow* help = HelpController->GetFrame(); help != nullptr && help != HelpWithEscape) {
    HelpWithEscape = help;
    CloseOnEscape(help);
  }
}
