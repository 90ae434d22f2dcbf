// Palomet engine: the window-free core that talks to the sampler.
//
// One object of class Palomet owns the MIDI output port that leads to the
// sampler, the optional input port whose traffic is forwarded to it (MIDI
// thru), and the input port that hears what the sampler sends back. It builds
// the switch-remote and note messages, types texts by turning knobs, reads
// and runs macro files, and asks the sampler who it is (sample dumps are
// sample_transfer.h's, over the same ports). Front ends (the desktop program, the
// console tool) subclass it to decide how errors, macro messages and questions
// reach the user. The ports and the thru are a link's (midi_link.h), one per
// MIDI system, which the engine chooses when it is made and forwards to.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <istream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <RtMidi.h>

#include "engine_report.h"
#include "midi_link.h"
#include "midi_monitor.h"
#include "sample_dump.h"
#include "sampler.h"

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
  /// The number of the file's line that made the step, counted from 1.
  int32_t Line = 0;
};

/// A macro as read from its file: the steps of one pass and how many passes.
struct MacroProgram {
  std::vector<MacroCommand> Steps;
  int32_t LoopCount = 1;
};

/// One switch-remote message of a text being typed.
struct TextKey {
  SwitchID Switch;
  int Data;
  /// The text's characters typed once this message is sent (0 for the
  /// opening messages).
  std::size_t Typed;
};

/// How often a front end runs the port watch (Poll_MidiPorts), delivers the
/// thru's reports and takes the monitor's events: a port that comes back is
/// used and a line is shown within a blink, at no cost worth measuring.
constexpr int POLL_INTERVAL_MS = 100;

/// How long Identify_Sampler waits for replies: a sampler answers within
/// milliseconds, and a user waits for the answer.
constexpr int IDENTIFY_WAIT_MS = 1000;

class Palomet {
public:
  /// The sampler models a macro names in its header, in the order found.
  using MacroCompatibilityList = std::vector<AxkSamplerType>;

  /// Sets the defaults and prepares (but does not open) both MIDI ports, on
  /// the MIDI system `system` (UNSPECIFIED: the automatic choice). Where it
  /// does not answer the engine has no ports, and MidiSystemHint says why.
  explicit Palomet(RtMidi::Api system = RtMidi::UNSPECIFIED);

  /// Runs one macro step; answers 1 to go on, 0 to end the run.
  virtual int ProcessMacroCommand(MacroCommand& command);
  /// Closes both ports and releases the MIDI objects.
  virtual ~Palomet();
  /// Reads a macro's header and compatibility list and shows them.
  virtual void PreReadMacro(const char* path);
  /// Where every engine error ends. This version writes the report's console
  /// text to standard error and ends the process with exit code 1. An
  /// override that returns must leave by throwing: engine operations never
  /// continue past a reported error, and they leave the object usable when
  /// unwound.
  [[noreturn]] virtual void ReportError(const EngineReport& error);
  /// Where every engine warning ends; the operation goes on afterwards. This
  /// version writes the report's console text to standard error.
  virtual void ReportWarning(const EngineReport& warning);
  /// The send step: opens the output port on first use, waits PauseTime
  /// milliseconds, then hands the whole message to the MIDI library.
  virtual void SendMessage(std::vector<unsigned char>& message);

  /// Makes the link to the chosen MIDI system (for the automatic choice the
  /// first that answers with a port to send to) and counts the output ports.
  void Init_MidiOutput();
  /// Counts the input ports of the same system (the link makes its input
  /// port when the thru first opens).
  void Init_MidiInput();
  /// The MIDI system the engine speaks to; UNSPECIFIED when none answers.
  RtMidi::Api MidiSystem() const;
  /// The MIDI system the user chose; UNSPECIFIED for the automatic choice.
  RtMidi::Api MidiSystemChosen() const { return ChosenSystem; }
  /// Makes `system` the chosen MIDI system (UNSPECIFIED: the automatic
  /// choice) and, unless the link already speaks to it, closes both ports,
  /// ends the link and makes one to the new system. The ports chosen by name
  /// are looked for under their names there, and the thru starts where its
  /// port is found; a port chosen by number only is not kept, and the output
  /// is the first port again. A system that does
  /// not answer is an error that names it and says what to start; the
  /// engine then has no ports (as MidiSystemHint tells) until the next call.
  void Use_MidiSystem(RtMidi::Api system);
  /// Validates OutputPort and opens it.
  void OpenPort_MidiOutput();
  /// Closes the output port; waits for a thru message being sent.
  void ClosePort_MidiOutput();
  /// Closes the output port and makes `port` the one the next message
  /// opens, in one step, so that the thru cannot reopen the old port between
  /// the two.
  void SetPort_MidiOutput(int port);
  /// Makes the output port the one named `name` (the port's name as the MIDI
  /// system lists it, without ALSA's client and port numbers; an exact match
  /// first, then one that ignores letter case; `hint` tells equal names
  /// apart). A name that no port has leaves OutputPort at -1 and never falls
  /// onto another port: a message then reports the port by its name, and
  /// Poll_MidiPorts connects it when it appears.
  void SetPortName_MidiOutput(const std::string& name, int hint = -1);
  /// The same for the thru's input port; opens nothing. While InputPortName
  /// is set, Poll_MidiPorts starts the thru when its port appears and stops
  /// it while the port is gone.
  void SetPortName_MidiInput(const std::string& name, int hint = -1);
  /// The stable names (as remembered) of the output ports listed now. The
  /// engine's own ports are never listed, counted or accepted: the thru would
  /// feed itself.
  std::vector<std::string> PortNames_MidiOutput();
  /// The stable names of the input ports listed now.
  std::vector<std::string> PortNames_MidiInput();
  /// Whether the port with the stable name `name` is one of this engine's
  /// own (under JACK, by the name JACK gave this engine's client).
  bool IsOwn_MidiPort(const std::string& name) const;
  /// The port watch: keeps the ports in line with the MIDI system. The link
  /// notes that ports appeared or vanished (JACK's graph callbacks tell it
  /// at once; ALSA's ports are looked at no more than once a second), and
  /// this call, made by the front end every POLL_INTERVAL_MS, re-counts
  /// them, follows the chosen ports by their names (the link's Follow step),
  /// closes a port whose device has gone and connects again to a remembered
  /// port that is back, the thru's included; without a MIDI system, it looks
  /// for the chosen one once a second. Answers true when the lists changed,
  /// for the front end to show them again (the window's setup choices).
  bool Poll_MidiPorts();
  /// Makes the port with the stable name `name` the one the sampler's own
  /// messages are heard from (empty: none); connected now where it is
  /// listed, else when it appears, and again whenever it comes back.
  void SetPortName_FromSampler(const std::string& name);
  /// Whether the port from the sampler is connected to its chosen port now.
  bool Connected_FromSampler();
  /// Takes the oldest whole message the sampler sent, waiting `wait` at most
  /// for one; false when none came. Stops with an interruption, as a send
  /// does.
  bool Receive_FromSampler(std::vector<unsigned char>& message, std::chrono::milliseconds wait);
  /// Forgets what the sampler sent and nobody took.
  void Forget_FromSampler();
  /// Asks every device on the cable who it is (the identity request) and
  /// answers the replies that come on the port from the sampler within
  /// IDENTIFY_WAIT_MS (an empty list when none did). Without a port from
  /// the sampler chosen, nothing is sent and that is the error.
  std::vector<IdentityReply> Identify_Sampler();
  /// What to check when no reply came, for the user.
  std::string Text_NoIdentityReply();

  /// Validates InputPort, opens it and starts forwarding it to the output.
  void OpenPort_MidiInput();
  /// Opens InputPort for the monitor only: what arrives is shown to Monitor
  /// and forwarded nowhere. `everything`: clock and active sensing too.
  void ListenPort_MidiInput(bool everything);
  /// Stops forwarding and closes the input port.
  void ClosePort_MidiInput();
  /// Silences the sampler at once, without PauseTime: All Sound Off and All
  /// Notes Off on all 16 channels, then a note-off for every note the thru
  /// forwarded and has not released.
  void Panic();
  /// Waits until the last message sent has had time to reach its port, and
  /// reports the port's loss if it may not have (JACK says so a moment
  /// after). A front end that ends calls it after its last message; the next
  /// message and Poll_MidiPorts do it by themselves.
  void Confirm_MidiOutput();
  /// Name of output port `port` as the MIDI library gives it.
  std::string GetPortname_MidiOutput(int port);
  /// Name of input port `port` as the MIDI library gives it.
  std::string GetPortname_MidiInput(int port);
  /// Console listing of the output ports.
  void Print_MidiOutputPorts();
  /// Console listing of the input ports.
  void Print_MidiInputPorts();
  /// Hands the errors and warnings that the thru queued (see
  /// QueueThruReports) to ReportError and ReportWarning on the calling
  /// thread: the errors first, oldest first, then the warnings and the counts
  /// of dropped messages. An error that ReportError throws leaves the later
  /// ones queued for the next call.
  void Deliver_ThruReports();
  /// Empty while a MIDI system answers; otherwise which systems were tried
  /// and what to start, for the user.
  const std::string& MidiSystemHint() const { return NoMidiSystemHint; }
  /// Asks the operation that runs now (a message, a text, a macro) to stop
  /// before its next message; it ends as if by an error of kind
  /// REPORT_INTERRUPTED, and so does every later one. Safe to call from a
  /// signal handler.
  void Interrupt() { Interrupted = true; }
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
  /// Sends a message built by one of the Prepare operations without the
  /// pause before it, for a front end that keeps the pace itself.
  void SendMessage_Unpaused(const std::vector<unsigned char>& message);

  /// Presses a panel control: one message with its row's switch and data.
  void Press_PanelControl(PanelControlId id);
  /// Turns a knob by `steps` (negative: backward) in one message.
  void Turn_PanelControl(PanelControlId id, int steps);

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
  /// Reads the macro file at `path` without running it; a file that cannot
  /// be opened is reported.
  MacroProgram Read_MacroProgram(const char* path);
  /// Reads a macro from the current position of `file` to its end.
  static MacroProgram Read_MacroProgram(std::istream& file);
  /// The messages that type `text` on the sampler model chosen now, in
  /// order; a text longer than the sampler's names is reported.
  std::vector<TextKey> Keys_Text(const std::string& text);
  /// One pass over `steps`; answers 0 when a step ended the run, else 1.
  int ProcessMacro(std::vector<MacroCommand>& steps);

  uint32_t PauseTime = DEFAULT_PAUSE_TIME_MS;
  int32_t OutputPort = -1;
  int32_t InputPort = -1;
  int32_t DeviceID = DEFAULT_DEVICE_ID;
  int32_t OutputPortCount = 0;
  int32_t InputPortCount = 0;
  /// Atomic: the link's own threads find the port gone, or connect it again.
  std::atomic<bool> OutputPortOpen{false};
  bool InputPortOpen = false;
  bool ThruCallbackSet = false;
  AxkSamplerType SamplerType = DEFAULT_SAMPLER_TYPE;
  MacroCompatibilityList CompatibilityList;
  /// What went over the wire, while a front end shows it.
  MidiMonitor Monitor;
  /// The names the output and thru ports are remembered by (see
  /// SetPortName_MidiOutput); empty while a number alone decides. Set them
  /// through the engine's operations, not directly, while the thru runs.
  std::string OutputPortName;
  std::string InputPortName;
  /// The name of the port the sampler's MIDI OUT reaches (see
  /// SetPortName_FromSampler); empty while none is chosen.
  std::string FromSamplerPortName;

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
  static void WriteErrorText(const std::string& text);
  /// From now on the errors and warnings that the thru finds wait in a queue
  /// for Deliver_ThruReports. For front ends that show errors and go on; they
  /// call it in their constructor. Without it, the engine tells them itself,
  /// as ReportError and ReportWarning of this class do: the thru's sender
  /// thread never calls a virtual operation, since it may run while the
  /// object is being destroyed.
  void QueueThruReports();
  /// Reports an error of the engine's own words through ReportError.
  [[noreturn]] void Fail(const std::string& text);
  /// Reports a report through ReportError.
  [[noreturn]] void Fail(const EngineReport& error);
  /// Reports a warning through ReportWarning (nothing while the object is
  /// being destroyed).
  void Warn(const std::string& text);
  /// Waits `time`, or less when Interrupt is called meanwhile, and then
  /// reports the interruption.
  void WaitUnlessInterrupted(std::chrono::milliseconds time);

private:
  // Fail for a report the monitor has been told of already.
  [[noreturn]] void FailShown(const EngineReport& error);
  // Fail for what a link threw.
  [[noreturn]] void Fail(const LinkFailure& failure) { Fail(failure.Report); }
  // What the link's own threads found, told without a virtual call: queued,
  // or said as this class says it.
  void ThruReport(const EngineReport& report);
  void ThruDropped(ThruDropKind kind, std::size_t count);
  // Tells what moving the output port, or stopping the thru, left behind.
  void Moved_MidiOutput(const LinkMove& result);
  LinkFields Fields();
  // Runs the passes of a macro read whole.
  void RunPasses(MacroProgram& program);
  // Sends a text's messages, each after the pause.
  void SendKeys(const std::vector<TextKey>& keys);
  // Closes both ports, ends the link and makes one to ChosenSystem, where
  // the ports chosen by name are looked for; the thru starts where its port
  // is found. Without an answer, the engine has no ports and the hint says
  // why.
  void Relink();

  // The link to the MIDI system (made in Init_MidiOutput).
  RtMidi::Api ChosenSystem;
  std::unique_ptr<MidiLink> Link;
  std::string NoMidiSystemHint;
  // When Poll_MidiPorts last looked for a system that did not answer.
  std::chrono::steady_clock::time_point LastSystemLook{};
  // Set by Interrupt; lock-free, so that a signal handler may set it.
  std::atomic<bool> Interrupted{false};
  static_assert(std::atomic<bool>::is_always_lock_free);
  // Set first thing in the destructor: from then on the thru forwards or
  // drops quietly.
  std::atomic<bool> TearingDown{false};
  // The thru's reports for Deliver_ThruReports, when QueueThruReports asked
  // for them. A failure is reported once, so a few errors are plenty, and
  // warnings never push one out; counts of dropped messages merge into one
  // number per kind, however many losses they tell of.
  static constexpr std::size_t THRU_REPORTS_MAX = 64;
  std::atomic<bool> ThruReportsQueued{false};
  std::mutex ThruReportsLock;
  std::deque<EngineReport> ThruErrors;
  std::deque<EngineReport> ThruWarnings;
  std::size_t ThruDrops[THRU_DROPPED_OUTPUT_UNUSABLE + 1] = {};
};
