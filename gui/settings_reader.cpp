#include "settings_reader.h"

#include <cstring>

namespace {

// A pause beyond a minute would freeze the window for every message; such a
// value in the file is taken for a typing slip and passed over.
constexpr unsigned long PAUSE_TIME_MAX = 60000;
constexpr int DEVICE_ID_MAX = 15;
constexpr int SAMPLER_TYPE_MAX = 2;

// Lines are read in pieces of at most 499 characters, as fgets does with a
// 500-byte buffer; the rest of a longer line is a line of its own.
constexpr int LINE_BUFFER_SIZE = 500;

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

} // namespace

void ReadSettings(std::FILE* file, int inputPortCount, int outputPortCount,
                  const std::vector<std::string>& hotkeyNames, SettingsValues& values) {
  std::vector<std::string> hotkeyPatterns;
  hotkeyPatterns.reserve(hotkeyNames.size());
  for (const std::string& name : hotkeyNames) {
    hotkeyPatterns.push_back(HotkeyPattern(name));
  }
  values.KeyCodes.resize(hotkeyNames.size());

  char line[LINE_BUFFER_SIZE];
  while (std::fgets(line, sizeof line, file) != nullptr) {
    int value = 0;
    unsigned long pause = 0;
    if (std::sscanf(line, "MIDIThru=%d\n", &value) == 1) {
      values.InputPort = BoundPort(value, inputPortCount);
    } else if (std::sscanf(line, "MIDIPort=%d\n", &value) == 1) {
      values.OutputPort = BoundPort(value, outputPortCount);
    } else if (std::sscanf(line, "DeviceID=%d\n", &value) == 1) {
      if (value >= 0 && value <= DEVICE_ID_MAX) {
        values.DeviceID = value;
      }
    } else if (std::sscanf(line, "PauseTime=%lu\n", &pause) == 1) {
      if (!PauseTimeIsNegative(line) && pause <= PAUSE_TIME_MAX) {
        values.PauseTime = static_cast<uint32_t>(pause);
      }
    } else if (std::sscanf(line, "TextEditWarn=%d\n", &value) == 1) {
      values.TextEditWarn = value != 0;
    } else if (std::sscanf(line, "SamplerType=%d\n", &value) == 1) {
      if (value >= 0 && value <= SAMPLER_TYPE_MAX) {
        values.SamplerType = value;
      }
    } else {
      for (std::size_t i = 0; i < hotkeyPatterns.size(); ++i) {
        if (std::sscanf(line, hotkeyPatterns[i].c_str(), &value) == 1) {
          values.KeyCodes[i] = value;
        }
      }
    }
  }
}
