// The engine's link when no MIDI system answers: no port to list, and every
// message an error. Names given meanwhile are kept, so that a front end shows
// the remembered port as not connected and saves it again.
#pragma once

#include "midi_link.h"
#include "port_choice.h"

class NoMidiLink : public MidiLink {
public:
  explicit NoMidiLink(LinkFields fields)
      : Fields(fields), OutputChoice(PortChoice::OUTPUT, fields.OutputPort, fields.OutputPortName),
        InputChoice(PortChoice::INPUT, fields.InputPort, fields.InputPortName) {}

  RtMidi::Api System() const override { return RtMidi::UNSPECIFIED; }
  bool SystemGone() const override { return false; }

  std::vector<std::string> PortNames_Output() override { return {}; }
  std::vector<std::string> PortNames_Input() override { return {}; }
  std::string PortName_Output(int port) override;
  std::string PortName_Input(int port) override;
  bool IsOwn(const std::string&) const override { return false; }

  void Open_Output() override;
  void Close_Output() override { Fields.OutputPortOpen = false; }
  LinkMove SetPort_Output(int port) override;
  LinkMove SetPortName_Output(const std::string& name, int hint) override;
  void Send(const Message&, std::chrono::milliseconds) override { Open_Output(); }
  void Panic() override { Open_Output(); }

  void SetPortName_Input(const std::string& name, int hint) override;
  void Open_Input(bool forward, bool everything) override;
  LinkMove Close_Input() override;

  void SetPortName_FromSampler(const std::string&) override {}
  bool Connected_FromSampler() override { return false; }
  bool Receive_FromSampler(Message&, std::chrono::steady_clock::time_point) override;
  void Forget_FromSampler() override {}

  bool Poll() override { return false; }

private:
  LinkFields Fields;
  PortChoice OutputChoice;
  PortChoice InputChoice;
};
