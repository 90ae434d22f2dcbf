// Switch-remote and note messages, and the panel operations built on them.
#include "palomet.h"

namespace {

constexpr unsigned FUNCTION_KEY_COUNT = 6;
constexpr unsigned KNOB_COUNT = 5;

} // namespace

std::vector<unsigned char> Palomet::PrepareSwitchRemoteMessage(SwitchID sw, int data) {
  // Unsigned comparisons: negative values fail as well.
  if (static_cast<uint32_t>(DeviceID) > 0x0F) {
    ReportError("Error: invalid device ID !!!");
  }
  if (static_cast<uint32_t>(sw) > 0x7F) {
    ReportError("Error: invalid switch number !!!");
  }
  if (static_cast<uint32_t>(data) > 0x7F) {
    ReportError("Error: invalid data !!!");
  }
  return {0xF0, 0x43, static_cast<unsigned char>(0x10 + DeviceID),
          0x58, 0x03, static_cast<unsigned char>(sw),
          0x00, 0x00, 0x00,
          0x00, 0x00, static_cast<unsigned char>(data),
          0xF7};
}

void Palomet::SendSwitchRemoteMessage(SwitchID sw, int data) {
  std::vector<unsigned char> message = PrepareSwitchRemoteMessage(sw, data);
  SendMessage(message);
}

std::vector<unsigned char> Palomet::PrepareNoteMessage(MidiNote note) {
  unsigned char status = 0;
  if (note.Status == 1) {
    status = 0x90;
  } else if (note.Status == 0) {
    status = 0x80;
  } else {
    ReportError("Error: invalid note status !!!");
  }
  // Out-of-range numbers wrap: the sampler only ever sees the low bits.
  return {static_cast<unsigned char>(status + (note.Channel & 0x0F)),
          static_cast<unsigned char>(note.NoteNumber & 0x7F),
          static_cast<unsigned char>(note.Velocity & 0x7F)};
}

void Palomet::SendNoteMessage(MidiNote note) {
  std::vector<unsigned char> message = PrepareNoteMessage(note);
  SendMessage(message);
}

void Palomet::OnPlayPush() {
  SendSwitchRemoteMessage(SWITCH_PLAY, SWITCH_DATA_PRESS);
}
void Palomet::OnEditPush() {
  SendSwitchRemoteMessage(SWITCH_EDIT, SWITCH_DATA_PRESS);
}
void Palomet::OnRecPush() {
  SendSwitchRemoteMessage(SWITCH_REC, SWITCH_DATA_PRESS);
}
void Palomet::OnDiskPush() {
  SendSwitchRemoteMessage(SWITCH_DISK, SWITCH_DATA_PRESS);
}
void Palomet::OnUtilityPush() {
  SendSwitchRemoteMessage(SWITCH_UTILITY, SWITCH_DATA_PRESS);
}
void Palomet::OnCommandPush() {
  SendSwitchRemoteMessage(SWITCH_COMMAND, SWITCH_DATA_COMMAND);
}
void Palomet::OnAssignablePush() {
  SendSwitchRemoteMessage(SWITCH_ASSIGNABLE, SWITCH_DATA_PRESS);
}
void Palomet::OnAuditionPush() {
  SendSwitchRemoteMessage(SWITCH_AUDITION, SWITCH_DATA_PRESS);
}
void Palomet::OnCommandAssignablePush() {
  SendSwitchRemoteMessage(SWITCH_CMD_ASSIGNABLE, SWITCH_DATA_PRESS);
}
void Palomet::OnCommandAuditionPush() {
  SendSwitchRemoteMessage(SWITCH_CMD_AUDITION, SWITCH_DATA_PRESS);
}

void Palomet::OnFunctionPush(int key) {
  if (static_cast<unsigned>(key) < FUNCTION_KEY_COUNT) {
    SendSwitchRemoteMessage(static_cast<SwitchID>(SWITCH_FUNCTION1 + key), SWITCH_DATA_PRESS);
  }
}

void Palomet::OnKnobPush(int knob) {
  if (static_cast<unsigned>(knob) < KNOB_COUNT) {
    SendSwitchRemoteMessage(static_cast<SwitchID>(SWITCH_KNOB1_PUSH + knob), SWITCH_DATA_PRESS);
  }
}

void Palomet::OnKnobDown(int knob, int steps) {
  if (static_cast<unsigned>(knob) < KNOB_COUNT) {
    SendSwitchRemoteMessage(static_cast<SwitchID>(SWITCH_KNOB1 + knob), SWITCH_DATA_PRESS + steps);
  }
}

void Palomet::OnKnobUp(int knob, int steps) {
  if (static_cast<unsigned>(knob) < KNOB_COUNT) {
    SendSwitchRemoteMessage(static_cast<SwitchID>(SWITCH_KNOB1 + knob), SWITCH_DATA_PRESS - steps);
  }
}
