// The sampler's models and panel controls, one row each.
#include "sampler.h"

#include "letter_case.h"

namespace {

// U+2212 MINUS SIGN, as the sampler's manual writes a backward turn.
const char* const MINUS_SIGN = "\xE2\x88\x92";

} // namespace

bool IsSamplerModel(int value) {
  return value >= 0 && value < SAMPLER_MODEL_COUNT;
}

const char* SamplerModelName(int value) {
  // The number is used as the table index, so the range check has to come first.
  return IsSamplerModel(value) ? SAMPLER_MODELS[value].Name : "?";
}

const SamplerModel* FindSamplerModel(const std::string& name) {
  for (const SamplerModel& model : SAMPLER_MODELS) {
    if (letter_case::EqualIgnoringCase(name, model.Name)) {
      return &model;
    }
  }
  return nullptr;
}

std::vector<unsigned char> Bytes_SwitchRemote(const SwitchRemote& message) {
  // Nothing is masked here: device 3 gives 0x13, while 16 would spill into the high half as 0x20,
  // which Read_SwitchRemote rejects.
  return {0xF0, 0x43, static_cast<unsigned char>(0x10 + message.Device),
          0x58, 0x03, static_cast<unsigned char>(message.Switch),
          0x00, 0x00, 0x00,
          0x00, 0x00, static_cast<unsigned char>(message.Data),
          0xF7};
}

std::optional<SwitchRemote> Read_SwitchRemote(const std::vector<unsigned char>& m) {
  // The size is tested first, so that every index after it lies within the message.
  if (m.size() == SWITCH_REMOTE_SIZE && m[0] == 0xF0 && m[1] == 0x43 && (m[2] & 0xF0) == 0x10 &&
      m[3] == 0x58 && m[4] == 0x03 && m[6] == 0 && m[7] == 0 && m[8] == 0 && m[9] == 0 &&
      m[10] == 0 && m[12] == 0xF7) {
    // The switch is not looked up in the panel table, so a number no control has still reads as a
    // message.
    return SwitchRemote{m[2] & 0x0F, m[5], m[11]};
  }
  return std::nullopt;
}

const PanelControl& PanelControlOf(PanelControlId id) {
  // Unchecked: PANEL_CONTROL_COUNT itself is no valid id.
  return PANEL_CONTROLS[id];
}

const PanelControl* FindPanelControl(int sw) {
  for (const PanelControl& control : PANEL_CONTROLS) {
    if (control.Switch == sw) {
      return &control;
    }
  }
  return nullptr;
}

std::string DescribeSwitch(int sw, int data) {
  const PanelControl* control = FindPanelControl(sw);
  if (control == nullptr) {
    return "switch " + std::to_string(sw);
  }
  std::string text = control->Name;
  if (control->Action == ACTION_TURN) {
    // With the centre at 0x40, data 0x45 gives +5, 0x3F gives −1 and 0x40 itself reads "+0".
    const int steps = data - control->Data;
    text += steps < 0 ? std::string(" ") + MINUS_SIGN : std::string(" +");
    text += std::to_string(steps < 0 ? -steps : steps);
  } else if (control->Knob != 0) {
    // Tells a push from a turn of the same knob; a press ignores its data.
    text += " press";
  }
  return text;
}
