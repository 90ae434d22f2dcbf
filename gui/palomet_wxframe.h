// Palomet desktop program: the main window with the sampler's front panel.
//
// The window owns the engine object, the hotkey table and the list of macro
// files. Its member functions live in files by topic:
//   frame.cpp            the shell: menus and their bindings, File's
//                        actions (Panic, Exit), the status line's texts,
//                        the engine's errors and the poll timer
//   panel_layout.cpp     the panel's controls and sizers, built by its
//                        PanelBuilder (panel_builder.h)
//   spin_button.cpp      the knob arrows
//   routing.cpp          panel events to the engine
//   setup_menu.cpp       the setup choices and the Settings menu
//   hotkeys.cpp          the hotkey table
//   hotkey_dialog.cpp    Settings > Hotkeys
//   settings_file.cpp    palomet.ini, read at start and written at the end
//   macro_panel.cpp      the macro list and Run
//   monitor_window.cpp   View > MIDI monitor and its window
//   about_help.cpp       About and Help
//   my_palomet.cpp       the engine as the window uses it
// and in classes of their own, which the window owns: the port choices
// (port_choices.h), the recording (macro_recording.h), the step runner
// (step_runner.h), identify and the sample dumps (sampler_talk.h), the
// status line (status_line.h), when the window may
// close and the signals that close it (window_closer.h); and what screen
// readers see (accessible.h).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <wx/wx.h>

#include <wx/listctrl.h>
#include <wx/spinbutt.h>
#include <wx/weakref.h>

#include "macro_recorder.h"
#include "macro_recording.h"
#include "palomet.h"
#include "port_choices.h"
#include "program_files.h"
#include "sampler_talk.h"
#include "settings_file.h"
#include "status_line.h"
#include "step_runner.h"
#include "window_closer.h"

class wxHtmlHelpController;
class MidiMonitorFrame;

/// A bitmap built from PNG data held inside the program.
class MywxBitmap : public wxBitmap {
public:
  MywxBitmap(const char* data, unsigned int length);
};

/// An icon built from ICO data held inside the program.
class MywxIcon : public wxIcon {
public:
  MywxIcon(const char* data, unsigned int length);
};

/// Thrown by the window's engine on an engine error, so that the engine
/// operation is abandoned. Palomet_wxFrame::CallEngine catches it and shows
/// the text (ShowEngineError) once the engine has let go of its locks.
struct EngineAbort {
  std::string Text;
  /// The operation stopped because the program is asked to end
  /// (Palomet::Interrupt): nothing to show.
  bool Interruption = false;
};

/// Display name of a key code; answers whether the key may serve as a hotkey.
bool Hotkey_To_wxString(unsigned int keyCode, wxString& name);

/// An engine's text (its words, port names, paths, texts of macro files) as
/// the window shows it: UTF-8, or Latin-1 where its bytes cannot be UTF-8
/// (engine_report.h tells why).
wxString FromEngineText(const std::string& text);

/// The sampler's 8-bit text (a name typed for its text-edit page) as the
/// window shows it.
wxString FromSamplerText(const std::string& text);
/// A text typed in the window as the sampler's 8-bit text: characters beyond
/// Latin-1 become '?', for the engine to judge.
std::string ToSamplerText(const wxString& value);

/// The panel's font, Arial 8: the window's and every control's.
const wxFont& PanelFont();

/// `pixels` of the panel at the normal font resolution (96 dots per inch),
/// at this desktop's: a desktop with larger fonts (GDK_DPI_SCALE, Xft.dpi)
/// gets the whole panel enlarged, so that the air around the labels and the
/// alignment of the groups stay as they are. A desktop scaled as a whole
/// (GDK_SCALE) is enlarged by the toolkit itself and keeps the factor 1.
int PanelPixels(int pixels);

/// The size the toolkit itself asks for `control` with its theme and font.
/// wx measures a GTK 3 text field before the theme applies and again, once
/// shown, with additions of its own; neither is what GTK draws.
wxSize NaturalSize(const wxControl* control);

/// Escape alone closes `window`, as it closes a dialog (the monitor, the
/// help window): none of their keys is a hotkey.
void CloseOnEscape(wxWindow* window);

class Palomet_wxFrame : public wxFrame {
public:
  /// Window ids of the panel controls, menu items and the hotkey dialog: the
  /// vocabulary of the event routing and of the hotkey table.
  enum ControlId {
    ID_MIDIOUT_CHOICE = 5999,
    ID_DEVICEID_CHOICE = 6000,
    ID_TEXTCTRL = 6001,
    ID_SEND = 6002,
    ID_PROGRAM_RADIO = 6004,
    ID_SAMPLEVOL_RADIO = 6005,
    ID_KNOB1 = 6006,
    ID_KNOB1_SPIN = 6007,
    ID_KNOB2 = 6008,
    ID_KNOB2_SPIN = 6009,
    ID_KNOB3 = 6010,
    ID_KNOB3_SPIN = 6011,
    ID_KNOB4 = 6012,
    ID_KNOB4_SPIN = 6013,
    ID_KNOB5 = 6014,
    ID_KNOB5_SPIN = 6015,
    ID_FN1 = 6016,
    ID_FN2 = 6017,
    ID_FN3 = 6018,
    ID_FN4 = 6019,
    ID_FN5 = 6020,
    ID_FN6 = 6021,
    ID_PLAY = 6022,
    ID_EDIT = 6023,
    ID_REC = 6024,
    ID_DISK = 6025,
    ID_UTILITY = 6026,
    ID_COMMAND = 6027,
    ID_ASSIGNABLE = 6028,
    ID_AUDITION = 6029,
    ID_CMD_ASSIGNABLE = 6030,
    ID_CMD_AUDITION = 6031,
    ID_MENU_HOTKEYS = 6032,
    ID_MENU_PAUSETIME = 6033,
    ID_MENU_HELP = 6035,
    ID_HOTKEY_DIALOG = 6036,
    ID_MIDITHRU_CHOICE = 6037,
    ID_MENU_RESET = 6038,
    ID_MENU_EXIT = 6039,
    ID_MENU_A3000 = 6040,
    ID_MENU_A4000 = 6041,
    ID_MENU_A5000 = 6042,
    // One per entry of MIDI_SYSTEM_OPTIONS, in its order.
    ID_MENU_MIDI_SYSTEM = 6043,
    ID_MENU_STOP = 6050,
    ID_RUN_MACRO = 6051,
    ID_MENU_RECORD = 6052,
    ID_MENU_PANIC = 6053,
    ID_MENU_MONITOR = 6054,
    ID_MENU_TEXT_WARNING = 6055,
    ID_FROM_SAMPLER_CHOICE = 6056,
    ID_MENU_IDENTIFY = 6057,
    ID_MENU_SEND_SAMPLE = 6058,
    ID_MENU_RECEIVE_SAMPLE = 6059,
  };

  /// The engine as the window uses it: messages, questions and errors appear
  /// as modal boxes owned by the main window, warnings in its status bar.
  class MyPalomet : public Palomet {
  public:
    /// On the MIDI system `system` (UNSPECIFIED: the automatic choice).
    explicit MyPalomet(RtMidi::Api system);
    ~MyPalomet() override;
    void PreReadMacro(const char* path) override;
    /// Leaves by throwing EngineAbort; CallEngine shows the text.
    [[noreturn]] void ReportError(const EngineReport& error) override;
    /// Shows the text in the main window's status bar; nothing waits for it.
    void ReportWarning(const EngineReport& warning) override;

    Palomet_wxFrame* ParentFrame = nullptr;
  };

  /// One entry of the hotkey table.
  struct Hotkey {
    int32_t Number;
    int32_t KeyCode;
    std::string Name;
    int16_t EventType;
    int32_t ControlId;
  };

  /// The modal dialog that reassigns hotkeys.
  class HotkeyConfigFrame : public wxDialog {
  public:
    class MywxListCtrl : public wxListCtrl {
    public:
      MywxListCtrl(HotkeyConfigFrame* owner, wxWindowID id, const wxPoint& pos, const wxSize& size,
                   long style);
      ~MywxListCtrl() override;
      bool ProcessEvent(wxEvent& event) override;

      HotkeyConfigFrame* Owner;
    };

    HotkeyConfigFrame(wxWindow* parent, int id, const wxString& title, const wxPoint& pos,
                      const wxSize& size, long style);
    ~HotkeyConfigFrame() override;
    bool ProcessEvent(wxEvent& event) override;
    bool OnKeyUp(wxKeyEvent& event);
    bool IsValidHotkey(unsigned int keyCode);
    /// Makes each column as wide as its texts, the keys' column as wide as
    /// the longest key name, and the list wide enough for both.
    void FitColumns();

    Palomet_wxFrame* Owner;
    MywxListCtrl* List;
  };

  class MywxButton : public wxButton {
  public:
    MywxButton(wxWindow* parent, wxWindowID id, const wxString& label,
               const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
               long style = 0, const wxValidator& validator = wxDefaultValidator,
               const wxString& name = wxButtonNameStr);
    ~MywxButton() override;
    bool ProcessEvent(wxEvent& event) override;
  };

  class MywxChoice : public wxChoice {
  public:
    MywxChoice(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, int n,
               const wxString choices[], long style = 0,
               const wxValidator& validator = wxDefaultValidator,
               const wxString& name = wxChoiceNameStr);
    ~MywxChoice() override;
    bool ProcessEvent(wxEvent& event) override;
  };

  class MywxTextCtrl : public wxTextCtrl {
  public:
    MywxTextCtrl(wxWindow* parent, wxWindowID id, const wxString& value,
                 const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
                 long style = 0, const wxValidator& validator = wxDefaultValidator,
                 const wxString& name = wxTextCtrlNameStr);
    ~MywxTextCtrl() override;
    bool ProcessEvent(wxEvent& event) override;

  protected:
    wxSize DoGetBestSize() const override;
  };

  /// A knob's turn: a pair of arrows, one above the other, drawn by the
  /// program. The upper arrow sends wxEVT_SCROLL_LINEUP and the lower one
  /// wxEVT_SCROLL_LINEDOWN, as a spin button's do; an arrow held down
  /// repeats, and the mouse wheel turns as the arrow in its direction.
  class MywxSpinButton : public wxControl {
  public:
    MywxSpinButton(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                   const wxSize& size = wxDefaultSize, long style = wxSP_VERTICAL,
                   const wxString& name = wxSPIN_BUTTON_NAME);
    ~MywxSpinButton() override;
    bool ProcessEvent(wxEvent& event) override;
    bool AcceptsFocus() const override { return true; }
    /// Where the upper (`upper` true) or lower arrow is drawn, in the
    /// control's own coordinates.
    wxRect ArrowRect(bool upper) const;
    /// Turns as a click on the upper (`up` true) or lower arrow does, once
    /// the current event has been handled.
    void TurnSoon(bool up);

  protected:
    wxSize DoGetBestSize() const override;

  private:
    enum Arrow { ARROW_NONE, ARROW_UP, ARROW_DOWN };
    Arrow ArrowAt(const wxPoint& point) const;
    void Turn(Arrow arrow);
    void Release();
    void OnPaint(wxPaintEvent& event);
    void OnMouse(wxMouseEvent& event);
    void OnWheel(wxMouseEvent& event);
    void OnRepeat(wxTimerEvent& event);

    Arrow Pressed = ARROW_NONE;
    // The pointer is still over the pressed arrow: only then does it repeat.
    bool Armed = false;
    Arrow Hovered = ARROW_NONE;
    int WheelRotation = 0;
    wxTimer Repeat;
  };

  class MywxRadioButton : public wxRadioButton {
  public:
    MywxRadioButton(wxWindow* parent, wxWindowID id, const wxString& label,
                    const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
                    long style = 0, const wxValidator& validator = wxDefaultValidator,
                    const wxString& name = wxRadioButtonNameStr);
    ~MywxRadioButton() override;
    bool ProcessEvent(wxEvent& event) override;
  };

  Palomet_wxFrame(wxWindow* parent, int id, const wxString& title, const wxPoint& pos,
                  const wxSize& size, long style);
  ~Palomet_wxFrame() override;
  bool ProcessEvent(wxEvent& event) override;

  // Window shell (frame.cpp).
  void OnExit(wxCommandEvent& event);
  /// ProgramDir, the native path separator and `name`.
  wxString ProgramFile(const wxString& name) const;
  /// Runs one engine operation; an engine error abandons it and is shown
  /// (ShowEngineError). Answers true when the operation ran to its end. Every
  /// place where the window calls into the engine goes through here, so that
  /// no exception leaves an event handler.
  bool CallEngine(const std::function<void()>& operation);
  /// Shows an engine error (8-bit text) in a modal box, the one way the
  /// window shows them.
  void ShowEngineError(const std::string& text);
  /// Shows an engine warning (8-bit text) in the status bar.
  void ShowEngineWarning(const std::string& text);
  /// Shows `text` in the status line as passing news (StatusLine).
  void ShowStatus(const wxString& text);
  /// Shows what lasts in the status line, unless a text of ShowStatus is
  /// still up: a run's progress, else a recording's count, else what to
  /// start when no MIDI system answers.
  void RefreshStatus();
  /// Shows what lasts at once, ending a text of ShowStatus: a recording or
  /// a run the user has just begun is news that replaces the older.
  void ShowLastingNow();
  /// A macro's message box (OK, or OK and Cancel); answers whether the run
  /// goes on.
  bool ShowMacroBox(const std::string& text, bool okCancel);
  /// Brings the panel, the Run button and File > Stop to whether a macro or
  /// a text runs (the panel and the sampler's items also to whether a dump
  /// goes on), and the status line to its progress.
  void ShowRunning();
  /// File > Stop, Escape and the Run button while it reads "Stop".
  void OnStopRun(wxCommandEvent& event);
  /// A close was asked for: a run must not go on.
  bool Closing() const { return Closer.Requested(); }
  /// Every 100 ms: keeps the ports in line with the MIDI system (and the
  /// port choices with them), hands on what the thru reported, and closes
  /// the window once a requested close may go ahead.
  void OnPollEngine(wxTimerEvent& event);

  // Panel routing (routing.cpp).
  /// The window id of the button or spin button that works `control`.
  static int WindowIdOf(PanelControlId control);
  /// The panel control that the window with `id` works; null for an id that
  /// is no panel button or spin button.
  static const PanelControl* PanelControlOfWindow(int id);
  /// The Send button: the two questions, then the text field is typed.
  void OnSendPush();

  // Setup choices and settings menu (setup_menu.cpp).
  void OnSetMIDIThru(wxCommandEvent& event);
  void OnSetMIDIOutput(wxCommandEvent& event);
  void OnSetFromSampler(wxCommandEvent& event);
  void OnSetDeviceID(wxCommandEvent& event);
  /// Settings > "Identify sampler" (SamplerTalk).
  void OnIdentifySampler(wxCommandEvent& event);
  void OnConfigurePauseTime(wxCommandEvent& event);
  void OnConfigureSamplerType(wxCommandEvent& event);
  /// Settings > MIDI System: the engine leaves the system it speaks to for
  /// the one chosen; one that does not answer is shown as an error, and the
  /// choice stays, with the output choice saying what to start.
  void OnConfigureMidiSystem(wxCommandEvent& event);
  /// Checks the MIDI System item of the engine's choice.
  void ShowMidiSystem();
  /// Gives the window the size its panel asks for, and fixes it there: the
  /// window cannot be resized.
  void FitToPanel();

  // Settings file (settings_file.cpp).
  /// The defaults, the settings file read over them, applied once.
  void InitConfig();
  /// Brings the engine, the hotkey table and the controls to `settings`.
  void ApplySettings(const Settings& settings);
  /// The settings as they are in force now.
  Settings CurrentSettings() const;
  /// Writes the current settings to `path`, making its folder first if
  /// needed; answers the failure, if any.
  std::optional<EngineReport> SaveConfig(const char* path);
  /// Where the settings file lies (see program_files.h): beside a portable
  /// copy, in the user's configuration folder for an installed one.
  std::string SettingsPath() const;
  /// Saves the settings before the window goes; a save that fails is shown
  /// while the window is still there.
  void OnCloseWindow(wxCloseEvent& event);
  /// The hotkey table's names and keys, as the settings file keeps them.
  std::vector<HotkeySetting> HotkeySettings() const;
  void OnConfigureReset(wxCommandEvent& event);

  // Macro panel (macro_panel.cpp).
  void InitDefaultMacros();
  /// Fills the macro choice from MacroFiles, "<Browse...>" first, with
  /// nothing selected.
  void ShowMacroFiles();
  void OnSelectMacro(wxCommandEvent& event);
  void OnBrowseMacro();
  void OnRunMacro(wxCommandEvent& event);
  /// The macro choice's list has dropped down (`shown`) or closed again.
  void OnMacroListShown(bool shown);
  /// Lists the macros again with the file at `path` selected, its models as
  /// the ones Run checks (macro_panel.cpp).
  void ShowSavedMacro(const wxString& path, const std::vector<AxkSamplerType>& models);

  // Hotkeys (hotkeys.cpp, hotkey_dialog.cpp).
  void InitHotkeys();
  bool OnKeyDown(wxKeyEvent& event);
  bool OnKeyUp(wxKeyEvent& event);
  void OnConfigureHotkeys(wxCommandEvent& event);

  // About box and Help (about_help.cpp).
  void OnAbout(wxCommandEvent& event);
  void OnHelp(wxCommandEvent& event);

  // MIDI monitor and Panic (monitor_window.cpp).
  void OnViewMonitor(wxCommandEvent& event);
  void OnPanic(wxCommandEvent& event);
  /// Closes the monitor window at once, before the engine it watches goes.
  void CloseMonitor();

  /// File > "Record macro…" (the recording is Recording's).
  void OnRecordMacro(wxCommandEvent& event);
  /// File > "Send sample..." and "Receive sample..." (SamplerTalk).
  void OnSendSample(wxCommandEvent& event);
  void OnReceiveSample(wxCommandEvent& event);

  wxString ProgramDir;
  /// Where this copy keeps its settings, help book and macros.
  ProgramFiles Files;
  MyPalomet Engine;
  /// When the window may go, and the stop signals that close it; made
  /// after the engine and gone before it.
  WindowCloser Closer{*this, Engine};
  int KnobSteps;
  std::vector<wxString> MacroFiles;
  std::vector<Hotkey> Hotkeys;
  wxMenuItem* TextEditWarnItem = nullptr;
  /// The radio items of the models, in the order of SAMPLER_MODELS.
  wxMenuItem* SamplerModelItems[SAMPLER_MODEL_COUNT] = {};
  /// The radio items of the MIDI systems, in the order of MIDI_SYSTEM_OPTIONS.
  wxMenuItem* MidiSystemItems[std::size(MIDI_SYSTEM_OPTIONS)] = {};
  MywxChoice* MidiThruChoice = nullptr;
  MywxChoice* MidiOutChoice = nullptr;
  MywxChoice* FromSamplerChoice = nullptr;
  MywxChoice* DeviceIdChoice = nullptr;
  MywxTextCtrl* TextCtrl = nullptr;
  MywxChoice* MacroChoice = nullptr;
  wxIcon Icon;
  /// The port choices' lists, and whether their ports are kept by name.
  PortChoices Ports{*this};
  /// File > "Record macro…" (while recording, "Stop recording…"), File >
  /// "Panic" and View > "MIDI monitor"; their ids are the toolkit's.
  wxMenuItem* RecordMacroItem = nullptr;
  wxMenuItem* PanicItem = nullptr;
  wxMenuItem* MonitorItem = nullptr;
  /// The monitor window while it is open.
  MidiMonitorFrame* MonitorFrame = nullptr;
  /// The macro being recorded, if any.
  MacroRecording Recording{*this};
  /// The macro or text being sent, if any.
  StepRunner Runner{*this};
  /// Identify, and the sample dump going on, if any.
  SamplerTalk Talk{*this};
  /// File > "Send sample..." and "Receive sample...", and Settings >
  /// "Identify sampler": unavailable while a run or a dump goes on.
  wxMenuItem* SendSampleItem = nullptr;
  wxMenuItem* ReceiveSampleItem = nullptr;
  wxMenuItem* IdentifyItem = nullptr;
  /// The Macros group's Run button (reading "Stop" while a run goes on) and
  /// File > Stop.
  wxButton* RunButton = nullptr;
  wxMenuItem* StopItem = nullptr;

private:
  void BuildMenuBar();
  /// Makes the panel's controls and sizers (panel_layout.cpp).
  class PanelBuilder;
  /// Enables or disables the panel's buttons, knobs, Send and the macro
  /// choice (routing.cpp).
  void EnablePanel(bool enable);
  // The status line's lasting text.
  wxString LastingStatus() const;

  /// Has the toolkit report the macro choice's list dropping down and
  /// closing (macro_panel.cpp).
  void WatchMacroList();

  // "<Browse...>" was shown when the macro list dropped down.
  bool MacroListOverBrowse = false;
  // One help window for the main window's whole life.
  std::unique_ptr<wxHtmlHelpController> HelpController;
  // The help window that Escape closes.
  wxWeakRef<wxWindow> HelpWithEscape;
  // Every POLL_INTERVAL_MS: the port watch (then the setup choices), the
  // reports of the thru's thread, and a close that waited for the engine.
  wxTimer EnginePollTimer;
  /// The status line, which decides what it shows and for how long; the
  /// window tells it the lasting text.
  StatusLine* Status = nullptr;
  // The panel is disabled for a run; the control that had the focus then.
  bool PanelBusy = false;
  wxWeakRef<wxWindow> FocusBeforeRun;
};
