// The settings file "palomet.ini": defaults, reading, the text written and
// the save that replaces the old file in one step.
#include "settings_file.h"

#include "atomic_file.h"

#include <cerrno>
#include <cstring>

#include <unistd.h>

namespace {

int BoundPort(int value, int count) {
  if (value < -1) {
    value = -1;
  }
  if (value >= count) {
    value = count - 1;
  }
  return value;
}

// The sscanf pattern of one hotkey line. A '%' in the name is doubled so
// that it matches itself instead of starting a conversion.
std::string HotkeyPattern(const std::string& name) {
  std::string pattern = "Hotkey '";
  for (char c : name) {
    pattern += c;
    if (c == '%') {
      pattern += '%';
    }
  }
  pattern += "'=%d\n";
  return pattern;
}

// True when the number after "PauseTime=" carries a minus sign, which the
// unsigned conversion would otherwise turn into a wait of weeks.
bool PauseTimeIsNegative(const char* line) {
  const char* p = line + std::strlen("PauseTime=");
  while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\v' || *p == '\f' || *p == '\r') {
    ++p;
  }
  return *p == '-';
}

EngineReport SaveFailure(const std::string& path, int error) {
  return SettingsSaveFailure(path, std::strerror(error));
}

const char* const OUTPUT_NAME_KEY = "MIDIPortName=";
const char* const THRU_NAME_KEY = "MIDIThruName=";
const char* const FROM_SAMPLER_NAME_KEY = "FromSamplerName=";
const char* const SYSTEM_KEY = "MIDISystem=";

bool IsControl(unsigned char c) {
  return c < 0x20 || c == 0x7F;
}

int HexValue(char c) {
  return c >= '0' && c <= '9'   ? c - '0'
         : c >= 'A' && c <= 'F' ? c - 'A' + 10
         : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                : -1;
}

// A name as its line holds it. JACK allows any byte but NUL in a name, a
// line break too, which would end the line and start another setting: a
// control character is written as \xHH, and a backslash that would read as
// the start of one as \\. Every other name is written as it stands, as
// earlier versions wrote it.
std::string EscapedName(const std::string& name) {
  std::string line;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(name[i]);
    if (IsControl(c)) {
      static const char DIGITS[] = "0123456789ABCDEF";
      line += "\\x";
      line += DIGITS[c >> 4];
      line += DIGITS[c & 0xF];
    } else if (c == '\\' && i + 1 < name.size() && (name[i + 1] == 'x' || name[i + 1] == '\\')) {
      line += "\\\\";
    } else {
      line += static_cast<char>(c);
    }
  }
  return line;
}

std::string UnescapedName(const std::string& line) {
  std::string name;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '\\' && i + 1 < line.size() && line[i + 1] == '\\') {
      name += '\\';
      ++i;
    } else if (line[i] == '\\' && i + 3 < line.size() && line[i + 1] == 'x' &&
               HexValue(line[i + 2]) >= 0 && HexValue(line[i + 3]) >= 0) {
      name += static_cast<char>(HexValue(line[i + 2]) * 16 + HexValue(line[i + 3]));
      i += 3;
    } else {
      name += line[i];
    }
  }
  return name;
}

bool StartsWith(const char* line, const char* key) {
  return std::strncmp(line, key, std::strlen(key)) == 0;
}

// A port name line: true, with the rest of the line, when `line` starts with
// `key`. The name is taken as it stands, blanks included; only the line
// break (LF or CR LF) goes.
bool ReadName(const char* line, const char* key, std::string& name) {
  if (!StartsWith(line, key)) {
    return false;
  }
  name = line + std::strlen(key);
  while (!name.empty() && (name.back() == '\n' || name.back() == '\r')) {
    name.pop_back();
  }
  name = UnescapedName(name);
  return true;
}

} // namespace

Settings DefaultSettings(int outputPortCount) {
  Settings settings;
  settings.OutputPort = outputPortCount > 0 ? 0 : -1;
  return settings;
}

void ReadSettings(std::FILE* file, int inputPortCount, int outputPortCount, Settings& settings) {
  std::vector<std::string> hotkeyPatterns;
  hotkeyPatterns.reserve(settings.Hotkeys.size());
  for (const HotkeySetting& hotkey : settings.Hotkeys) {
    hotkeyPatterns.push_back(HotkeyPattern(hotkey.Name));
  }

  char line[LINE_BUFFER_SIZE];
  std::string whole;
  while (std::fgets(line, sizeof line, file) != nullptr) {
    // A port name line is read whole: with its control characters written
    // out, a name may take more than one buffer.
    const char* text = line;
    const bool nameLine = StartsWith(line, OUTPUT_NAME_KEY) || StartsWith(line, THRU_NAME_KEY) ||
                          StartsWith(line, FROM_SAMPLER_NAME_KEY);
    if (nameLine && std::strchr(line, '\n') == nullptr) {
      whole = line;
      while (whole.back() != '\n' && std::fgets(line, sizeof line, file) != nullptr) {
        whole += line;
      }
      text = whole.c_str();
    }
    int value = 0;
    unsigned long pause = 0;
    if (std::sscanf(text, "MIDIThru=%d\n", &value) == 1) {
      settings.InputPort = BoundPort(value, inputPortCount);
    } else if (std::sscanf(text, "MIDIPort=%d\n", &value) == 1) {
      settings.OutputPort = BoundPort(value, outputPortCount);
    } else if (std::sscanf(text, "DeviceID=%d\n", &value) == 1) {
      if (value >= 0 && value < DEVICE_ID_COUNT) {
        settings.DeviceID = value;
      }
    } else if (std::sscanf(text, "PauseTime=%lu\n", &pause) == 1) {
      if (!PauseTimeIsNegative(line) && pause <= PAUSE_TIME_MAX_MS) {
        settings.PauseTime = static_cast<uint32_t>(pause);
      }
    } else if (std::sscanf(text, "TextEditWarn=%d\n", &value) == 1) {
      settings.TextEditWarn = value != 0;
    } else if (std::sscanf(text, "SamplerType=%d\n", &value) == 1) {
      if (IsSamplerModel(value)) {
        settings.SamplerType = SAMPLER_MODELS[value].Type;
      }
    } else if (ReadName(text, OUTPUT_NAME_KEY, settings.OutputPortName) ||
               ReadName(text, THRU_NAME_KEY, settings.InputPortName) ||
               ReadName(text, FROM_SAMPLER_NAME_KEY, settings.FromSamplerPortName)) {
      // An empty name leaves the number to decide.
    } else if (std::string system; ReadName(text, SYSTEM_KEY, system)) {
      // A word this version does not know leaves the choice as it was;
      // blanks around the word, as a hand-edited file may have, do not count.
      const std::size_t first = system.find_first_not_of(" \t");
      const std::size_t last = system.find_last_not_of(" \t");
      system = first == std::string::npos ? "" : system.substr(first, last - first + 1);
      if (const MidiSystemOption* option = FindMidiSystemOption(system)) {
        settings.MidiSystem = option->Api;
      }
    } else {
      // Every entry is tried; as the names differ, at most one matches.
      for (std::size_t i = 0; i < hotkeyPatterns.size(); ++i) {
        if (std::sscanf(text, hotkeyPatterns[i].c_str(), &value) == 1) {
          settings.Hotkeys[i].KeyCode = value;
        }
      }
    }
  }
}

bool LoadSettingsFile(const std::string& path, int inputPortCount, int outputPortCount,
                      Settings& settings) {
  std::FILE* file = std::fopen(path.c_str(), "r");
  if (file == nullptr) {
    return false;
  }
  ReadSettings(file, inputPortCount, outputPortCount, settings);
  std::fclose(file);
  return true;
}

RtMidi::Api Remembered_MidiSystem(const std::string& path) {
  Settings settings;
  LoadSettingsFile(path, 0, 0, settings);
  return settings.MidiSystem;
}

std::string FormatSettings(const Settings& settings) {
  std::string text;
  text += "MIDIThru=" + std::to_string(settings.InputPort) + "\n";
  text += "MIDIPort=" + std::to_string(settings.OutputPort) + "\n";
  text += "DeviceID=" + std::to_string(settings.DeviceID) + "\n";
  text += "PauseTime=" + std::to_string(settings.PauseTime) + "\n";
  text += "TextEditWarn=" + std::string(settings.TextEditWarn ? "1" : "0") + "\n";
  text += "SamplerType=" + std::to_string(static_cast<int>(settings.SamplerType)) + "\n";
  for (const HotkeySetting& hotkey : settings.Hotkeys) {
    text += "Hotkey '" + hotkey.Name + "'=" + std::to_string(hotkey.KeyCode) + "\n";
  }
  // Last, so that everything above stays as an earlier version writes it.
  if (!settings.OutputPortName.empty()) {
    text += OUTPUT_NAME_KEY + EscapedName(settings.OutputPortName) + "\n";
  }
  if (!settings.InputPortName.empty()) {
    text += THRU_NAME_KEY + EscapedName(settings.InputPortName) + "\n";
  }
  text += SYSTEM_KEY + std::string(MidiSystemOptionOf(settings.MidiSystem).Word) + "\n";
  if (!settings.FromSamplerPortName.empty()) {
    text += FROM_SAMPLER_NAME_KEY + EscapedName(settings.FromSamplerPortName) + "\n";
  }
  return text;
}

EngineReport SettingsSaveFailure(const std::string& path, const std::string& reason) {
  return EngineReport::Error("Error: the settings could not be saved to " + path + " (" + reason +
                             ") !!!");
}

std::optional<EngineReport> SaveSettingsFile(const std::string& path, const Settings& settings) {
  const std::string text = FormatSettings(settings);

  // A settings file the user may not write stays as it is, as it would if
  // it were rewritten in place.
  if (::access(path.c_str(), F_OK) == 0 && ::access(path.c_str(), W_OK) != 0) {
    return SaveFailure(path, errno);
  }
  // A full disk or a crash in the middle leaves the previous settings whole.
  if (const int error = Write_AtomicFile(path, text, ATOMIC_REPLACE); error != 0) {
    return SaveFailure(path, error);
  }
  return std::nullopt;
}
