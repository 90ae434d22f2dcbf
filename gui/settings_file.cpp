// The settings file "palomet.ini" as the window uses it: the defaults with the
// file read over them, applied to the engine and the window once; the save
// when the window closes; and "Reset all". Where the file lies is
// program_files.h's to say.
#include "palomet_wxframe.h"

#include <cstdio>

void Palomet_wxFrame::InitConfig() {
  // The hotkey table brings its own names and default keys; the file may
  // change the keys.
  InitHotkeys();
  // The ports' numbers and names mean something in one MIDI system only:
  // the file's system (after Reset all, the automatic one) comes first.
  const RtMidi::Api system = Remembered_MidiSystem(SettingsPath());
  if (system != Engine.MidiSystemChosen()) {
    CallEngine([&] { Engine.Use_MidiSystem(system); });
  }
  Settings settings = DefaultSettings(Engine.OutputPortCount);
  settings.Hotkeys = HotkeySettings();
  LoadSettingsFile(SettingsPath(), Engine.InputPortCount, Engine.OutputPortCount, settings);
  ApplySettings(settings);

  InitDefaultMacros();
  ShowMacroFiles();
}

void Palomet_wxFrame::ApplySettings(const Settings& settings) {
  // The input goes first: once it is closed no thru message can reopen the
  // old output between its close and the new number, which the engine then
  // sets in one step under its port lock. A name that a port has wins over
  // the number; one that no port has leaves the output unset, never on
  // another port, until that port appears.
  CallEngine([&] {
    Engine.ClosePort_MidiInput();
    if (!settings.OutputPortName.empty()) {
      Engine.SetPortName_MidiOutput(settings.OutputPortName, settings.OutputPort);
    } else {
      Engine.SetPort_MidiOutput(settings.OutputPort);
    }
  });
  Ports.OutputChosen = !settings.OutputPortName.empty();
  // The same for the thru, which the engine starts by itself when a port
  // it waits for appears. A number alone decides only once the name of an
  // earlier choice is gone.
  // A name the engine refuses (one of its own ports) is shown, and the
  // thru stays off.
  CallEngine([&] { Engine.SetPortName_MidiInput(settings.InputPortName, settings.InputPort); });
  if (settings.InputPortName.empty()) {
    Engine.InputPort = settings.InputPort;
  }
  Ports.ThruChosen = !settings.InputPortName.empty();
  CallEngine([&] { Engine.SetPortName_FromSampler(settings.FromSamplerPortName); });
  Engine.DeviceID = settings.DeviceID;
  Engine.PauseTime = settings.PauseTime;
  Engine.SamplerType = settings.SamplerType;
  // The settings' list was made from this table, in its order.
  for (std::size_t i = 0; i < Hotkeys.size() && i < settings.Hotkeys.size(); ++i) {
    Hotkeys[i].KeyCode = settings.Hotkeys[i].KeyCode;
  }

  TextEditWarnItem->Check(settings.TextEditWarn);
  ShowMidiSystem();
  if (IsSamplerModel(settings.SamplerType)) {
    SamplerModelItems[settings.SamplerType]->Check(true);
  }
  TextCtrl->Clear();

  if (Engine.InputPort >= 0) {
    CallEngine([this] { Engine.OpenPort_MidiInput(); });
  }

  Ports.Show();
  const bool deviceListed =
      Engine.DeviceID >= 0 && Engine.DeviceID < static_cast<int>(DeviceIdChoice->GetCount());
  DeviceIdChoice->SetSelection(deviceListed ? Engine.DeviceID : wxNOT_FOUND);
}

Settings Palomet_wxFrame::CurrentSettings() const {
  Settings settings;
  settings.InputPort = Engine.InputPort;
  settings.OutputPort = Engine.OutputPort;
  settings.DeviceID = Engine.DeviceID;
  settings.PauseTime = Engine.PauseTime;
  settings.TextEditWarn = TextEditWarnItem->IsChecked();
  settings.SamplerType = Engine.SamplerType;
  settings.MidiSystem = Engine.MidiSystemChosen();
  settings.Hotkeys = HotkeySettings();
  // A port is kept by its name once it was chosen (here or in the file): a
  // device unplugged or added before the next start moves the numbers, not
  // the names.
  if (Ports.OutputChosen) {
    settings.OutputPortName = Engine.OutputPortName;
  }
  if (Ports.ThruChosen) {
    settings.InputPortName = Engine.InputPortName;
  }
  settings.FromSamplerPortName = Engine.FromSamplerPortName;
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
  const std::string file = path;
  if (file.empty()) {
    return SettingsSaveFailure(SETTINGS_FILE_NAME,
                               "no folder to keep it in: no home folder is known and the "
                               "program's folder cannot be written");
  }
  // An installed copy keeps its settings in a folder of the user's that the
  // first save makes.
  const std::size_t slash = file.rfind('/');
  std::string reason;
  if (slash != std::string::npos && slash > 0 && !Make_Folder(file.substr(0, slash), reason)) {
    return SettingsSaveFailure(file, reason);
  }
  return SaveSettingsFile(file, CurrentSettings());
}

std::string Palomet_wxFrame::SettingsPath() const {
  return Files.SettingsFile;
}

void Palomet_wxFrame::OnCloseWindow(wxCloseEvent& event) {
  // A run stops first, as the user asked for the end.
  Runner.Stop();
  // A recording is not lost with the window. File > Exit closes by force,
  // but the user may still choose to stay: the window is then kept.
  if (!Recording.FinishBeforeClose(!Closer.Signalled())) {
    if (event.CanVeto()) {
      event.Veto();
    }
    return;
  }
  if (!Closer.Closed()) {
    Closer.SetClosed();
    if (const std::optional<EngineReport> failure = SaveConfig(SettingsPath().c_str())) {
      if (Closer.Signalled()) {
        // Ended by a signal (a logout, a service manager): a box might wait
        // for an answer that never comes, and keep the program from ending.
        std::fprintf(stderr, "%s\n", failure->Text.c_str());
      } else {
        ShowEngineError(failure->Text);
      }
    }
  }
  // The toolkit's own handling destroys the window.
  event.Skip();
}

void Palomet_wxFrame::OnConfigureReset(wxCommandEvent& /*event*/) {
  wxBusyCursor busy;
  // A missing file is what the reset wants anyway.
  std::remove(SettingsPath().c_str());
  InitConfig();
}
