// Palomet engine: the window-free core that talks to the sampler.
//
// One object of class Palomet owns the MIDI output port that leads to the
// sampler and the optional input port whose traffic is forwarded to it (MIDI
// thru). It builds the switch-remote and note messages, types texts by turning
// knobs, and reads and runs macro files. Front ends (the desktop program, the
// console tool) subclass it to decide how errors, macro messages and questions
// reach the user.
#pragma once

#include <bitset>
#include <cstdint>
#include <cstdio>
#include <istream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <RtMidi.h>

namespace midi_system {
class JackWatch;
}
class ThruSender;

/// Sampler models; the numbers are what the settings file stores.
enum AxkSamplerType {
  SAMPLER_A3000 = 0,
  SAMPLER_A4000 = 1,
  SAMPLER_A5000 = 2,
};

/// Switch numbers of the switch-remote message (its sixth byte). The fixed
/// type lets a macro step hold -1 (no switch) as a valid value.
enum SwitchID : int {
  SWITCH_FUNCTION1 = 0,
  SWITCH_FUNCTION2 = 1,
  SWITCH_FUNCTION3 = 2,
  SWITCH_FUNCTION4 = 3,
  SWITCH_FUNCTION5 = 4,
  SWITCH_FUNCTION6 = 5,
  SWITCH_COMMAND = 6,
  SWITCH_ASSIGNABLE = 7,
  SWITCH_AUDITION = 8,
  SWITCH_PLAY = 9,
  SWITCH_EDIT = 10,
  SWITCH_REC = 11,
  SWITCH_DISK = 12,
  SWITCH_UTILITY = 13,
  SWITCH_KNOB1_PUSH = 14,
  SWITCH_KNOB2_PUSH = 15,
  SWITCH_KNOB3_PUSH = 16,
  SWITCH_KNOB4_PUSH = 17,
  SWITCH_KNOB5_PUSH = 18,
  SWITCH_CMD_ASSIGNABLE = 20,
  SWITCH_CMD_AUDITION = 21,
  SWITCH_KNOB1 = 123,
  SWITCH_KNOB2 = 124,
  SWITCH_KNOB3 = 125,
  SWITCH_KNOB4 = 126,
  SWITCH_KNOB5 = 127,
};

/// Data value of a button press and the centre of a relative knob turn.
constexpr int SWITCH_DATA_PRESS = 0x40;
/// The Command switch is pressed with data 00, every other switch with 40.
constexpr int SWITCH_DATA_COMMAND = 0x00;

/// A note-on or note-off as a macro sends it.
struct MidiNote {
  int32_t Status;     ///< 1 note on, 0 note off; anything else is invalid
  int32_t NoteNumber; ///< masked to 7 bits when sent
  int32_t Channel;    ///< counted from 0, masked to 4 bits when sent
  int32_t Velocity;   ///< masked to 7 bits when sent
};

/// The kinds of macro step; the values are fixed.
enum MacroCommandType {
  MACRO_SWITCH = 0,
  MACRO_PAUSE = 1,
  MACRO_BOX_OK = 2,
  MACRO_BOX_OKCANCEL = 3,
  MACRO_NOTE = 4,
  MACRO_SENDTEXT = 5,
};

/// One step of a macro.
struct MacroCommand {
  MacroCommand(MacroCommandType type, SwitchID switchId, int value)
      : Type(type), SwitchId(switchId), Value(value) {}

  MacroCommandType Type;
  SwitchID SwitchId;
  int32_t Value;
  std::string Text;
  MidiNote Note{-1, 0, 0, 0};
};

/// The longest text the sampler's name fields take.
constexpr std::size_t TEXT_ENTRY_MAX_LENGTH = 16;

class Palomet {
public:
  /// The sampler models a macro names in its header, in the order found.
  using MacroCompatibilityList = std::vector<AxkSamplerType>;

  /// Sets the defaults and prepares (but does not open) both MIDI ports.
  Palomet();

  /// Runs one macro step; answers 1 to go on, 0 to end the run.
  virtual int ProcessMacroCommand(MacroCommand& command);
  /// Closes both ports and releases the MIDI objects.
  virtual ~Palomet();
  /// Reads a macro's header and compatibility list and shows them.
  virtual void PreReadMacro(const char* path);
  /// The one exit of every engine error. This version writes the text to
  /// standard error and ends the process with exit code 1. An override that
  /// returns must leave by throwing: engine operations never continue past a
  /// reported error, and they leave the object usable when unwound.
  [[noreturn]] virtual void ReportError(const char* text);
  /// The send step: opens the output port on first use, waits PauseTime
  /// milliseconds, then hands the whole message to the MIDI library.
  virtual void SendMessage(std::vector<unsigned char>& message);

  /// Creates the MIDI output object and counts its ports.
  void Init_MidiOutput();
  /// Creates the MIDI input object (same MIDI system as the output) and
  /// counts its ports.
  void Init_MidiInput();
  /// Validates OutputPort and opens it.
  void OpenPort_MidiOutput();
  /// Closes the output port; waits for a thru message being sent.
  void ClosePort_MidiOutput();
  /// Closes the output port and makes `port` the one the next message
  /// opens, in one step, so that the thru cannot reopen the old port between
  /// the two.
  void SetPort_MidiOutput(int port);
  /// Validates InputPort, opens it and starts forwarding it to the output.
  void OpenPort_MidiInput();
  /// Stops forwarding and closes the input port.
  void ClosePort_MidiInput();
  /// Name of output port `port` as the MIDI library gives it.
  std::string GetPortname_MidiOutput(int port);
  /// Name of input port `port` as the MIDI library gives it.
  std::string GetPortname_MidiInput(int port);
  /// Console listing of the output ports.
  void Print_MidiOutputPorts();
  /// Console listing of the input ports.
  void Print_MidiInputPorts();
  /// Console hex dump of one message after `label`.
  void PrintMessage(const char* label, std::vector<unsigned char>& message);

  /// Builds and validates a 13-byte switch-remote message.
  std::vector<unsigned char> PrepareSwitchRemoteMessage(SwitchID sw, int data);
  /// Builds, validates and sends a switch-remote message.
  void SendSwitchRemoteMessage(SwitchID sw, int data);
  /// Builds a note-on or note-off message; rejects an invalid status.
  std::vector<unsigned char> PrepareNoteMessage(MidiNote note);
  /// Builds and sends a note message.
  void SendNoteMessage(MidiNote note);

  void OnPlayPush();
  void OnEditPush();
  void OnRecPush();
  void OnDiskPush();
  void OnUtilityPush();
  void OnCommandPush();
  void OnAssignablePush();
  void OnAuditionPush();
  void OnCommandAssignablePush();
  void OnCommandAuditionPush();
  /// Function key 0 to 5; any other number sends nothing.
  void OnFunctionPush(int key);
  /// Pushes knob 0 to 4; any other number sends nothing.
  void OnKnobPush(int knob);
  /// Turns knob 0 to 4 forward by `steps` (data 40 + steps).
  void OnKnobDown(int knob, int steps);
  /// Turns knob 0 to 4 backward by `steps` (data 40 - steps).
  void OnKnobUp(int knob, int steps);

  /// Types `text` into the sampler's text-edit page.
  void SendText(std::string& text);
  /// Sends the opening sequence of the model, then every character.
  void SendTextFunction(std::string& text);
  /// The messages for one character on an A4000 or A5000.
  void SendTextRoutine_SelectChar_A5000(char c);
  /// The messages for one character on an A3000.
  void SendTextRoutine_SelectChar_A3000(char c);

  /// Reads the macro file at `path` and runs it.
  void ReadMacro(const char* path);
  /// Reads a macro from the current position of `file` to its end and runs it.
  void ReadMacro(std::istream& file);
  /// One pass over `steps`; answers 0 when a step ended the run, else 1.
  int ProcessMacro(std::vector<MacroCommand>& steps);

  uint32_t PauseTime = 200;
  int32_t OutputPort = -1;
  int32_t InputPort = -1;
  int32_t DeviceID = 0;
  int32_t OutputPortCount = 0;
  int32_t InputPortCount = 0;
  std::unique_ptr<RtMidiOut> MidiOut;
  std::unique_ptr<RtMidiIn> MidiIn;
  bool OutputPortOpen = false;
  bool InputPortOpen = false;
  bool ThruCallbackSet = false;
  AxkSamplerType SamplerType = SAMPLER_A5000;
  MacroCompatibilityList CompatibilityList;

protected:
  /// The four header texts of a macro file.
  struct MacroHeader {
    std::string Title = "<unknown>";
    std::string Author = "<unknown>";
    std::string Description = "<unknown>";
    std::string Compatibility = "<unknown>";
    /// "\nTitle: ...\nAuthor: ...\nCompatibility: ...\nDescription: ..."
    std::string Summary() const;
  };
  /// Opens the macro file at `path` (reporting a missing file), empties
  /// CompatibilityList and fills it and the header texts from the file;
  /// shared by every version of PreReadMacro.
  MacroHeader ReadMacroHeader(const char* path);
  /// Writes an error's text as the engine's ReportError does (standard
  /// error, no line break added) and flushes both output streams, for an
  /// override that only leaves differently.
  static void WriteErrorText(const char* text);

private:
  friend void Palomet_Callback_MidiThru(double timeStamp, std::vector<unsigned char>* message,
                                        void* userData);

  // Opens the output port if it is not open yet. Caller holds OutputLock.
  void OpenOutputIfClosed_Locked();
  // Validates OutputPort and opens it. Caller holds OutputLock.
  void OpenOutput_Locked();
  // Opens the output port for the thru if it is closed and valid, so that
  // the MIDI thread never has to. Caller holds OutputLock.
  void OpenOutputForThru_Locked();
  // True once the JACK server the ports belong to has stopped.
  bool MidiSystemGone() const;
  // Waits, without the lock, until a port opened since the last call carries
  // messages.
  void SettleOutput();
  // Reports a MIDI system that has stopped. Caller holds OutputLock.
  void CheckMidiSystem_Locked();
  // Closes the output port. Caller holds OutputLock.
  void CloseOutput_Locked();
  // Hands a message to the MIDI library. Caller holds OutputLock.
  void Transmit_Locked(const std::vector<unsigned char>& message);
  // The name of port `port` of `midi`, reporting a missing MIDI `system`
  // ("output" or "input") or the library's error for a bad index.
  std::string NamePort(RtMidi* midi, int port, std::string& pending, const char* system);
  // Reports the text RtMidi gave its error callback during the last call.
  void ReportPendingMidiError(std::string& pending);

  // Serialises the output port between the window's thread and the thru's
  // sender thread: one lazy open, no message inside another, no close while the
  // other thread sends.
  std::mutex OutputLock;
  // Texts RtMidi handed its error callbacks; each is read right after the
  // call that raised it, under the lock that guards its port object.
  std::string OutputMidiError;
  std::string InputMidiError;
  // True while the thru may forward; cleared under OutputLock before the
  // input port is closed, so a message still in flight sends nothing.
  bool ThruForwarding = false;
  // The output port was opened and SettleOutput has not waited for it yet.
  bool OutputJustOpened = false;
  // Notes the thru has switched on and not yet off, per channel. They are
  // switched off when the thru stops or the output port closes, so that the
  // sampler is never left with a hanging note. Guarded by OutputLock.
  std::bitset<128> SoundingThruNotes[16];
  // Takes the thru's messages off the MIDI library's realtime thread and
  // forwards them on a thread of its own.
  std::unique_ptr<ThruSender> Sender;
  // Forwards one incoming message on the sender thread, while the thru runs.
  void ForwardFromThru(const std::vector<unsigned char>& message);
  // Forwards one incoming message. Caller holds OutputLock.
  void Forward_Locked(const std::vector<unsigned char>& message);
  // Sends a note-off for every note the thru left sounding, as far as the
  // port still takes them; never reports (it runs while ports close).
  // Caller holds OutputLock.
  void ReleaseThruNotes_Locked();
  // The largest message the chosen MIDI system passes in one piece.
  std::size_t MaxMessageSize() const;
  // Tells when the output's destination or the JACK server has gone (JACK
  // only; null elsewhere).
  std::unique_ptr<midi_system::JackWatch> OutputWatch;
  // The MIDI system both port objects use (chosen in Init_MidiOutput).
  RtMidi::Api MidiApi = RtMidi::UNSPECIFIED;
  bool MidiApiUsable = false;
};

/// The MIDI thru: forwards one incoming message to the engine's output port.
void Palomet_Callback_MidiThru(double timeStamp, std::vector<unsigned char>* message,
                               void* userData);
