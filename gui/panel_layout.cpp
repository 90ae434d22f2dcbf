// The front panel: every control of the main window and the sizers that
// arrange them in two columns, built one group at a time.
#include "panel_builder.h"

#include "accessible.h"

#include <algorithm>
#include <cmath>

#include <wx/filename.h>
#include <wx/statbox.h>

#ifdef __WXGTK3__
#include <gtk/gtk.h>
#endif

const wxFont& PanelFont() {
  // One object for the window and every control: a control that inherits it
  // from the window then recognises it at once and keeps it, instead of
  // comparing it attribute by attribute and styling its GTK widget again.
  static const wxFont font(8, wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL, false,
                           "Arial", wxFONTENCODING_DEFAULT);
  return font;
}

int PanelPixels(int pixels) {
  static const double scale = [] {
#ifdef __WXGTK3__
    // Unknown (-1) and smaller resolutions keep the normal sizes: they are
    // minimums.
    const double dpi = gdk_screen_get_resolution(gdk_screen_get_default());
    return dpi > 96.0 ? dpi / 96.0 : 1.0;
#else
    return 1.0;
#endif
  }();
  return static_cast<int>(std::lround(pixels * scale));
}

namespace {

#ifdef __WXGTK3__
// GTK's own theme, light or dark, as opposed to one the user installed.
bool ThemeIsAdwaita() {
  gchar* name = nullptr;
  g_object_get(gtk_settings_get_default(), "gtk-theme-name", &name, nullptr);
  const bool adwaita = name != nullptr && g_str_has_prefix(name, "Adwaita");
  g_free(name);
  return adwaita;
}
#endif

using Frame = Palomet_wxFrame;

// The sizes given below are the panel's at its normal font, and pass through
// PanelPixels. They are minimums: where a control's text needs more room
// still (a theme's font, say), the control is made as large as it needs.

// Room around a button's text: its frame and a little air on each side.
constexpr int LABEL_MARGIN = 4;

// `button` at `size`, or larger where its label needs more. A height of -1
// is the toolkit's own height for the button.
void SizeForLabel(wxButton* button, wxSize size) {
  const wxSize text = button->GetTextExtent(button->GetLabel());
  if (size.y == -1) {
    size.y = button->GetBestSize().y;
  }
  const int margin = PanelPixels(LABEL_MARGIN);
  button->SetInitialSize(
      wxSize(std::max(size.x, text.x + 2 * margin), std::max(size.y, text.y + 2 * margin)));
}

// `control` at `size`, or at the toolkit's best size where that is larger: a
// choice's best size holds its longest item, a radio button's its mark and
// label.
void SizeAtLeastBest(wxWindow* control, const wxSize& size) {
  const wxSize best = control->GetBestSize();
  control->SetInitialSize(wxSize(std::max(size.x, best.x), std::max(size.y, best.y)));
}

// The button that presses `control`, labelled as the sampler's panel is.
Frame::MywxButton* PanelButton(Frame* frame, PanelControlId control, const wxSize& size,
                               long style = 0) {
  auto* button =
      new Frame::MywxButton(frame, Frame::WindowIdOf(control), PanelControlOf(control).Label,
                            wxDefaultPosition, size, style);
  SizeForLabel(button, size);
  return button;
}

// A choice of the Setup group whose selections go to `handler`.
Frame::MywxChoice* SetupChoice(Frame* frame, int id, int width, const std::vector<wxString>& items,
                               wxObjectEventFunction handler) {
  auto* choice = new Frame::MywxChoice(frame, id, wxDefaultPosition, wxSize(width, -1),
                                       static_cast<int>(items.size()), items.data(), 0);
  SizeAtLeastBest(choice, wxSize(width, -1));
  choice->Connect(wxID_ANY, wxEVT_COMMAND_CHOICE_SELECTED, handler, nullptr, frame);
  return choice;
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
    // Built at a size given in full, which GTK does not measure: measuring
    // styles the button, and the style below must come first.
    : wxRadioButton(parent, id, label, pos, wxSize(1, 1), style, validator, name) {
  SetFont(PanelFont());
#ifdef __WXGTK3__
  // GTK's own theme draws the mark of the chosen button from an SVG picture
  // and keeps the same mark as a PNG for when SVG cannot be read. The first
  // SVG of the program loads librsvg: 7 MB of memory and a fifth of the
  // panel's start-up for one dot. At the normal scale the PNG is the same
  // dot; at a larger one the SVG stays sharper and is kept.
  if (ThemeIsAdwaita() && GetContentScaleFactor() == 1.0) {
    GTKApplyCssStyle("radio:checked { -gtk-icon-source: -gtk-recolor(url("
                     "\"resource:///org/gtk/libgtk/theme/Adwaita/assets/"
                     "bullet-symbolic.symbolic.png\")); }");
  }
#endif
  SetInitialSize(size);
}

Palomet_wxFrame::MywxRadioButton::~MywxRadioButton() = default;

Palomet_wxFrame::MywxTextCtrl::MywxTextCtrl(wxWindow* parent, wxWindowID id, const wxString& value,
                                            const wxPoint& pos, const wxSize& size, long style,
                                            const wxValidator& validator, const wxString& name)
    : wxTextCtrl(parent, id, value, pos, size, style, validator, name) {
  // Measured while being built, when only the toolkit's own measure was in
  // force; the next measure is this class's.
  InvalidateBestSize();
}

Palomet_wxFrame::MywxTextCtrl::~MywxTextCtrl() = default;

wxSize Palomet_wxFrame::MywxTextCtrl::DoGetBestSize() const {
  // wx's own measure is 27 pixels high at the panel's font before the window
  // is shown and 41 to 48 after; GTK draws the field at the height it asks.
  return wxSize(wxTextCtrl::DoGetBestSize().GetWidth(), NaturalSize(this).GetHeight());
}

wxSize NaturalSize(const wxControl* control) {
#ifdef __WXGTK3__
  // wx keeps GTK's own measure for its controls' classes; a class derived
  // from wxControl may name it for any control.
  struct Measure : wxControl {
    static wxSize Of(const wxControl* c) {
      return (c->*&Measure::GTKGetPreferredSize)(c->GetHandle());
    }
  };
  return Measure::Of(control);
#else
  return control->GetBestSize();
#endif
}

wxSizer* Palomet_wxFrame::PanelBuilder::Build() {
  auto* top = new wxFlexGridSizer(1, 2, 0, 0);

  const int border = PanelPixels(4);
  auto* left = new wxFlexGridSizer(2, 1, 0, 0);
  top->Add(left, 0, wxALL | wxALIGN_CENTER_HORIZONTAL, border);
  left->Add(SetupGroup(), 0, wxALL | wxALIGN_CENTER, border);
  // The text and the knobs stand one above the other with the same edges,
  // both as wide as the wider, whatever the font makes of either.
  auto* middle = new wxBoxSizer(wxVERTICAL);
  left->Add(middle, 0, wxALIGN_CENTER);
  middle->Add(TextGroup(), 0, wxALL | wxEXPAND, border);
  middle->Add(KnobGroup(), 0, wxALL | wxEXPAND, border);

  auto* right = new wxFlexGridSizer(2, 1, 0, 0);
  top->Add(right, 0, wxALL | wxALIGN_CENTER_HORIZONTAL, border);
  right->Add(CommandGroup(), 0, wxALL | wxALIGN_CENTER, border);

  LeftColumn = left;
  RightColumn = right;
  return top;
}

wxSizer* Palomet_wxFrame::PanelBuilder::SetupGroup() {
  auto* box = new wxStaticBoxSizer(wxVERTICAL, &Frame, "Setup");

  // The port lists are PortChoices' to fill, now and whenever ports come and
  // go.
  Frame.MidiThruChoice = SetupChoice(&Frame, ID_MIDITHRU_CHOICE, PanelPixels(257), {},
                                     wxCommandEventHandler(Palomet_wxFrame::OnSetMIDIThru));
  Frame.MidiOutChoice = SetupChoice(&Frame, ID_MIDIOUT_CHOICE, PanelPixels(257), {},
                                    wxCommandEventHandler(Palomet_wxFrame::OnSetMIDIOutput));
  Frame.FromSamplerChoice = SetupChoice(&Frame, ID_FROM_SAMPLER_CHOICE, PanelPixels(257), {},
                                        wxCommandEventHandler(Palomet_wxFrame::OnSetFromSampler));
  Frame.Ports.Show();
  // Named for readers, which would read the item shown instead.
  SetAccessibleName(Frame.MidiThruChoice, "MIDI Thru");
  SetAccessibleName(Frame.MidiOutChoice, "MIDI Out");
  SetAccessibleName(Frame.FromSamplerChoice, "From sampler");

  // Users count devices from 1.
  std::vector<wxString> deviceItems;
  for (int device = 0; device < DEVICE_ID_COUNT; ++device) {
    deviceItems.push_back(wxString::Format("Device# %2i", device + 1));
  }
  Frame.DeviceIdChoice = SetupChoice(&Frame, ID_DEVICEID_CHOICE, PanelPixels(100), deviceItems,
                                     wxCommandEventHandler(Palomet_wxFrame::OnSetDeviceID));
  SetAccessibleName(Frame.DeviceIdChoice, "Device number");

  auto* grid = new wxFlexGridSizer(3, 2, 0, 0);
  box->Add(grid, 0, 0, 0);
  const int border = PanelPixels(4);
  grid->Add(Frame.MidiThruChoice, 0, wxALL, border);
  grid->Add(PanelPixels(90), -1, 0, 0, 0);
  grid->Add(Frame.MidiOutChoice, 0, wxALL, border);
  grid->Add(Frame.DeviceIdChoice, 0, wxALL, border);
  // What the sampler sends back comes in here, below the port it goes out
  // on.
  grid->Add(Frame.FromSamplerChoice, 0, wxALL, border);
  grid->Add(PanelPixels(90), -1, 0, 0, 0);
  return box;
}

wxSizer* Palomet_wxFrame::PanelBuilder::TextGroup() {
  auto* box = new wxStaticBoxSizer(wxHORIZONTAL, &Frame, "Text Edit");
  const int border = PanelPixels(4);
  // Centred where the knobs below make the group wider.
  box->AddStretchSpacer();

  const wxSize field(PanelPixels(199), -1);
  Frame.TextCtrl = new MywxTextCtrl(&Frame, ID_TEXTCTRL, "", wxDefaultPosition, field, 0);
  SizeAtLeastBest(Frame.TextCtrl, field);
  // "Program" is the mode chosen at start.
  Frame.TextCtrl->SetMaxLength(PROGRAM_NAME_MAX_LENGTH);
  SetAccessibleName(Frame.TextCtrl, "Text to send");
  box->Add(Frame.TextCtrl, 0, wxALL | wxALIGN_CENTER, border);

  // As high as the text field it sends, and the field as high as the button
  // where the button's label needs more.
  const int textHeight = Frame.TextCtrl->GetSize().GetHeight();
  const wxSize sendSize(PanelPixels(55), textHeight);
  auto* send = new MywxButton(&Frame, ID_SEND, "Send", wxDefaultPosition, sendSize, 0);
  SizeForLabel(send, sendSize);
  Frame.TextCtrl->SetInitialSize(
      wxSize(Frame.TextCtrl->GetSize().GetWidth(), send->GetSize().GetHeight()));
  box->Add(send, 0, wxALL | wxALIGN_CENTER, border);

  const wxSize modeSize(PanelPixels(91), -1);
  auto* program = new MywxRadioButton(&Frame, ID_PROGRAM_RADIO, "Program", wxDefaultPosition,
                                      modeSize, wxRB_GROUP);
  auto* sampleVol =
      new MywxRadioButton(&Frame, ID_SAMPLEVOL_RADIO, "Sample/Vol", wxDefaultPosition, modeSize, 0);
  SizeAtLeastBest(program, modeSize);
  SizeAtLeastBest(sampleVol, modeSize);
  program->SetValue(true);
  auto* modes = new wxBoxSizer(wxVERTICAL);
  box->Add(modes, 0, wxALL | wxALIGN_CENTER, border);
  modes->Add(program, 0, wxALL, PanelPixels(2));
  modes->Add(sampleVol, 0, wxALL, PanelPixels(2));
  box->AddStretchSpacer();
  return box;
}

wxSizer* Palomet_wxFrame::PanelBuilder::KnobGroup() {
  auto* box = new wxStaticBoxSizer(wxHORIZONTAL, &Frame, "Knobs");
  // Centred where the text above makes the group wider.
  box->AddStretchSpacer();
  const int gap = PanelPixels(8);
  box->Add(gap, PanelPixels(33), 0, 0, 0);
  // Each knob is a push button and a pair of arrows for its turns, the
  // arrows as high as the button.
  for (int knob = 0; knob < KNOB_COUNT; ++knob) {
    const PanelControlId push = KnobControl(knob + 1, ACTION_PRESS);
    const PanelControlId turn = KnobControl(knob + 1, ACTION_TURN);
    auto* button = PanelButton(&Frame, push, wxSize(PanelPixels(50), PanelPixels(25)));
    auto* arrows =
        new MywxSpinButton(&Frame, WindowIdOf(turn), wxDefaultPosition,
                           wxSize(PanelPixels(15), PanelPixels(25)), wxSP_VERTICAL | wxSP_WRAP);
    // Readers call them by the names the sampler's manual gives the knobs.
    const wxString name = wxString::Format("Knob %d", knob + 1);
    ExposeArrows(arrows, name, name + " up", name + " down",
                 [arrows](bool up) { arrows->TurnSoon(up); });
    const wxSize best = arrows->GetBestSize();
    const int height = std::max(button->GetSize().GetHeight(), best.GetHeight());
    button->SetInitialSize(wxSize(button->GetSize().GetWidth(), height));
    arrows->SetInitialSize(wxSize(best.GetWidth(), height));
    box->Add(button, 0, wxALL | wxALIGN_CENTER, 0);
    box->Add(arrows, 0, wxALL | wxALIGN_CENTER, 0);
    box->Add(gap, -1, 0, 0, 0);
  }
  box->AddStretchSpacer();
  return box;
}

wxSizer* Palomet_wxFrame::PanelBuilder::CommandGroup() {
  auto* box = new wxStaticBoxSizer(wxHORIZONTAL, &Frame, "Commands");

  // Both columns sit in a horizontal box, where a horizontal alignment has no
  // effect and wx refuses it.
  const int border = PanelPixels(4);
  CommandColumn = new wxBoxSizer(wxVERTICAL);
  box->Add(CommandColumn, 0, wxALL, border);
  for (PanelControlId mode :
       {CONTROL_PLAY, CONTROL_EDIT, CONTROL_REC, CONTROL_DISK, CONTROL_UTILITY}) {
    CommandColumn->Add(PanelButton(&Frame, mode, wxSize(PanelPixels(63), -1)), 0,
                       wxALL | wxALIGN_CENTER, PanelPixels(7));
  }

  auto* functionColumn = new wxBoxSizer(wxVERTICAL);
  box->Add(functionColumn, 0, wxALL, border);
  auto* functionRow = new wxBoxSizer(wxHORIZONTAL);
  functionColumn->Add(functionRow, 0, wxALL | wxALIGN_CENTER_HORIZONTAL, border);
  for (int key = 0; key < FUNCTION_KEY_COUNT; ++key) {
    const auto function = static_cast<PanelControlId>(CONTROL_FN1 + key);
    functionRow->Add(PanelButton(&Frame, function, wxSize(PanelPixels(35), -1)), 0,
                     wxALL | wxALIGN_CENTER, PanelPixels(2));
  }
  functionColumn->Add(-1, PanelPixels(5), 0, 0, 0);
  functionColumn->Add(MacroGroup(), 0, wxALL | wxALIGN_CENTER, border);
  functionColumn->Add(SystemGroup(), 0, wxALL | wxALIGN_CENTER, border);
  return box;
}

wxSizer* Palomet_wxFrame::PanelBuilder::MacroGroup() {
  auto* box = new wxStaticBoxSizer(wxHORIZONTAL, &Frame, "Macros");

  int widest = PanelPixels(170);
  Frame.MacroChoice =
      new MywxChoice(&Frame, wxID_ANY, wxDefaultPosition, wxSize(widest, -1), 0, nullptr, 0);
  // Wide enough for the macros the folder holds now; the list that drops
  // down shows longer names of files chosen later whole.
  Frame.InitDefaultMacros();
  for (const wxString& path : Frame.MacroFiles) {
    widest = std::max(
        widest, Frame.MacroChoice->GetSizeFromText(wxFileName(path).GetFullName()).GetWidth());
  }
  SizeAtLeastBest(Frame.MacroChoice, wxSize(widest, -1));
  Frame.MacroChoice->Connect(wxID_ANY, wxEVT_COMMAND_CHOICE_SELECTED,
                             wxCommandEventHandler(Palomet_wxFrame::OnSelectMacro), nullptr,
                             &Frame);
  Frame.WatchMacroList();
  SetAccessibleName(Frame.MacroChoice, "Macro");
  const int border = PanelPixels(4);
  box->Add(Frame.MacroChoice, 0, wxALL, border);

  // As high as the choice it runs.
  const int choiceHeight = Frame.MacroChoice->GetSize().GetHeight();
  // Wide enough for "Stop", which it reads while a run goes on.
  const wxSize runSize(PanelPixels(35), choiceHeight);
  auto* run = new MywxButton(&Frame, ID_RUN_MACRO, "Stop", wxDefaultPosition, runSize, 0);
  SizeForLabel(run, runSize);
  run->SetLabel("Run");
  run->Connect(wxID_ANY, wxEVT_COMMAND_BUTTON_CLICKED,
               wxCommandEventHandler(Palomet_wxFrame::OnRunMacro), nullptr, &Frame);
  box->Add(run, 0, wxALL | wxALIGN_CENTER, border);
  Frame.RunButton = run;
  return box;
}

wxSizer* Palomet_wxFrame::PanelBuilder::SystemGroup() {
  auto* box = new wxStaticBoxSizer(wxVERTICAL, &Frame, "System");
  auto* grid = new wxGridSizer(2, 3, 0, PanelPixels(5));
  box->Add(grid, 0, wxALL | wxALIGN_CENTER, 0);
  std::vector<wxButton*> buttons;
  auto place = [&](PanelControlId control, int height) {
    buttons.push_back(PanelButton(&Frame, control, wxSize(PanelPixels(67), height), wxBU_EXACTFIT));
    grid->Add(buttons.back(), 0, wxALL | wxALIGN_CENTER, PanelPixels(2));
  };
  place(CONTROL_COMMAND, -1);
  place(CONTROL_ASSIGNABLE, -1);
  place(CONTROL_AUDITION, -1);
  // The Command combinations stand below the buttons they combine with.
  grid->Add(0, 0, 0, 0, 0);
  place(CONTROL_CMD_ASSIGNABLE, PanelPixels(21));
  place(CONTROL_CMD_AUDITION, PanelPixels(21));
  // All as wide as the widest label needs, so that the gaps between them are
  // even and each combination stands exactly below its button.
  int widest = 0;
  for (const wxButton* button : buttons) {
    widest = std::max(widest, button->GetSize().GetWidth());
  }
  for (wxButton* button : buttons) {
    button->SetInitialSize(wxSize(widest, button->GetSize().GetHeight()));
  }
  return box;
}

void Palomet_wxFrame::PanelBuilder::BalanceColumns() {
  const int d = LeftColumn->GetSize().GetHeight() - RightColumn->GetSize().GetHeight();
  if (d > 0) {
    CommandColumn->Add(0, d, 0, 0, 0);
    Frame.Layout();
  }
}
