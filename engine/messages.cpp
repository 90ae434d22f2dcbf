// Switch-remote and note messages, and the panel operations built on them.
#include "palomet.h"

// Turns notes and panel actions into MIDI bytes and hands them to SendMessage. A panel handler
// picks a control id, PanelControlOf supplies that control's switch and data, and the
// switch-remote methods check the ranges, encode and send. Notes take a shorter path, where
// channel, number and velocity are masked instead of checked. The Prepare methods only build the
// bytes, so a message can be had without sending it.
std::vector<unsigned char> Palomet::PrepareSwitchRemoteMessage(SwitchID sw, int data) {
  // Unsigned comparisons: negative values fail as well.
  if (static_cast<uint32_t>(DeviceID) >= static_cast<uint32_t>(DEVICE_ID_COUNT)) {
    Fail("Error: invalid device ID !!!");
  }
  if (static_cast<uint32_t>(sw) > 0x7F) {
    Fail("Error: invalid switch number !!!");
  }
  if (static_cast<uint32_t>(data) > 0x7F) {
    Fail("Error: invalid data !!!");
  }
  return Bytes_SwitchRemote({DeviceID, sw, data});
}

void Palomet::SendSwitchRemoteMessage(SwitchID sw, int data) {
  std::vector<unsigned char> message = PrepareSwitchRemoteMessage(sw, data);
  SendMessage(message);
}

std::vector<unsigned char> Palomet::PrepareNoteMessage(MidiNote note) {
  unsigned char status = 0;
  // The channel is added to this base below: status 1 on channel 3 starts with 0x93, and status 0
  // with 0x83.
  if (note.Status == 1) {
    status = 0x90;
  } else if (note.Status == 0) {
    status = 0x80;
  } else {
    Fail("Error: invalid note status !!!");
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

void Palomet::Press_PanelControl(PanelControlId id) {
  const PanelControl& control = PanelControlOf(id);
  SendSwitchRemoteMessage(control.Switch, control.Data);
}

// The steps are added to the control's own data, and the sum must stay within 0 to 0x7F to pass
// PrepareSwitchRemoteMessage. With data 64, 3 steps send 67 and -3 send 61.
void Palomet::Turn_PanelControl(PanelControlId id, int steps) {
  const PanelControl& control = PanelControlOf(id);
  SendSwitchRemoteMessage(control.Switch, control.Data + steps);
}

void Palomet::OnPlayPush() {
  Press_PanelControl(CONTROL_PLAY);
}
void Palomet::OnEditPush() {
  Press_PanelControl(CONTROL_EDIT);
}
void Palomet::OnRecPush() {
  Press_PanelControl(CONTROL_REC);
}
void Palomet::OnDiskPush() {
  Press_PanelControl(CONTROL_DISK);
}
void Palomet::OnUtilityPush() {
  Press_PanelControl(CONTROL_UTILITY);
}
void Palomet::OnCommandPush() {
  Press_PanelControl(CONTROL_COMMAND);
}
void Palomet::OnAssignablePush() {
  Press_PanelControl(CONTROL_ASSIGNABLE);
}
void Palomet::OnAuditionPush() {
  Press_PanelControl(CONTROL_AUDITION);
}
void Palomet::OnCommandAssignablePush() {
  Press_PanelControl(CONTROL_CMD_ASSIGNABLE);
}
void Palomet::OnCommandAuditionPush() {
  Press_PanelControl(CONTROL_CMD_AUDITION);
}

// Unsigned comparisons: negative numbers send nothing as well.
void Palomet::OnFunctionPush(int key) {
  if (static_cast<unsigned>(key) < FUNCTION_KEY_COUNT) {
    // Keys count from 0, so key 2 gives CONTROL_FN1 + 2; the function key ids must therefore stay
    // consecutive.
    Press_PanelControl(static_cast<PanelControlId>(CONTROL_FN1 + key));
  }
}

void Palomet::OnKnobPush(int knob) {
  if (static_cast<unsigned>(knob) < KNOB_COUNT) {
    // Knobs count from 0 here but from 1 in KnobControl, so knob 0 asks for 1.
    Press_PanelControl(KnobControl(knob + 1, ACTION_PRESS));
  }
}

void Palomet::OnKnobDown(int knob, int steps) {
  if (static_cast<unsigned>(knob) < KNOB_COUNT) {
    Turn_PanelControl(KnobControl(knob + 1, ACTION_TURN), steps);
  }
}

void Palomet::OnKnobUp(int knob, int steps) {
  if (static_cast<unsigned>(knob) < KNOB_COUNT) {
    // Up uses the same turn control as OnKnobDown with the sign reversed, so callers pass a
    // positive count to both.
    Turn_PanelControl(KnobControl(knob + 1, ACTION_TURN), -steps);
  }
}
