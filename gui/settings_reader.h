// Reading the settings file "palomet.ini", apart from the window so that it
// can be tested and fuzzed on its own. No wx header here.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

/// The values the settings file carries; reading starts from the current
/// ones and changes what the file sets.
struct SettingsValues {
  int InputPort = -1;
  int OutputPort = -1;
  int DeviceID = 0;
  uint32_t PauseTime = 200;
  bool TextEditWarn = true;
  int SamplerType = 2;
  /// One key code per hotkey, in the order of the names given to the reader.
  std::vector<int> KeyCodes;
};

/// Reads `file` line by line (pieces of at most 499 characters, as fgets
/// with a 500-byte buffer) with the matching rules of C sscanf. Port numbers
/// are bounded by the port counts; a device number outside 0..15, a model
/// outside 0..2 and a pause with a minus sign or above 60000 ms are passed
/// over, so that a hand-edited file can neither make every message fail nor
/// freeze the window.
void ReadSettings(std::FILE* file, int inputPortCount, int outputPortCount,
                  const std::vector<std::string>& hotkeyNames, SettingsValues& values);
