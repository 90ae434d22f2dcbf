// The reference for the start-up benchmark: the least a wx program does to
// show a window, built the same way as the desktop program.
#include <wx/wx.h>

class BareApp : public wxApp {
public:
  bool OnInit() override {
    auto* frame = new wxFrame(nullptr, wxID_ANY, "Bare frame", wxDefaultPosition, wxSize(500, 300));
    frame->Show();
    SetTopWindow(frame);
    return true;
  }
};

wxIMPLEMENT_APP(BareApp);
