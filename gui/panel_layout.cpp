// The front panel: every control of the main window and the sizers that
// arrange them in two columns.
#include "palomet_wxframe.h"

#include <wx/statbox.h>

namespace {

wxFont PanelFont() {
  return wxFont(8, wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL, false, "Arial",
                wxFONTENCODING_DEFAULT);
}

wxString FromLatin1(const std::string& text) {
  return wxString(text.c_str(), wxConvISO8859_1);
}

} // namespace

Palomet_wxFrame::MywxButton::MywxButton(wxWindow* parent, wxWindowID id, const wxString& label,
                                        const wxPoint& pos, const wxSize& size, long style,
                                        const wxValidator& validator, const wxString& name)
    : wxButton(parent, id, label, pos, size, style, validator, name) {
  SetFont(PanelFont());
}

Palomet_wxFrame::MywxButton::~MywxButton() = default;

Palomet_wxFrame::MywxChoice::MywxChoice(wxWindow* parent, wxWindowID id, const wxPoint& pos,
                                        const wxSize& size, int n, const wxString choices[],
                                        long style, const wxValidator& validator,
                                        const wxString& name)
    : wxChoice(parent, id, pos, size, n, choices, style, validator, name) {
  SetFont(PanelFont());
}

Palomet_wxFrame::MywxChoice::~MywxChoice() = default;

Palomet_wxFrame::MywxRadioButton::MywxRadioButton(wxWindow* parent, wxWindowID id,
                                                  const wxString& label, const wxPoint& pos,
                                                  const wxSize& size, long style,
                                                  const wxValidator& validator,
                                                  const wxString& name)
    : wxRadioButton(parent, id, label, pos, size, style, validator, name) {
  SetFont(PanelFont());
}

Palomet_wxFrame::MywxRadioButton::~MywxRadioButton() = default;

Palomet_wxFrame::MywxSpinButton::MywxSpinButton(wxWindow* parent, wxWindowID id, const wxPoint& pos,
                                                const wxSize& size, long style,
                                                const wxString& name)
    : wxSpinButton(parent, id, pos, size, style, name) {
  // GTK tells an up from a down by comparing the new position with the old
  // one, so a wrap at either end would turn the knob the wrong way. A range
  // nobody clicks through keeps both arrows right.
  SetRange(-1000000, 1000000);
  SetValue(0);
}

Palomet_wxFrame::MywxSpinButton::~MywxSpinButton() = default;

Palomet_wxFrame::MywxTextCtrl::MywxTextCtrl(wxWindow* parent, wxWindowID id, const wxString& value,
                                            const wxPoint& pos, const wxSize& size, long style,
                                            const wxValidator& validator, const wxString& name)
    : wxTextCtrl(parent, id, value, pos, size, style, validator, name) {}

Palomet_wxFrame::MywxTextCtrl::~MywxTextCtrl() = default;

wxSizer* Palomet_wxFrame::BuildPanel() {
  // Setup group.
  std::vector<wxString> thruItems;
  thruItems.push_back("<off>");
  for (int i = 0; i < Engine.InputPortCount; ++i) {
    std::string name;
    CallEngine([&] { name = Engine.GetPortname_MidiInput(i); });
    thruItems.push_back(wxString::Format("MIDI Thru #%2i", i + 1) + " : " + FromLatin1(name));
  }
  MidiThruChoice = new MywxChoice(this, ID_MIDITHRU_CHOICE, wxDefaultPosition, wxSize(257, -1),
                                  static_cast<int>(thruItems.size()), thruItems.data(), 0);
  MidiThruChoice->Connect(wxID_ANY, wxEVT_COMMAND_CHOICE_SELECTED,
                          wxCommandEventHandler(Palomet_wxFrame::OnSetMIDIThru), nullptr, this);

  std::vector<wxString> outItems;
  for (int i = 0; i < Engine.OutputPortCount; ++i) {
    std::string name;
    CallEngine([&] { name = Engine.GetPortname_MidiOutput(i); });
    outItems.push_back(wxString::Format("MIDI Out #%2i", i + 1) + " : " + FromLatin1(name));
  }
  MidiOutChoice = new MywxChoice(this, ID_MIDIOUT_CHOICE, wxDefaultPosition, wxSize(257, -1),
                                 static_cast<int>(outItems.size()), outItems.data(), 0);
  MidiOutChoice->Connect(wxID_ANY, wxEVT_COMMAND_CHOICE_SELECTED,
                         wxCommandEventHandler(Palomet_wxFrame::OnSetMIDIOutput), nullptr, this);

  std::vector<wxString> deviceItems;
  for (int k = 1; k <= 16; ++k) {
    deviceItems.push_back(wxString::Format("Device# %2i", k));
  }
  DeviceIdChoice = new MywxChoice(this, ID_DEVICEID_CHOICE, wxDefaultPosition, wxSize(100, -1),
                                  static_cast<int>(deviceItems.size()), deviceItems.data(), 0);
  DeviceIdChoice->Connect(wxID_ANY, wxEVT_COMMAND_CHOICE_SELECTED,
                          wxCommandEventHandler(Palomet_wxFrame::OnSetDeviceID), nullptr, this);

  // Text Edit group.
  TextCtrl = new MywxTextCtrl(this, ID_TEXTCTRL, "", wxDefaultPosition, wxSize(199, -1), 0);
  TextCtrl->SetMaxLength(8);
  const int textHeight = TextCtrl->GetSize().GetHeight();
  auto* send = new MywxButton(this, ID_SEND, "Send", wxDefaultPosition, wxSize(55, textHeight), 0);
  auto* program = new MywxRadioButton(this, ID_PROGRAM_RADIO, "Program", wxDefaultPosition,
                                      wxSize(91, -1), wxRB_GROUP);
  auto* sampleVol = new MywxRadioButton(this, ID_SAMPLEVOL_RADIO, "Sample/Vol", wxDefaultPosition,
                                        wxSize(91, -1), 0);
  program->SetValue(true);

  // Knobs group: each knob is a push button and a spin button for its turns.
  static const int knobIds[5][2] = {{ID_KNOB1, ID_KNOB1_SPIN},
                                    {ID_KNOB2, ID_KNOB2_SPIN},
                                    {ID_KNOB3, ID_KNOB3_SPIN},
                                    {ID_KNOB4, ID_KNOB4_SPIN},
                                    {ID_KNOB5, ID_KNOB5_SPIN}};
  wxWindow* knobs[5][2];
  for (int k = 0; k < 5; ++k) {
    knobs[k][0] = new MywxButton(this, knobIds[k][0], wxString::Format("Knob%d", k + 1),
                                 wxDefaultPosition, wxSize(50, 25), 0);
    auto* spin = new MywxSpinButton(this, knobIds[k][1], wxDefaultPosition, wxSize(15, 25),
                                    wxSP_VERTICAL | wxSP_WRAP);
    // GTK draws its spin buttons side by side ("-" and "+"); squeezed to 15
    // pixels only the "-" would remain to be clicked.
    if (spin->GetBestSize().GetWidth() > 15) {
      spin->SetInitialSize(wxSize(spin->GetBestSize().GetWidth(), 25));
    }
    knobs[k][1] = spin;
  }

  // Commands group.
  static const struct {
    int Id;
    const char* Label;
  } modeButtons[] = {{ID_PLAY, "Play"},
                     {ID_EDIT, "Edit"},
                     {ID_REC, "Rec"},
                     {ID_DISK, "Disk"},
                     {ID_UTILITY, "Utility"}};
  std::vector<wxWindow*> modes;
  for (const auto& b : modeButtons) {
    modes.push_back(new MywxButton(this, b.Id, b.Label, wxDefaultPosition, wxSize(63, -1), 0));
  }
  std::vector<wxWindow*> functions;
  for (int f = 0; f < 6; ++f) {
    functions.push_back(new MywxButton(this, ID_FN1 + f, wxString::Format("Fn%d", f + 1),
                                       wxDefaultPosition, wxSize(35, -1), 0));
  }

  // Macros group.
  MacroChoice = new MywxChoice(this, wxID_ANY, wxDefaultPosition, wxSize(170, -1), 0, nullptr, 0);
  MacroChoice->Connect(wxID_ANY, wxEVT_COMMAND_CHOICE_SELECTED,
                       wxCommandEventHandler(Palomet_wxFrame::OnSelectMacro), nullptr, this);
  const int choiceHeight = MacroChoice->GetSize().GetHeight();
  auto* run = new MywxButton(this, wxID_ANY, "Run", wxDefaultPosition, wxSize(35, choiceHeight), 0);
  run->Connect(wxID_ANY, wxEVT_COMMAND_BUTTON_CLICKED,
               wxCommandEventHandler(Palomet_wxFrame::OnRunMacro), nullptr, this);

  // System group.
  static const struct {
    int Id;
    const char* Label;
    int Height;
  } systemButtons[] = {{ID_COMMAND, "Command", -1},
                       {ID_ASSIGNABLE, "Assignable", -1},
                       {ID_AUDITION, "Audition", -1},
                       {ID_CMD_ASSIGNABLE, "Cmd+Assgn", 21},
                       {ID_CMD_AUDITION, "Cmd+Audit", 21}};
  std::vector<wxWindow*> systems;
  for (const auto& b : systemButtons) {
    systems.push_back(new MywxButton(this, b.Id, b.Label, wxDefaultPosition, wxSize(67, b.Height),
                                     wxBU_EXACTFIT));
  }

  // The sizer tree.
  auto* top = new wxFlexGridSizer(1, 2, 0, 0);

  auto* left = new wxFlexGridSizer(3, 1, 0, 0);
  top->Add(left, 0, wxALL | wxALIGN_CENTER_HORIZONTAL, 4);

  auto* setupBox = new wxStaticBoxSizer(wxVERTICAL, this, "Setup");
  left->Add(setupBox, 0, wxALL | wxALIGN_CENTER, 4);
  auto* setupGrid = new wxFlexGridSizer(2, 2, 0, 0);
  setupBox->Add(setupGrid, 0, 0, 0);
  setupGrid->Add(MidiThruChoice, 0, wxALL, 4);
  setupGrid->Add(90, -1, 0, 0, 0);
  setupGrid->Add(MidiOutChoice, 0, wxALL, 4);
  setupGrid->Add(DeviceIdChoice, 0, wxALL, 4);

  auto* textBox = new wxStaticBoxSizer(wxHORIZONTAL, this, "Text Edit");
  left->Add(textBox, 0, wxALL | wxALIGN_CENTER, 4);
  textBox->Add(TextCtrl, 0, wxALL | wxALIGN_CENTER, 4);
  textBox->Add(send, 0, wxALL | wxALIGN_CENTER, 4);
  auto* modeColumn = new wxBoxSizer(wxVERTICAL);
  textBox->Add(modeColumn, 0, wxALL | wxALIGN_CENTER, 4);
  modeColumn->Add(program, 0, wxALL, 2);
  modeColumn->Add(sampleVol, 0, wxALL, 2);

  auto* knobBox = new wxStaticBoxSizer(wxHORIZONTAL, this, "Knobs");
  left->Add(knobBox, 0, wxALL | wxALIGN_CENTER, 4);
  knobBox->Add(8, 33, 0, 0, 0);
  for (auto& knob : knobs) {
    knobBox->Add(knob[0], 0, wxALL | wxALIGN_CENTER, 0);
    knobBox->Add(knob[1], 0, wxALL | wxALIGN_CENTER, 0);
    knobBox->Add(8, -1, 0, 0, 0);
  }

  auto* right = new wxFlexGridSizer(2, 1, 0, 0);
  top->Add(right, 0, wxALL | wxALIGN_CENTER_HORIZONTAL, 4);
  auto* commandBox = new wxStaticBoxSizer(wxHORIZONTAL, this, "Commands");
  right->Add(commandBox, 0, wxALL | wxALIGN_CENTER, 4);

  auto* commandColumn = new wxBoxSizer(wxVERTICAL);
  // Both columns sit in a horizontal box, where a horizontal alignment has no
  // effect and wx refuses it.
  commandBox->Add(commandColumn, 0, wxALL, 4);
  for (wxWindow* mode : modes) {
    commandColumn->Add(mode, 0, wxALL | wxALIGN_CENTER, 7);
  }

  auto* functionColumn = new wxBoxSizer(wxVERTICAL);
  commandBox->Add(functionColumn, 0, wxALL, 4);
  auto* functionRow = new wxBoxSizer(wxHORIZONTAL);
  functionColumn->Add(functionRow, 0, wxALL | wxALIGN_CENTER_HORIZONTAL, 4);
  for (wxWindow* function : functions) {
    functionRow->Add(function, 0, wxALL | wxALIGN_CENTER, 2);
  }
  functionColumn->Add(-1, 5, 0, 0, 0);

  auto* macroBox = new wxStaticBoxSizer(wxHORIZONTAL, this, "Macros");
  functionColumn->Add(macroBox, 0, wxALL | wxALIGN_CENTER, 4);
  macroBox->Add(MacroChoice, 0, wxALL, 4);
  macroBox->Add(run, 0, wxALL | wxALIGN_CENTER, 4);

  auto* systemBox = new wxStaticBoxSizer(wxVERTICAL, this, "System");
  functionColumn->Add(systemBox, 0, wxALL | wxALIGN_CENTER, 4);
  auto* systemGrid = new wxGridSizer(2, 3, 0, 5);
  systemBox->Add(systemGrid, 0, wxALL | wxALIGN_CENTER, 0);
  systemGrid->Add(systems[0], 0, wxALL | wxALIGN_CENTER, 2);
  systemGrid->Add(systems[1], 0, wxALL | wxALIGN_CENTER, 2);
  systemGrid->Add(systems[2], 0, wxALL | wxALIGN_CENTER, 2);
  systemGrid->Add(0, 0, 0, 0, 0);
  systemGrid->Add(systems[3], 0, wxALL | wxALIGN_CENTER, 2);
  systemGrid->Add(systems[4], 0, wxALL | wxALIGN_CENTER, 2);

  LeftColumn = left;
  RightColumn = right;
  CommandColumn = commandColumn;
  return top;
}

void Palomet_wxFrame::BalanceColumns() {
  const int d = LeftColumn->GetSize().GetHeight() - RightColumn->GetSize().GetHeight();
  if (d > 0) {
    CommandColumn->Add(0, d, 0, 0, 0);
    Layout();
  }
}
