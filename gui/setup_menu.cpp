// The Setup choices and the Settings menu entries that change the link to
// the sampler while the program runs. The port choices list the ports
// present now and are refreshed when ports come and go; ports are chosen by
// their names, which stay when the numbers move.
#include "palomet_wxframe.h"

#include <algorithm>

#include <wx/display.h>
#include <wx/textdlg.h>

namespace {

// Marks a remembered port that the MIDI system does not list now.
const char* const NOT_CONNECTED = " (not connected)";

using ListedPort = Palomet_wxFrame::ListedPort;

// The ports of `names` (the engine's list, which never holds its own ports)
// with their numbers.
std::vector<ListedPort> Choosable(const std::vector<std::string>& names) {
  std::vector<ListedPort> ports;
  for (std::size_t port = 0; port < names.size(); ++port) {
    ports.push_back({names[port], static_cast<int>(port)});
  }
  return ports;
}

// "<label> #%2i : <name>" for each port, numbered from 1 as users count them.
void AddPortItems(wxArrayString& items, const char* label, const std::vector<ListedPort>& ports) {
  for (std::size_t entry = 0; entry < ports.size(); ++entry) {
    items.push_back(wxString::Format("%s #%2i", label, static_cast<int>(entry) + 1) + " : " +
                    FromEngineText(ports[entry].Name));
  }
}

// The entry of `ports` that is the engine's port `port`; wxNOT_FOUND if none.
int EntryOf(const std::vector<ListedPort>& ports, int port) {
  for (std::size_t entry = 0; entry < ports.size(); ++entry) {
    if (ports[entry].Port == port) {
      return static_cast<int>(entry);
    }
  }
  return wxNOT_FOUND;
}

// Puts `items` into `choice` and selects `selection`. The items are
// replaced only when they differ, so that a list the user has open is not
// rebuilt under the pointer at every look.
// Answers whether the items changed.
bool ShowItems(wxChoice* choice, const wxArrayString& items, int selection) {
  const bool changed = choice->GetStrings() != items;
  if (changed) {
    choice->Set(items);
  }
  choice->SetSelection(selection);
  return changed;
}

enum class PauseParse { Accepted, Refused };

// Reads the pause as C's strtoul does in base 10 (leading blanks skipped,
// digits up to the first non-digit, 0 when there are none), but refuses a
// negative number and one above PAUSE_TIME_MAX_MS instead of wrapping it.
PauseParse ParsePauseText(const wxString& text, unsigned long& value) {
  size_t i = 0;
  while (i < text.length() && wxIsspace(text[i])) {
    ++i;
  }
  if (i < text.length() && (text[i] == '+' || text[i] == '-')) {
    if (text[i] == '-') {
      return PauseParse::Refused;
    }
    ++i;
  }
  unsigned long number = 0;
  for (; i < text.length() && text[i] >= '0' && text[i] <= '9'; ++i) {
    number = number * 10 + static_cast<unsigned long>(text[i].GetValue() - '0');
    if (number > PAUSE_TIME_MAX_MS) {
      return PauseParse::Refused;
    }
  }
  value = number;
  return PauseParse::Accepted;
}

} // namespace

void Palomet_wxFrame::OnSetMIDIThru(wxCommandEvent& /*event*/) {
  const int selection = MidiThruChoice->GetSelection();
  if (selection > static_cast<int>(ThruPorts.size())) {
    ShowPorts(); // the remembered port that is not there: nothing to change
    return;
  }
  CallEngine([&] {
    Engine.ClosePort_MidiInput();
    // "<off>" forgets the name too, or the engine would start the thru
    // again when that port comes back.
    if (selection <= 0) {
      Engine.SetPortName_MidiInput("");
    } else {
      const ListedPort& port = ThruPorts[selection - 1];
      Engine.SetPortName_MidiInput(port.Name, port.Port);
      Engine.OpenPort_MidiInput();
    }
  });
  ThruPortChosen = selection > 0;
  ShowPorts();
}

void Palomet_wxFrame::OnSetMIDIOutput(wxCommandEvent& /*event*/) {
  const int selection = MidiOutChoice->GetSelection();
  if (selection < 0 || selection >= static_cast<int>(OutputPorts.size())) {
    ShowPorts(); // the remembered port that is not there, or the hint
    return;
  }
  // One step under the engine's port lock, so that the thru cannot reopen
  // the old port between the close and the new number.
  const ListedPort& port = OutputPorts[selection];
  CallEngine([&] { Engine.SetPortName_MidiOutput(port.Name, port.Port); });
  OutputPortChosen = true;
  ShowPorts();
}

void Palomet_wxFrame::ShowPorts() {
  OutputPorts = Choosable(Engine.PortNames_MidiOutput());
  ThruPorts = Choosable(Engine.PortNames_MidiInput());

  wxArrayString outputs;
  AddPortItems(outputs, "MIDI Out", OutputPorts);
  int output = EntryOf(OutputPorts, Engine.OutputPort);
  if (output == wxNOT_FOUND && !Engine.OutputPortName.empty()) {
    output = static_cast<int>(outputs.size());
    outputs.push_back(FromEngineText(Engine.OutputPortName) + NOT_CONNECTED);
  }
  // Without a MIDI system the tooltip and the status line say what to
  // start; so does the entry when there is nothing to choose. The hint is
  // too long for the choice: the window does not grow for it.
  const wxString hint = FromEngineText(Engine.MidiSystemHint());
  const bool hintOnly = outputs.empty() && !hint.empty();
  if (hintOnly) {
    output = 0;
    outputs.push_back(hint);
  }
  // The items may stay as they were when only the system changed (a
  // remembered port not connected in both): the tooltip tells then.
  const bool changed = ShowItems(MidiOutChoice, outputs, output);
  const wxString shown = MidiOutChoice->GetToolTipText();
  if (!hint.empty() && (changed || shown != hint)) {
    MidiOutChoice->SetToolTip(hint);
    RefreshStatus();
    if (!hintOnly) {
      GrowToItems(MidiOutChoice); // a remembered port, not connected
    }
  } else if (hint.empty() && (changed || !shown.empty())) {
    // The hint has done its job once a system answers.
    RefreshStatus();
    MidiOutChoice->UnsetToolTip();
    GrowToItems(MidiOutChoice);
  }

  // Item 0 is the thru switched off, item n the n-th port listed.
  wxArrayString thrus;
  thrus.push_back("<off>");
  AddPortItems(thrus, "MIDI Thru", ThruPorts);
  int thru = Engine.InputPort >= 0 ? EntryOf(ThruPorts, Engine.InputPort) + 1 : 0;
  if (thru == 0 && !Engine.InputPortName.empty()) {
    thru = static_cast<int>(thrus.size());
    thrus.push_back(FromEngineText(Engine.InputPortName) + NOT_CONNECTED);
  }
  if (ShowItems(MidiThruChoice, thrus, thru)) {
    GrowToItems(MidiThruChoice);
  }
}

void Palomet_wxFrame::GrowToItems(wxChoice* choice) {
  // A port's name that does not fit is cut: the choice grows to its longest
  // entry, and the window with it, as far as the screen has room. It never
  // shrinks, so that a device that goes for a moment does not make the
  // window jump.
  choice->InvalidateBestSize();
  int wanted = choice->GetBestSize().GetWidth();
  const int now = choice->GetMinSize().GetWidth();
  if (GetSizer() != nullptr) {
    const int screen = wxDisplay(this).GetClientArea().GetWidth();
    wanted = std::min(wanted, now + std::max(0, screen - GetSize().GetWidth()));
  }
  if (wanted <= now) {
    return;
  }
  choice->SetMinSize(wxSize(wanted, choice->GetMinSize().GetHeight()));
  if (GetSizer() != nullptr) {
    FitToPanel(); // else still being built: the window takes its size from the panel then
  }
}

void Palomet_wxFrame::OnSetDeviceID(wxCommandEvent& /*event*/) {
  Engine.DeviceID = DeviceIdChoice->GetSelection();
}

void Palomet_wxFrame::OnConfigureSamplerType(wxCommandEvent& event) {
  // The model items' ids run from ID_MENU_A3000 in the order of the models.
  const int model = event.GetId() - ID_MENU_A3000;
  if (IsSamplerModel(model)) {
    Engine.SamplerType = SAMPLER_MODELS[model].Type;
  }
}

void Palomet_wxFrame::OnConfigureMidiSystem(wxCommandEvent& event) {
  const int entry = event.GetId() - ID_MENU_MIDI_SYSTEM;
  if (entry < 0 || entry >= static_cast<int>(std::size(MIDI_SYSTEM_OPTIONS))) {
    return;
  }
  {
    // Opening a client and closing one can take a moment.
    wxBusyCursor busy;
    CallEngine([&] { Engine.Use_MidiSystem(MIDI_SYSTEM_OPTIONS[entry].Api); });
  }
  ShowMidiSystem();
  ShowPorts();
}

void Palomet_wxFrame::ShowMidiSystem() {
  for (std::size_t entry = 0; entry < std::size(MIDI_SYSTEM_OPTIONS); ++entry) {
    if (MIDI_SYSTEM_OPTIONS[entry].Api == Engine.MidiSystemChosen()) {
      MidiSystemItems[entry]->Check(true);
    }
  }
}

void Palomet_wxFrame::OnConfigurePauseTime(wxCommandEvent& /*event*/) {
  wxTextEntryDialog dialog(this, "Enter a new value (in msec) :", "Pause Time",
                           wxString::Format("%lu", static_cast<unsigned long>(Engine.PauseTime)),
                           wxOK | wxCANCEL);
  dialog.SetIcon(Icon);
  // wx gives the field a fixed 300 pixels, which would make the dialog far
  // wider than its text and buttons need; the field needs room for the
  // longest pause only and takes the dialog's width. The dialog is then as
  // narrow as its message and buttons allow, and 200 pixels at least.
  for (wxWindow* child : dialog.GetChildren()) {
    if (auto* field = dynamic_cast<wxTextCtrl*>(child)) {
      const wxString longest =
          wxString::Format("%lu", static_cast<unsigned long>(PAUSE_TIME_MAX_MS));
      field->SetInitialSize(
          wxSize(field->GetSizeFromText(longest).GetWidth(), NaturalSize(field).GetHeight()));
    }
  }
  const wxSize least = dialog.GetSizer()->ComputeFittingWindowSize(&dialog);
  dialog.SetMinSize(least);
  dialog.SetSize(std::max(200, least.GetWidth()), least.GetHeight());
  if (dialog.ShowModal() != wxID_OK) {
    return;
  }
  unsigned long value = 0;
  if (ParsePauseText(dialog.GetValue(), value) == PauseParse::Refused) {
    wxMessageDialog refusal(this,
                            wxString::Format("The pause must be a number from 0 to %lu ms.",
                                             static_cast<unsigned long>(PAUSE_TIME_MAX_MS)),
                            "Palomet :: Pause Time", wxOK | wxICON_ERROR);
    refusal.ShowModal();
    return;
  }
  Engine.PauseTime = static_cast<uint32_t>(value);
}
