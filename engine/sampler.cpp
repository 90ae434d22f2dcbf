// The sampler's models and panel controls, one row each.
#include "sampler.h"

namespace {

// The range test covers ASCII letters only, so the result does not depend on the locale and every
// other byte passes unchanged.
char Upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool EqualIgnoringCase(const std::string& a, const char* b) {
  std::size_t i = 0;
  for (; b[i] != '\0'; ++i) {
    // The length test comes first, so a name shorter than b fails here before a[i] goes past its
    // last character.
    if (i == a.size() || Upper(a[i]) != Upper(b[i])) {
      return false;
    }
  }
  // A longer name fails here: "A50000" matches all five characters of "A5000" but has size 6.
  return i == a.size();
}

// U+2212 MINUS SIGN, as the sampler's manual writes a backward turn.
const char* const MINUS_SIGN = "\xE2\x88\x92";

} // namespace

bool IsSamplerModel(int value) {
  return value >= 0 && value < SAMPLER_MODEL_COUNT;
}

const char* SamplerModelName(int value) {
  return IsSamplerModel(value) ? SAMPLER_MODELS[value].Name : "?";
}

const SamplerModel* FindSamplerModel(const std::string& name) {
  for (const SamplerModel& model : SAMPLER_MODELS) {
    if (EqualIgnoringCase(name, model.Name)) {
      return &model;
    }
  }
  return nullptr;
}

const PanelControl& PanelControlOf(PanelControlId id) {
  // There is no range check: id must be below PANEL_CONTROL_COUNT, which itself has no row.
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
    // Steps count from the row's centre, 0x40: data 0x45 gives "+5", 0x3F gives one step with the
    // minus sign, and 0x40 gives "+0".
    const int steps = data - control->Data;
    text += steps < 0 ? std::string(" ") + MINUS_SIGN : std::string(" +");
    text += std::to_string(steps < 0 ? -steps : steps);
  } else if (control->Knob != 0) {
    text += " press";
  }
  return text;
}
