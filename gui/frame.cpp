// The main window's shell: construction, menus, pictures, shutdown, the one
// door through which the window calls the engine and the one way it shows
// what the engine reports.
#include "palomet_wxframe.h"

#include "embedded_pictures.h"
#include "panel_builder.h"

#include <cstdio>

#include <wx/file.h>
#include <wx/filename.h>
#include <wx/html/helpctrl.h>
#include <wx/stdpaths.h>

namespace {

// Writes the embedded bytes to a fresh temporary file and hands its path to
// `load`; the file is removed again whatever the load did.
template <class Load> void LoadThroughTempFile(const char* data, unsigned int length, Load load) {
  wxFile file;
  const wxString path = wxFileName::CreateTempFileName("pmtk_", &file);
  if (path.empty()) {
    return;
  }
  file.Write(data, length);
  file.Close();
  {
    // A picture that does not decode leaves the object empty; the loader's
    // own complaint would otherwise pop up a log window at start-up.
    wxLogNull quiet;
    load(path);
  }
  wxRemoveFile(path);
}

} // namespace

wxString FromEngineText(const std::string& text) {
  wxString converted = wxString::FromUTF8(text.c_str(), text.size());
  if (converted.empty() && !text.empty()) {
    converted = wxString(text.c_str(), wxConvISO8859_1, text.size());
  }
  return converted;
}

wxString FromSamplerText(const std::string& text) {
  return wxString(text.c_str(), wxConvISO8859_1, text.size());
}

std::string ToSamplerText(const wxString& value) {
  std::string text;
  for (wxUniChar c : value) {
    const auto code = c.GetValue();
    text.push_back(code < 256 ? static_cast<char>(code) : '?');
  }
  return text;
}

void CloseOnEscape(wxWindow* window) {
  window->Bind(wxEVT_CHAR_HOOK, [window](wxKeyEvent& event) {
    if (event.GetKeyCode() == WXK_ESCAPE && event.GetModifiers() == wxMOD_NONE) {
      window->Close();
      return;
    }
    event.Skip();
  });
}

MywxBitmap::MywxBitmap(const char* data, unsigned int length) {
  LoadThroughTempFile(data, length,
                      [this](const wxString& path) { LoadFile(path, wxBITMAP_TYPE_PNG); });
}

MywxIcon::MywxIcon(const char* data, unsigned int length) {
  LoadThroughTempFile(data, length,
                      [this](const wxString& path) { LoadFile(path, wxBITMAP_TYPE_ICO, -1, -1); });
}

Palomet_wxFrame::Palomet_wxFrame(wxWindow* parent, int id, const wxString& title,
                                 const wxPoint& pos, const wxSize& size, long style)
    : wxFrame(parent, id, title, pos, size, style), ProgramDir("./"), Files(Locate_ProgramFiles()),
      // The system comes from the file before the engine is made, so that it
      // joins no other system on the way.
      Engine(Remembered_MidiSystem(Files.SettingsFile)), KnobSteps(1) {
  Engine.ParentFrame = this;

  Icon = MywxIcon(palomet_icon, palomet_icon_length);
  SetIcon(Icon);

  ProgramDir = wxFileName(wxStandardPaths::Get().GetExecutablePath()).GetPath();
  SetTitle("Palomet");

  SetForegroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT));
  SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_MENU));
  SetFont(PanelFont());

  BuildMenuBar();
  // The engine's warnings go here: a line the user sees that stops neither
  // the thru nor the window. Made before the size is fixed, which includes
  // it.
  Status = new StatusLine(this);
  SetStatusBar(Status);

  PanelBuilder panel(*this);
  SetSizer(panel.Build());
  FitToPanel();
  Centre(wxBOTH);

  InitConfig();

  panel.BalanceColumns();

  Bind(wxEVT_CLOSE_WINDOW, &Palomet_wxFrame::OnCloseWindow, this);
  // Escape reaches the window before any control, whichever has the focus
  // (the panel's controls hand every key to the hotkeys, which would keep
  // the menu's accelerator from seeing it).
  Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
    if (event.GetKeyCode() == WXK_ESCAPE && Runner.Running()) {
      Runner.Stop();
      return;
    }
    event.Skip();
  });
  EnginePollTimer.Bind(wxEVT_TIMER, &Palomet_wxFrame::OnPollEngine, this);
  EnginePollTimer.Start(POLL_INTERVAL_MS);
}

void Palomet_wxFrame::FitToPanel() {
  SetMinSize(wxDefaultSize);
  SetMaxSize(wxDefaultSize);
  GetSizer()->SetSizeHints(this);
  Layout();
  const wxSize fixed = GetSize();
  SetMaxSize(fixed);
  SetMinSize(fixed);
}

Palomet_wxFrame::~Palomet_wxFrame() {
  // Destroyed without being closed first (as by its owner's delete): the
  // settings are saved all the same, but a window that is going away has
  // nowhere left to show a failed save; the file then keeps its previous
  // contents.
  if (!Closer.Closed()) {
    SaveConfig(SettingsPath().c_str());
  }
  CloseMonitor();
}

void Palomet_wxFrame::BuildMenuBar() {
  // Every item has an id of its own (ControlId); the table below binds them
  // all. No accelerators but Stop's: every other key may be a hotkey.
  auto* fileMenu = new wxMenu;
  RecordMacroItem = fileMenu->Append(ID_MENU_RECORD, MacroRecording::ItemLabel(false));
  // Escape stops a run from anywhere in the window; the item is enabled
  // only while one goes on, and the key is free otherwise.
  StopItem = fileMenu->Append(ID_MENU_STOP, "Stop\tEsc");
  StopItem->Enable(false);
  PanicItem = fileMenu->Append(ID_MENU_PANIC, "Panic");
  fileMenu->AppendSeparator();
  SendSampleItem = fileMenu->Append(ID_MENU_SEND_SAMPLE, "Send sample...");
  ReceiveSampleItem = fileMenu->Append(ID_MENU_RECEIVE_SAMPLE, "Receive sample...");
  fileMenu->AppendSeparator();
  fileMenu->Append(ID_MENU_EXIT, "Exit");

  // The model items' ids run in the order of the models' numbers.
  static_assert(ID_MENU_A3000 + SAMPLER_MODEL_COUNT - 1 == ID_MENU_A5000);
  auto* modelMenu = new wxMenu;
  for (const SamplerModel& model : SAMPLER_MODELS) {
    SamplerModelItems[model.Type] =
        modelMenu->AppendRadioItem(ID_MENU_A3000 + model.Type, model.Name);
  }

  auto* systemMenu = new wxMenu;
  for (std::size_t entry = 0; entry < std::size(MIDI_SYSTEM_OPTIONS); ++entry) {
    const MidiSystemOption& option = MIDI_SYSTEM_OPTIONS[entry];
    MidiSystemItems[entry] = systemMenu->AppendRadioItem(
        ID_MENU_MIDI_SYSTEM + static_cast<int>(entry), option.Label, option.Help);
  }
  const int lastSystem = ID_MENU_MIDI_SYSTEM + static_cast<int>(std::size(MIDI_SYSTEM_OPTIONS)) - 1;
  static_assert(ID_MENU_MIDI_SYSTEM + std::size(MIDI_SYSTEM_OPTIONS) - 1 < ID_MENU_STOP);

  auto* settingsMenu = new wxMenu;
  settingsMenu->Append(ID_MENU_RESET, "Reset all");
  settingsMenu->Append(ID_MENU_HOTKEYS, "Hotkeys");
  settingsMenu->Append(ID_MENU_PAUSETIME, "Pause Time");
  TextEditWarnItem = settingsMenu->AppendCheckItem(ID_MENU_TEXT_WARNING, "Text Edit Warning");
  settingsMenu->AppendSubMenu(modelMenu, "Sampler Model");
  settingsMenu->AppendSubMenu(systemMenu, "MIDI System");
  IdentifyItem = settingsMenu->Append(ID_MENU_IDENTIFY, "Identify sampler");

  auto* viewMenu = new wxMenu;
  MonitorItem = viewMenu->Append(ID_MENU_MONITOR, "MIDI monitor");

  auto* helpMenu = new wxMenu;
  helpMenu->Append(ID_MENU_HELP, "Help");
  helpMenu->Append(wxID_ABOUT, "About");

  // An item, or a run of them, and its handler.
  struct MenuBinding {
    int First;
    int Last;
    wxObjectEventFunction Handler;
  };
  const MenuBinding bindings[] = {
      {ID_MENU_RECORD, ID_MENU_RECORD, wxCommandEventHandler(Palomet_wxFrame::OnRecordMacro)},
      {ID_MENU_STOP, ID_MENU_STOP, wxCommandEventHandler(Palomet_wxFrame::OnStopRun)},
      {ID_MENU_PANIC, ID_MENU_PANIC, wxCommandEventHandler(Palomet_wxFrame::OnPanic)},
      {ID_MENU_EXIT, ID_MENU_EXIT, wxCommandEventHandler(Palomet_wxFrame::OnExit)},
      {ID_MENU_RESET, ID_MENU_RESET, wxCommandEventHandler(Palomet_wxFrame::OnConfigureReset)},
      {ID_MENU_HOTKEYS, ID_MENU_HOTKEYS,
       wxCommandEventHandler(Palomet_wxFrame::OnConfigureHotkeys)},
      {ID_MENU_PAUSETIME, ID_MENU_PAUSETIME,
       wxCommandEventHandler(Palomet_wxFrame::OnConfigurePauseTime)},
      {ID_MENU_A3000, ID_MENU_A5000,
       wxCommandEventHandler(Palomet_wxFrame::OnConfigureSamplerType)},
      {ID_MENU_MIDI_SYSTEM, lastSystem,
       wxCommandEventHandler(Palomet_wxFrame::OnConfigureMidiSystem)},
      {ID_MENU_MONITOR, ID_MENU_MONITOR, wxCommandEventHandler(Palomet_wxFrame::OnViewMonitor)},
      {ID_MENU_IDENTIFY, ID_MENU_IDENTIFY,
       wxCommandEventHandler(Palomet_wxFrame::OnIdentifySampler)},
      {ID_MENU_SEND_SAMPLE, ID_MENU_SEND_SAMPLE,
       wxCommandEventHandler(Palomet_wxFrame::OnSendSample)},
      {ID_MENU_RECEIVE_SAMPLE, ID_MENU_RECEIVE_SAMPLE,
       wxCommandEventHandler(Palomet_wxFrame::OnReceiveSample)},
      {ID_MENU_HELP, ID_MENU_HELP, wxCommandEventHandler(Palomet_wxFrame::OnHelp)},
      {wxID_ABOUT, wxID_ABOUT, wxCommandEventHandler(Palomet_wxFrame::OnAbout)},
  };
  for (const MenuBinding& binding : bindings) {
    Connect(binding.First, binding.Last, wxEVT_COMMAND_MENU_SELECTED, binding.Handler, nullptr,
            this);
  }

  auto* menuBar = new wxMenuBar;
  menuBar->Append(fileMenu, "File");
  menuBar->Append(settingsMenu, "Settings");
  menuBar->Append(viewMenu, "View");
  menuBar->Append(helpMenu, "?");
  SetMenuBar(menuBar);
}

void Palomet_wxFrame::OnExit(wxCommandEvent& /*event*/) {
  Close(true);
}

void Palomet_wxFrame::OnRecordMacro(wxCommandEvent& /*event*/) {
  Recording.StartOrFinish();
}

void Palomet_wxFrame::OnSendSample(wxCommandEvent& /*event*/) {
  Talk.Send();
}

void Palomet_wxFrame::OnReceiveSample(wxCommandEvent& /*event*/) {
  Talk.Receive();
}

void Palomet_wxFrame::OnPanic(wxCommandEvent& /*event*/) {
  // A run would go on sounding notes after the silence.
  Runner.Stop();
  wxBusyCursor busy;
  CallEngine([this] { Engine.Panic(); });
}

wxString Palomet_wxFrame::ProgramFile(const wxString& name) const {
  return ProgramDir + wxFileName::GetPathSeparators()[0] + name;
}

bool Palomet_wxFrame::CallEngine(const std::function<void()>& operation) {
  WindowCloser::Busy busy(Closer);
  std::string failure;
  try {
    operation();
    return true;
  } catch (const EngineAbort& abort) {
    if (abort.Interruption) {
      return false; // the program is ending; nobody waits for a word on it
    }
    failure = abort.Text;
  } catch (const std::exception& e) {
    failure = e.what();
    std::fprintf(stderr, "%s\n", failure.c_str());
  } catch (...) {
    failure = "Unknown error";
    std::fprintf(stderr, "%s\n", failure.c_str());
  }
  // The box comes after the unwinding, so that the engine's port lock is
  // free while the box's event loop runs.
  ShowEngineError(failure);
  return false;
}

void Palomet_wxFrame::ShowEngineError(const std::string& text) {
  // The engine's own texts have no line breaks, but a library's message may
  // come framed in them.
  std::string shown = text;
  while (!shown.empty() && (shown.back() == '\n' || shown.back() == '\r')) {
    shown.pop_back();
  }
  while (!shown.empty() && shown.front() == '\n') {
    shown.erase(0, 1);
  }
  // The engine has stopped working: no hourglass over the message.
  wxBusyCursorSuspender notBusy;
  wxMessageDialog box(this, FromEngineText(shown), "Palomet :: Error", wxOK | wxICON_ERROR);
  box.ShowModal();
}

void Palomet_wxFrame::ShowEngineWarning(const std::string& text) {
  ShowStatus(FromEngineText(text));
}

void Palomet_wxFrame::ShowStatus(const wxString& text) {
  Status->ShowPassing(text);
}

void Palomet_wxFrame::RefreshStatus() {
  if (Status != nullptr) {
    Status->SetLasting(LastingStatus());
  }
}

void Palomet_wxFrame::ShowLastingNow() {
  RefreshStatus();
  Status->EndPassing();
}

wxString Palomet_wxFrame::LastingStatus() const {
  if (Runner.Running()) {
    return Runner.Progress();
  }
  if (Recording.On()) {
    const std::size_t actions = Recording.Actions();
    return wxString::Format("Recording a macro: %zu %s", actions,
                            actions == 1 ? "action" : "actions");
  }
  return FromEngineText(Engine.MidiSystemHint());
}

bool Palomet_wxFrame::ShowMacroBox(const std::string& text, bool okCancel) {
  // The run goes on from this call once the box is answered: the window
  // must not go before.
  WindowCloser::Busy busy(Closer);
  wxMessageDialog box(this, FromEngineText(text), "Palomet :: Macro",
                      okCancel ? wxOK | wxCANCEL | wxICON_QUESTION : wxOK | wxICON_INFORMATION);
  return box.ShowModal() == wxID_OK || !okCancel;
}

void Palomet_wxFrame::ShowRunning() {
  const bool running = Runner.Running() || Talk.Transferring();
  // One conversation with the sampler at a time.
  for (wxMenuItem* item : {SendSampleItem, ReceiveSampleItem, IdentifyItem}) {
    item->Enable(!running);
  }
  if (running != PanelBusy) {
    PanelBusy = running;
    // A disabled control loses the focus; the one that had it gets it back,
    // so that the keys go on where they went (to the hotkeys, say).
    if (running) {
      FocusBeforeRun = FindFocus();
      Status->EndPassing(); // the run's progress is the news now
    }
    EnablePanel(!running);
    RunButton->SetLabel(Runner.Running() ? "Stop" : "Run");
    StopItem->Enable(Runner.Running());
    if (!running && FocusBeforeRun && FocusBeforeRun->IsEnabled()) {
      FocusBeforeRun->SetFocus();
    }
  }
  RefreshStatus();
}

void Palomet_wxFrame::OnStopRun(wxCommandEvent& /*event*/) {
  Runner.Stop();
}

void Palomet_wxFrame::OnPollEngine(wxTimerEvent& /*event*/) {
  if (Closer.Closed()) {
    return; // closed already; the toolkit destroys the window at idle time
  }
  if (Closer.RetryClose()) {
    return;
  }
  // The timer also ticks inside the event loop of a box that an engine
  // operation shows (a macro's message, an error): the engine is that
  // operation's until it returns.
  if (Closer.EngineBusy()) {
    return;
  }
  bool changed = false;
  const bool polled = CallEngine([&] { changed = Engine.Poll_MidiPorts(); });
  // A port that failed to reopen was reported; the lists have changed all
  // the same.
  if (changed || !polled) {
    Ports.Show();
  }
  CallEngine([this] { Engine.Deliver_ThruReports(); });
}
