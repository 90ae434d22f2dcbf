// Palomet desktop program: the application object.
#pragma once

#include <wx/wx.h>

#include <wx/splash.h>
#include <wx/weakref.h>

class Palomet_wxFrame;

class Palomet_wxApp : public wxApp {
public:
  bool OnInit() override;
  /// Shows an engine error that no handler caught and keeps the program running.
  bool OnExceptionInMainLoop() override;

  Palomet_wxFrame* MainFrame = nullptr;

private:
  // The splash has no parent, so it would keep the program running until its
  // timer ends; it is closed together with the main window.
  wxWeakRef<wxSplashScreen> Splash;
};

wxDECLARE_APP(Palomet_wxApp);
