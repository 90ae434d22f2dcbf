// The settings file "palomet.ini": what it holds, its defaults, how it is
// read and how it is saved. No window here: the desktop program keeps its
// settings in it, the console tool can read the same file, and the reader is
// fuzzed on its own.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "engine_report.h"
#include "midi_systems.h"
#include "sampler.h"

/// The settings file's name; program_files.h tells in which folder.
inline constexpr char SETTINGS_FILE_NAME[] = "palomet.ini";

/// One hotkey as the file keeps it: the function's name, which identifies
/// the line, and its key code.
struct HotkeySetting {
  std::string Name;
  int32_t KeyCode = 0;
};

/// Everything the settings file carries. A value-initialised object holds
/// the defaults, except the output port (see DefaultSettings).
struct Settings {
  int32_t InputPort = -1;  ///< MIDIThru: -1 thru off, else an input port
  int32_t OutputPort = -1; ///< MIDIPort: -1 no port, else an output port
  int32_t DeviceID = DEFAULT_DEVICE_ID;
  uint32_t PauseTime = DEFAULT_PAUSE_TIME_MS;
  bool TextEditWarn = true; ///< whether sending a text asks first
  AxkSamplerType SamplerType = DEFAULT_SAMPLER_TYPE;
  /// The hotkey table's names and keys, in its order. The front end that
  /// has hotkeys lists them; the file changes the key codes only.
  std::vector<HotkeySetting> Hotkeys;
  /// MIDIPortName: the output port's stable name, which wins over the number
  /// when the port is there; empty while the number alone decides.
  std::string OutputPortName;
  /// MIDIThruName: the same for the thru's input port.
  std::string InputPortName;
  /// MIDISystem: the MIDI system chosen; UNSPECIFIED for the automatic
  /// choice.
  RtMidi::Api MidiSystem = RtMidi::UNSPECIFIED;
  /// FromSamplerName: the stable name of the port the sampler's MIDI OUT
  /// reaches; empty while none is chosen.
  std::string FromSamplerPortName;
};

/// The settings of a first start: the link's defaults, with output port 0
/// when the system has any output port. No hotkeys: a front end adds its own.
Settings DefaultSettings(int outputPortCount);

/// Reads a settings file over `settings`, line by line (pieces of at most
/// LINE_BUFFER_SIZE - 1 characters) with the matching rules of C sscanf; the
/// later of two lines for one key wins. Port numbers are bounded by the port
/// counts; a device number, model or pause out of range is passed over, so
/// that a hand-edited file can neither make every message fail nor freeze
/// the program. A hotkey line sets the key of the entry with its name.
void ReadSettings(std::FILE* file, int inputPortCount, int outputPortCount, Settings& settings);

/// Reads the file at `path` over `settings`; false, with nothing changed,
/// when it cannot be opened (a first start has none).
bool LoadSettingsFile(const std::string& path, int inputPortCount, int outputPortCount,
                      Settings& settings);

/// The MIDI system that the file at `path` names; UNSPECIFIED (the
/// automatic choice) when it names none or cannot be read. The system comes
/// before the ports, whose numbers and names only mean something in it.
RtMidi::Api Remembered_MidiSystem(const std::string& path);

/// The file's text: six setting lines, one line per hotkey, then the port
/// names that are set (MIDIPortName, MIDIThruName), then the MIDI system
/// (MIDISystem), then the port from the sampler (FromSamplerName) when one is
/// chosen. A file of an earlier version, without the later lines, is
/// the same text up to them.
std::string FormatSettings(const Settings& settings);

/// Replaces the file at `path` with `settings` in one step: the text goes to
/// a new file in the same folder, which takes the old file's permissions and
/// then its name. On failure the old file is left as it was and the answer
/// is an error naming the path and the system's reason; nothing when saved.
std::optional<EngineReport> SaveSettingsFile(const std::string& path, const Settings& settings);

/// The error of a save to `path` that failed for `reason` (the system's
/// words), as SaveSettingsFile answers it; for a failure found before the
/// save, such as a settings folder that cannot be made.
EngineReport SettingsSaveFailure(const std::string& path, const std::string& reason);
