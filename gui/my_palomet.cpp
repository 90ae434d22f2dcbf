// The window's engine: macro messages, questions, headers and errors become
// modal boxes owned by the main window instead of console prompts; warnings
// go to the window's status bar.
#include "palomet_wxframe.h"

#include <cstdio>

Palomet_wxFrame::MyPalomet::MyPalomet(RtMidi::Api system) : Palomet(system) {
  // The thru runs on a thread of its own, which must not touch a window: the
  // window's thread collects its errors and warnings (ThruReportTimer).
  QueueThruReports();
}

Palomet_wxFrame::MyPalomet::~MyPalomet() = default;

int Palomet_wxFrame::MyPalomet::ProcessMacroCommand(MacroCommand& command) {
  switch (command.Type) {
  case MACRO_BOX_OK: {
    wxMessageDialog box(ParentFrame, FromLatin1(command.Text), "Palomet :: Macro",
                        wxOK | wxICON_INFORMATION);
    box.ShowModal();
    return 1;
  }
  case MACRO_BOX_OKCANCEL: {
    wxMessageDialog box(ParentFrame, FromLatin1(command.Text), "Palomet :: Macro",
                        wxOK | wxCANCEL | wxICON_QUESTION);
    return box.ShowModal() == wxID_OK ? 1 : 0;
  }
  case MACRO_SENDTEXT:
    SendText(command.Text);
    return 1;
  default:
    return Palomet::ProcessMacroCommand(command);
  }
}

void Palomet_wxFrame::MyPalomet::PreReadMacro(const char* path) {
  MacroHeader header = ReadMacroHeader(path);
  wxMessageDialog box(ParentFrame, FromLatin1(header.Summary()), "Palomet :: Macro",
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
