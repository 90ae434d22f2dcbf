// The settings file "palomet.ini" as the window uses it: the defaults with the
// file read over them, applied to the engine and the window once; the save
// when the window closes; and "Reset all".
#include "palomet_wxframe.h"

#include <wx/filename.h>

void Palomet_wxFrame::InitConfig() {
  // The hotkey table brings its own names and default keys; the file may
  // change the keys.
  InitHotkeys();
  Settings settings = DefaultSettings(Engine.OutputPortCount);
  settings.Hotkeys = HotkeySettings();
  LoadSettingsFile(SettingsPath(), Engine.InputPortCount, Engine.OutputPortCount, settings);
  ApplySettings(settings);

  InitDefaultMacros();
  MacroChoice->Clear();
  MacroChoice->Append("<Browse...>");
  for (const wxString& path : MacroFiles) {
    MacroChoice->Append(wxFileName(path).GetFullName());
  }
  MacroChoice->SetSelection(wxNOT_FOUND);
}

void Palomet_wxFrame::ApplySettings(const Settings& settings) {
  // The input goes first: once it is closed no thru message can reopen the
  // old output between its close and the new number, which the engine then
  // sets in one step under its port lock.
  CallEngine([&] {
    Engine.ClosePort_MidiInput();
    Engine.SetPort_MidiOutput(settings.OutputPort);
  });
  Engine.InputPort = settings.InputPort;
  Engine.DeviceID = settings.DeviceID;
  Engine.PauseTime = settings.PauseTime;
  Engine.SamplerType = settings.SamplerType;
  // The settings' list was made from this table, in its order.
  for (std::size_t i = 0; i < Hotkeys.size() && i < settings.Hotkeys.size(); ++i) {
    Hotkeys[i].KeyCode = settings.Hotkeys[i].KeyCode;
  }

  TextEditWarnItem->Check(settings.TextEditWarn);
  if (IsSamplerModel(settings.SamplerType)) {
    SamplerModelItems[settings.SamplerType]->Check(true);
  }
  TextCtrl->Clear();

  if (Engine.InputPort >= 0) {
    CallEngine([this] { Engine.OpenPort_MidiInput(); });
  }

  auto select = [](wxChoice* choice, int index) {
    const bool present = index >= 0 && index < static_cast<int>(choice->GetCount());
    choice->SetSelection(present ? index : wxNOT_FOUND);
  };
  select(MidiThruChoice, Engine.InputPort + 1);
  select(MidiOutChoice, Engine.OutputPort);
  select(DeviceIdChoice, Engine.DeviceID);
}

Settings Palomet_wxFrame::CurrentSettings() const {
  Settings settings;
  settings.InputPort = Engine.InputPort;
  settings.OutputPort = Engine.OutputPort;
  settings.DeviceID = Engine.DeviceID;
  settings.PauseTime = Engine.PauseTime;
  settings.TextEditWarn = TextEditWarnItem->IsChecked();
  settings.SamplerType = Engine.SamplerType;
  settings.Hotkeys = HotkeySettings();
  return settings;
}

std::vector<HotkeySetting> Palomet_wxFrame::HotkeySettings() const {
  std::vector<HotkeySetting> keys;
  for (const Hotkey& hotkey : Hotkeys) {
    keys.push_back({hotkey.Name, hotkey.KeyCode});
  }
  return keys;
}

std::optional<EngineReport> Palomet_wxFrame::SaveConfig(const char* path) {
  return SaveSettingsFile(path, CurrentSettings());
}

std::string Palomet_wxFrame::SettingsPath() const {
  return ProgramFile(SETTINGS_FILE_NAME).mb_str(wxConvFile).data();
}

void Palomet_wxFrame::OnConfigureReset(wxCommandEvent& /*event*/) {
  wxBusyCursor busy;
  // A missing file is what the reset wants anyway.
  wxRemoveFile(ProgramFile(SETTINGS_FILE_NAME));
  InitConfig();
}
