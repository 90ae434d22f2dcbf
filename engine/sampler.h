// What Palomet knows of the sampler and of the link to it: its models, its
// panel controls with their switch-remote numbers, and the defaults and
// limits of the link. Each fact is one row or one constant here; the engine,
// the macro language, the console tool and the window all read it from here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

/// Sampler models; the numbers are what the settings file stores.
enum AxkSamplerType {
  SAMPLER_A3000 = 0,
  SAMPLER_A4000 = 1,
  SAMPLER_A5000 = 2,
};

/// One sampler model: its number, the name users, macro headers and the
/// window's menu know it by, and the member code its identity reply
/// carries (the manuals print it in hex: 0116, 01DA, 01DB).
struct SamplerModel {
  AxkSamplerType Type;
  const char* Name;
  uint16_t IdentityMember;
};

/// Every model, in the order of their numbers.
inline constexpr SamplerModel SAMPLER_MODELS[] = {
    {SAMPLER_A3000, "A3000", 0x0116},
    {SAMPLER_A4000, "A4000", 0x01DA},
    {SAMPLER_A5000, "A5000", 0x01DB},
};
constexpr int SAMPLER_MODEL_COUNT = static_cast<int>(std::size(SAMPLER_MODELS));

/// True for a number the settings file may hold for a model.
bool IsSamplerModel(int value);
/// The model's name ("A5000"); "?" for a number that is no model.
const char* SamplerModelName(int value);
/// The model whose name is `name`, ignoring letter case; null if none is.
const SamplerModel* FindSamplerModel(const std::string& name);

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

constexpr int FUNCTION_KEY_COUNT = 6;
constexpr int KNOB_COUNT = 5;

/// Every use of a panel control that the program can send: a press of a
/// button, function key or knob, or a turn of a knob. The order is that of
/// PANEL_CONTROLS.
enum PanelControlId {
  CONTROL_PLAY,
  CONTROL_EDIT,
  CONTROL_REC,
  CONTROL_DISK,
  CONTROL_UTILITY,
  CONTROL_COMMAND,
  CONTROL_ASSIGNABLE,
  CONTROL_AUDITION,
  CONTROL_CMD_ASSIGNABLE,
  CONTROL_CMD_AUDITION,
  CONTROL_FN1,
  CONTROL_FN2,
  CONTROL_FN3,
  CONTROL_FN4,
  CONTROL_FN5,
  CONTROL_FN6,
  CONTROL_KNOB1_PUSH,
  CONTROL_KNOB2_PUSH,
  CONTROL_KNOB3_PUSH,
  CONTROL_KNOB4_PUSH,
  CONTROL_KNOB5_PUSH,
  CONTROL_KNOB1_TURN,
  CONTROL_KNOB2_TURN,
  CONTROL_KNOB3_TURN,
  CONTROL_KNOB4_TURN,
  CONTROL_KNOB5_TURN,
  PANEL_CONTROL_COUNT
};

enum PanelAction {
  ACTION_PRESS, ///< one message with the row's data
  ACTION_TURN,  ///< one message with the row's data plus the steps
};

/// One row of the panel: everything the program knows of a control.
struct PanelControl {
  PanelControlId Id;
  /// As users read it: "Play", "Fn2", "Knob3", "Cmd+Assignable". A knob's
  /// push and turn share its name.
  const char* Name;
  /// The text on the window's button, where it is shorter than the name.
  const char* Label;
  PanelAction Action;
  SwitchID Switch;
  /// The data of a press; the centre of a turn.
  int Data;
  /// 1 to 5 for a knob's rows, 0 for every other control.
  int Knob;
  /// The macro keywords of a press, the one a recorder writes first; empty
  /// for knobs, whose lines are "KNOB<n> PRESS" and "KNOB<n> <steps>".
  const char* Keywords[2];
};

/// Every panel control, in the order of PanelControlId.
// clang-format off
inline constexpr PanelControl PANEL_CONTROLS[] = {
    {CONTROL_PLAY,           "Play",           "Play",       ACTION_PRESS, SWITCH_PLAY,           SWITCH_DATA_PRESS,   0, {"PLAY"}},
    {CONTROL_EDIT,           "Edit",           "Edit",       ACTION_PRESS, SWITCH_EDIT,           SWITCH_DATA_PRESS,   0, {"EDIT"}},
    {CONTROL_REC,            "Rec",            "Rec",        ACTION_PRESS, SWITCH_REC,            SWITCH_DATA_PRESS,   0, {"REC", "RECORD"}},
    {CONTROL_DISK,           "Disk",           "Disk",       ACTION_PRESS, SWITCH_DISK,           SWITCH_DATA_PRESS,   0, {"DISK"}},
    {CONTROL_UTILITY,        "Utility",        "Utility",    ACTION_PRESS, SWITCH_UTILITY,        SWITCH_DATA_PRESS,   0, {"UTILITY", "UTIL"}},
    {CONTROL_COMMAND,        "Command",        "Command",    ACTION_PRESS, SWITCH_COMMAND,        SWITCH_DATA_COMMAND, 0, {"COMMAND"}},
    {CONTROL_ASSIGNABLE,     "Assignable",     "Assignable", ACTION_PRESS, SWITCH_ASSIGNABLE,     SWITCH_DATA_PRESS,   0, {"ASSIGNABLE", "ASSIGN"}},
    {CONTROL_AUDITION,       "Audition",       "Audition",   ACTION_PRESS, SWITCH_AUDITION,       SWITCH_DATA_PRESS,   0, {"AUDITION"}},
    {CONTROL_CMD_ASSIGNABLE, "Cmd+Assignable", "Cmd+Assgn",  ACTION_PRESS, SWITCH_CMD_ASSIGNABLE, SWITCH_DATA_PRESS,   0, {"CTRLASSIGNABLE", "CTRLASSIGN"}},
    {CONTROL_CMD_AUDITION,   "Cmd+Audition",   "Cmd+Audit",  ACTION_PRESS, SWITCH_CMD_AUDITION,   SWITCH_DATA_PRESS,   0, {"CTRLAUDITION"}},
    {CONTROL_FN1,            "Fn1",            "Fn1",        ACTION_PRESS, SWITCH_FUNCTION1,      SWITCH_DATA_PRESS,   0, {"FN1"}},
    {CONTROL_FN2,            "Fn2",            "Fn2",        ACTION_PRESS, SWITCH_FUNCTION2,      SWITCH_DATA_PRESS,   0, {"FN2"}},
    {CONTROL_FN3,            "Fn3",            "Fn3",        ACTION_PRESS, SWITCH_FUNCTION3,      SWITCH_DATA_PRESS,   0, {"FN3"}},
    {CONTROL_FN4,            "Fn4",            "Fn4",        ACTION_PRESS, SWITCH_FUNCTION4,      SWITCH_DATA_PRESS,   0, {"FN4"}},
    {CONTROL_FN5,            "Fn5",            "Fn5",        ACTION_PRESS, SWITCH_FUNCTION5,      SWITCH_DATA_PRESS,   0, {"FN5"}},
    {CONTROL_FN6,            "Fn6",            "Fn6",        ACTION_PRESS, SWITCH_FUNCTION6,      SWITCH_DATA_PRESS,   0, {"FN6"}},
    {CONTROL_KNOB1_PUSH,     "Knob1",          "Knob1",      ACTION_PRESS, SWITCH_KNOB1_PUSH,     SWITCH_DATA_PRESS,   1, {}},
    {CONTROL_KNOB2_PUSH,     "Knob2",          "Knob2",      ACTION_PRESS, SWITCH_KNOB2_PUSH,     SWITCH_DATA_PRESS,   2, {}},
    {CONTROL_KNOB3_PUSH,     "Knob3",          "Knob3",      ACTION_PRESS, SWITCH_KNOB3_PUSH,     SWITCH_DATA_PRESS,   3, {}},
    {CONTROL_KNOB4_PUSH,     "Knob4",          "Knob4",      ACTION_PRESS, SWITCH_KNOB4_PUSH,     SWITCH_DATA_PRESS,   4, {}},
    {CONTROL_KNOB5_PUSH,     "Knob5",          "Knob5",      ACTION_PRESS, SWITCH_KNOB5_PUSH,     SWITCH_DATA_PRESS,   5, {}},
    {CONTROL_KNOB1_TURN,     "Knob1",          "Knob1",      ACTION_TURN,  SWITCH_KNOB1,          SWITCH_DATA_PRESS,   1, {}},
    {CONTROL_KNOB2_TURN,     "Knob2",          "Knob2",      ACTION_TURN,  SWITCH_KNOB2,          SWITCH_DATA_PRESS,   2, {}},
    {CONTROL_KNOB3_TURN,     "Knob3",          "Knob3",      ACTION_TURN,  SWITCH_KNOB3,          SWITCH_DATA_PRESS,   3, {}},
    {CONTROL_KNOB4_TURN,     "Knob4",          "Knob4",      ACTION_TURN,  SWITCH_KNOB4,          SWITCH_DATA_PRESS,   4, {}},
    {CONTROL_KNOB5_TURN,     "Knob5",          "Knob5",      ACTION_TURN,  SWITCH_KNOB5,          SWITCH_DATA_PRESS,   5, {}},
};
// clang-format on

namespace sampler_detail {
constexpr bool RowsInIdOrder() {
  for (int i = 0; i < PANEL_CONTROL_COUNT; ++i) {
    if (PANEL_CONTROLS[i].Id != i) {
      return false;
    }
  }
  return true;
}
} // namespace sampler_detail
// An id indexes its row; the function keys and the knobs stand in runs, so
// that key n and knob n are the first row of their run plus n.
static_assert(std::size(PANEL_CONTROLS) == PANEL_CONTROL_COUNT, "one row per control");
static_assert(sampler_detail::RowsInIdOrder(), "rows in the order of their ids");
static_assert(CONTROL_FN6 - CONTROL_FN1 + 1 == FUNCTION_KEY_COUNT);
static_assert(CONTROL_KNOB5_PUSH - CONTROL_KNOB1_PUSH + 1 == KNOB_COUNT);
static_assert(CONTROL_KNOB5_TURN - CONTROL_KNOB1_TURN + 1 == KNOB_COUNT);

/// The control of knob `knob` (1 to KNOB_COUNT) that does `action`: the
/// knob's push (ACTION_PRESS) or its turn.
constexpr PanelControlId KnobControl(int knob, PanelAction action) {
  return static_cast<PanelControlId>(
      (action == ACTION_TURN ? CONTROL_KNOB1_TURN : CONTROL_KNOB1_PUSH) + knob - 1);
}
static_assert(PANEL_CONTROLS[KnobControl(KNOB_COUNT, ACTION_TURN)].Knob == KNOB_COUNT);
static_assert(PANEL_CONTROLS[KnobControl(1, ACTION_PRESS)].Action == ACTION_PRESS);

/// The switch-remote message, F0 43 1n 58 03 ss 00 00 00 00 00 dd F7: switch
/// ss with data dd for the sampler of device number n (0 to 15).
struct SwitchRemote {
  int Device;
  int Switch;
  int Data;
};
constexpr std::size_t SWITCH_REMOTE_SIZE = 13;
/// The bytes of `message`; each field must fit its bits.
std::vector<unsigned char> Bytes_SwitchRemote(const SwitchRemote& message);
/// The switch-remote message `bytes` are, if they are one.
std::optional<SwitchRemote> Read_SwitchRemote(const std::vector<unsigned char>& bytes);

/// The row of `id`.
const PanelControl& PanelControlOf(PanelControlId id);
/// The row whose message uses switch `sw`; null for a number no control has.
const PanelControl* FindPanelControl(int sw);
/// The control pressed or turned by switch `sw` with `data`, in the words of
/// the sampler's panel: "Edit", "Fn2", "Knob2 press", "Knob3 +5",
/// "Knob1 −1" (a true minus sign, U+2212, in UTF-8); "switch <n>" for a number
/// no control has.
std::string DescribeSwitch(int sw, int data);

/// Defaults and limits of the link to the sampler.
constexpr uint32_t DEFAULT_PAUSE_TIME_MS = 200;
/// The longest pause between two messages that the program takes: a minute
/// is far beyond what any sampler needs, and more would freeze the window.
constexpr uint32_t PAUSE_TIME_MAX_MS = 60000;
constexpr int32_t DEFAULT_DEVICE_ID = 0;
/// Device numbers run from 0 to 15 (users count them from 1 to 16).
constexpr int32_t DEVICE_ID_COUNT = 16;
constexpr AxkSamplerType DEFAULT_SAMPLER_TYPE = SAMPLER_A5000;
/// MIDI's channels, 0 to 15 on the wire (users count them from 1 to 16).
constexpr int MIDI_CHANNEL_COUNT = 16;

/// The longest name the sampler's name fields take (samples and volumes).
constexpr std::size_t TEXT_ENTRY_MAX_LENGTH = 16;
/// The longest program name.
constexpr std::size_t PROGRAM_NAME_MAX_LENGTH = 8;

/// Text files (macros, settings) are read in lines of at most this many
/// bytes less one, as C's fgets does with a buffer of this size; the rest of
/// a longer line is read as a line of its own.
constexpr std::size_t LINE_BUFFER_SIZE = 500;
