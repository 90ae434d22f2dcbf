// The window's engine: macro messages, questions, headers and errors become
// modal boxes owned by the main window instead of console prompts.
#include "palomet_wxframe.h"

#include <cstdio>

namespace {

wxString FromLatin1(const std::string& text) {
  return wxString(text.c_str(), wxConvISO8859_1);
}

} // namespace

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

void Palomet_wxFrame::MyPalomet::ReportError(const char* text) {
  std::fputs(text, stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
  if (!wxIsMainThread()) {
    // The MIDI thru forwards on a thread of its own, which must not touch a
    // window: the box is shown by the GUI thread when it gets to it.
    Palomet_wxFrame* frame = ParentFrame;
    std::string copy = text;
    if (frame != nullptr) {
      frame->CallAfter([frame, copy] { frame->CallEngine([&copy] { throw EngineAbort{copy}; }); });
    }
  }
  throw EngineAbort{text};
}
