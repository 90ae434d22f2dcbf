// The Setup choices and the Settings menu entries that change the link to
// the sampler while the program runs; the port choices' lists are
// PortChoices'.
#include "palomet_wxframe.h"

#include <algorithm>

#include <wx/textdlg.h>

namespace {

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
  Ports.OnThruChosen();
}

void Palomet_wxFrame::OnSetMIDIOutput(wxCommandEvent& /*event*/) {
  Ports.OnOutputChosen();
}

void Palomet_wxFrame::OnSetFromSampler(wxCommandEvent& /*event*/) {
  Ports.OnFromSamplerChosen();
}

void Palomet_wxFrame::OnIdentifySampler(wxCommandEvent& /*event*/) {
  Talk.Identify();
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
  Ports.Show();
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
