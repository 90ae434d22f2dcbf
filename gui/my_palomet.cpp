// The window's engine: headers and errors become modal boxes owned by the
// main window instead of console prompts; warnings go to the window's status
// bar. The window runs macros itself (StepRunner).
#include "palomet_wxframe.h"

#include <cstdio>

Palomet_wxFrame::MyPalomet::MyPalomet(RtMidi::Api system) : Palomet(system) {
  // The thru runs on a thread of its own, which must not touch a window: the
  // window's thread collects its errors and warnings (EnginePollTimer).
  QueueThruReports();
}

Palomet_wxFrame::MyPalomet::~MyPalomet() = default;

void Palomet_wxFrame::MyPalomet::PreReadMacro(const char* path) {
  MacroHeader header = ReadMacroHeader(path);
  wxMessageDialog box(ParentFrame, FromEngineText(header.Summary()), "Palomet :: Macro",
                      wxOK | wxICON_INFORMATION);
  box.ShowModal();
}

void Palomet_wxFrame::MyPalomet::ReportError(const EngineReport& error) {
  const bool interruption = error.What == EngineReport::REPORT_INTERRUPTED;
  if (!interruption) {
    std::fputs(error.Text.c_str(), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
  }
  throw EngineAbort{error.Text, interruption};
}

void Palomet_wxFrame::MyPalomet::ReportWarning(const EngineReport& warning) {
  if (ParentFrame == nullptr) {
    Palomet::ReportWarning(warning);
    return;
  }
  // A warning comes while the work goes on (often from the thru, every few
  // messages): a box would stop the window until answered, a status line
  // does not.
  ParentFrame->ShowEngineWarning(warning.Text);
}
