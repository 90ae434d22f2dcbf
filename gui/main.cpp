// Palomet desktop program: start-up with the splash picture and the main
// window.
#include "main.h"

#include "embedded_pictures.h"
#include "palomet_wxframe.h"
#include "program_files.h"

#include <cstdio>
#include <cstring>

wxIMPLEMENT_APP_NO_MAIN(Palomet_wxApp);

// --version is answered before the toolkit starts: the toolkit needs a
// display before it even reads its command line, and a package script or a
// user on a text console asks without one.
int main(int argc, char** argv) {
  for (int i = 1; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
    if (std::strcmp(argv[i], "--version") == 0) {
      std::printf("palomet %s\n", GetVersion_Program());
      return std::fflush(stdout) == 0 ? 0 : 1;
    }
  }
  // What the toolkit's own main does: no assert boxes in a release build.
  wxDISABLE_DEBUG_SUPPORT();
  return wxEntry(argc, argv);
}

bool Palomet_wxApp::OnInit() {
  wxInitAllImageHandlers();

  {
    // The splash keeps its own reference to the picture.
    MywxBitmap splashPicture(palomet_splashscreen, palomet_splashscreen_length);
    Splash = new wxSplashScreen(splashPicture, wxSPLASH_CENTRE_ON_PARENT | wxSPLASH_TIMEOUT, 2000,
                                nullptr, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                wxSIMPLE_BORDER | wxSTAY_ON_TOP);
  }

  MainFrame = new Palomet_wxFrame(nullptr, wxID_ANY, "Palomet", wxDefaultPosition, wxSize(500, 300),
                                  wxDEFAULT_FRAME_STYLE | wxTAB_TRAVERSAL);
  // A splash still on screen would keep the program alive after the main
  // window is gone.
  MainFrame->Bind(wxEVT_DESTROY, [this](wxWindowDestroyEvent& event) {
    if (event.GetEventObject() == MainFrame && Splash) {
      Splash->Destroy();
    }
    event.Skip();
  });
  MainFrame->Show(true);
  SetTopWindow(MainFrame);
  MainFrame->Closer.CloseOnSignals();

  return wxApp::OnInit();
}

bool Palomet_wxApp::OnExceptionInMainLoop() {
  // The window catches engine errors where it calls the engine; one that
  // slips past is shown the same way and the program goes on. wx does not
  // hand over the exception: rethrowing the one in flight tells its type.
  try {
    throw;
  } catch (const EngineAbort& abort) {
    if (MainFrame != nullptr) {
      MainFrame->ShowEngineError(abort.Text);
    }
    return true;
  }
}
