// Any bytes as a settings file "palomet.ini". Whatever a hand-edited or
// damaged file holds, the values read must be ones the program can use.
#include "settings_file.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Names as the hotkey table has them (blanks, a '+'), and one with a '%',
// which must not act as a conversion in the reader's patterns.
const std::vector<std::string> NAMES = {"Knob1 Up", "Knob1 Down",   "Function 1",
                                        "Play",     "Cmd+Audition", "100% Vol"};

void Fail(const char* what, long value) {
  std::fprintf(stderr, "bad %s: %ld\n", what, value);
  std::abort();
}

// The first start's settings with the test's hotkey names, and `bytes` read
// over them as a settings file.
Settings Read(void* bytes, std::size_t size, int inputs, int outputs) {
  Settings settings = DefaultSettings(outputs);
  for (const std::string& name : NAMES) {
    settings.Hotkeys.push_back({name, 0});
  }
  if (std::FILE* file = fmemopen(bytes, size, "r")) {
    ReadSettings(file, inputs, outputs, settings);
    std::fclose(file);
  }
  return settings;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size < 1) {
    return 0;
  }
  // The first byte picks the port counts, so bounding is tried with none,
  // one and several ports.
  const int inputs = data[0] & 0x07;
  const int outputs = (data[0] >> 3) & 0x07;
  const Settings settings = Read(const_cast<uint8_t*>(data + 1), size - 1, inputs, outputs);

  // -1 (none), or a port that exists.
  if (settings.InputPort < -1 || settings.InputPort >= inputs) {
    Fail("thru port", settings.InputPort);
  }
  if (settings.OutputPort < -1 || settings.OutputPort >= outputs) {
    Fail("output port", settings.OutputPort);
  }
  if (settings.DeviceID < 0 || settings.DeviceID >= DEVICE_ID_COUNT) {
    Fail("device", settings.DeviceID);
  }
  if (settings.PauseTime > PAUSE_TIME_MAX_MS) {
    Fail("pause", static_cast<long>(settings.PauseTime));
  }
  if (!IsSamplerModel(settings.SamplerType)) {
    Fail("model", settings.SamplerType);
  }
  if (settings.Hotkeys.size() != NAMES.size()) {
    Fail("hotkey count", static_cast<long>(settings.Hotkeys.size()));
  }
  for (std::size_t i = 0; i < NAMES.size(); ++i) {
    if (settings.Hotkeys[i].Name != NAMES[i]) {
      Fail("hotkey name of entry", static_cast<long>(i));
    }
  }

  // What is written is read back as it was: the writer and the reader agree
  // on the format, whatever the values.
  std::string text = FormatSettings(settings);
  if (FormatSettings(Read(text.data(), text.size(), inputs, outputs)) != text) {
    Fail("settings read back differently, length", static_cast<long>(text.size()));
  }
  return 0;
}
