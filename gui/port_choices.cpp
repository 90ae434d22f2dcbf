#include "port_choices.h"

#include "palomet_wxframe.h"

#include <algorithm>

#include <wx/display.h>

namespace {

// Marks a remembered port that the MIDI system does not list now.
const char* const NOT_CONNECTED = " (not connected)";

using ListedPort = PortChoices::ListedPort;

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

} // namespace

void PortChoices::OnThruChosen() {
  const int selection = Frame.MidiThruChoice->GetSelection();
  if (selection > static_cast<int>(Thrus.size())) {
    Show(); // the remembered port that is not there: nothing to change
    return;
  }
  Frame.CallEngine([&] {
    Frame.Engine.ClosePort_MidiInput();
    // "<off>" forgets the name too, or the engine would start the thru
    // again when that port comes back.
    if (selection <= 0) {
      Frame.Engine.SetPortName_MidiInput("");
    } else {
      const ListedPort& port = Thrus[selection - 1];
      Frame.Engine.SetPortName_MidiInput(port.Name, port.Port);
      Frame.Engine.OpenPort_MidiInput();
    }
  });
  ThruChosen = selection > 0;
  Show();
}

void PortChoices::OnOutputChosen() {
  const int selection = Frame.MidiOutChoice->GetSelection();
  if (selection < 0 || selection >= static_cast<int>(Outputs.size())) {
    Show(); // the remembered port that is not there, or the hint
    return;
  }
  // One step under the engine's port lock, so that the thru cannot reopen
  // the old port between the close and the new number.
  const ListedPort& port = Outputs[selection];
  Frame.CallEngine([&] { Frame.Engine.SetPortName_MidiOutput(port.Name, port.Port); });
  OutputChosen = true;
  Show();
}

void PortChoices::OnFromSamplerChosen() {
  const int selection = Frame.FromSamplerChoice->GetSelection();
  if (selection > static_cast<int>(FromSamplers.size())) {
    Show(); // the remembered port that is not there
    return;
  }
  const std::string name = selection <= 0 ? std::string() : FromSamplers[selection - 1].Name;
  Frame.CallEngine([&] { Frame.Engine.SetPortName_FromSampler(name); });
  Show();
}

void PortChoices::Show() {
  Outputs = Choosable(Frame.Engine.PortNames_MidiOutput());
  Thrus = Choosable(Frame.Engine.PortNames_MidiInput());
  FromSamplers = Thrus;

  wxArrayString outputs;
  AddPortItems(outputs, "MIDI Out", Outputs);
  int output = EntryOf(Outputs, Frame.Engine.OutputPort);
  if (output == wxNOT_FOUND && !Frame.Engine.OutputPortName.empty()) {
    output = static_cast<int>(outputs.size());
    outputs.push_back(FromEngineText(Frame.Engine.OutputPortName) + NOT_CONNECTED);
  }
  // Without a MIDI system the tooltip and the status line say what to
  // start; so does the entry when there is nothing to choose. The hint is
  // too long for the choice: the window does not grow for it.
  const wxString hint = FromEngineText(Frame.Engine.MidiSystemHint());
  const bool hintOnly = outputs.empty() && !hint.empty();
  if (hintOnly) {
    output = 0;
    outputs.push_back(hint);
  }
  // The items may stay as they were when only the system changed (a
  // remembered port not connected in both): the tooltip tells then.
  const bool changed = ShowItems(Frame.MidiOutChoice, outputs, output);
  const wxString shown = Frame.MidiOutChoice->GetToolTipText();
  if (!hint.empty() && (changed || shown != hint)) {
    Frame.MidiOutChoice->SetToolTip(hint);
    Frame.RefreshStatus();
    if (!hintOnly) {
      GrowToItems(Frame.MidiOutChoice); // a remembered port, not connected
    }
  } else if (hint.empty() && (changed || !shown.empty())) {
    // The hint has done its job once a system answers.
    Frame.RefreshStatus();
    Frame.MidiOutChoice->UnsetToolTip();
    GrowToItems(Frame.MidiOutChoice);
  }

  // Item 0 is the thru switched off, item n the n-th port listed.
  wxArrayString thrus;
  thrus.push_back("<off>");
  AddPortItems(thrus, "MIDI Thru", Thrus);
  int thru = Frame.Engine.InputPort >= 0 ? EntryOf(Thrus, Frame.Engine.InputPort) + 1 : 0;
  if (thru == 0 && !Frame.Engine.InputPortName.empty()) {
    thru = static_cast<int>(thrus.size());
    thrus.push_back(FromEngineText(Frame.Engine.InputPortName) + NOT_CONNECTED);
  }
  if (ShowItems(Frame.MidiThruChoice, thrus, thru)) {
    GrowToItems(Frame.MidiThruChoice);
  }

  // Item 0 is no port, item n the n-th input port listed; a remembered port
  // is chosen by its name alone.
  wxArrayString heard;
  heard.push_back("From sampler: <none>");
  AddPortItems(heard, "From sampler", FromSamplers);
  const std::string& chosen = Frame.Engine.FromSamplerPortName;
  int from = 0;
  for (std::size_t entry = 0; entry < FromSamplers.size() && !chosen.empty(); ++entry) {
    if (FromSamplers[entry].Name == chosen) {
      from = static_cast<int>(entry) + 1;
    }
  }
  if (from == 0 && !chosen.empty()) {
    from = static_cast<int>(heard.size());
    heard.push_back(FromEngineText(chosen) + NOT_CONNECTED);
  }
  if (ShowItems(Frame.FromSamplerChoice, heard, from)) {
    GrowToItems(Frame.FromSamplerChoice);
  }
}

void PortChoices::GrowToItems(wxChoice* choice) {
  // A port's name that does not fit is cut: the choice grows to its longest
  // entry, and the window with it, as far as the screen has room. It never
  // shrinks, so that a device that goes for a moment does not make the
  // window jump.
  choice->InvalidateBestSize();
  int wanted = choice->GetBestSize().GetWidth();
  const int now = choice->GetMinSize().GetWidth();
  if (Frame.GetSizer() != nullptr) {
    const int screen = wxDisplay(&Frame).GetClientArea().GetWidth();
    wanted = std::min(wanted, now + std::max(0, screen - Frame.GetSize().GetWidth()));
  }
  if (wanted <= now) {
    return;
  }
  choice->SetMinSize(wxSize(wanted, choice->GetMinSize().GetHeight()));
  if (Frame.GetSizer() != nullptr) {
    Frame.FitToPanel(); // else still being built: the window takes its size from the panel then
  }
}
