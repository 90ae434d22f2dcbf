// Any bytes as a settings file "palomet.ini". Whatever a hand-edited or
// damaged file holds, the values read must be ones the program can use.
#include "settings_reader.h"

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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size < 1) {
    return 0;
  }
  // The first byte picks the port counts, so bounding is tried with none,
  // one and several ports.
  const int inputs = data[0] & 0x07;
  const int outputs = (data[0] >> 3) & 0x07;
  std::FILE* file = fmemopen(const_cast<uint8_t*>(data + 1), size - 1, "r");
  if (file == nullptr) {
    return 0;
  }
  SettingsValues values;
  values.KeyCodes.assign(NAMES.size(), 0);
  ReadSettings(file, inputs, outputs, NAMES, values);
  std::fclose(file);

  // -1 (none), or a port that exists.
  if (values.InputPort < -1 || values.InputPort >= inputs) {
    Fail("thru port", values.InputPort);
  }
  if (values.OutputPort < -1 || values.OutputPort >= outputs) {
    Fail("output port", values.OutputPort);
  }
  if (values.DeviceID < 0 || values.DeviceID > 15) {
    Fail("device", values.DeviceID);
  }
  if (values.PauseTime > 60000) {
    Fail("pause", static_cast<long>(values.PauseTime));
  }
  if (values.SamplerType < 0 || values.SamplerType > 2) {
    Fail("model", values.SamplerType);
  }
  if (values.KeyCodes.size() != NAMES.size()) {
    Fail("hotkey count", static_cast<long>(values.KeyCodes.size()));
  }
  return 0;
}
