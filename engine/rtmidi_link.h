// The engine's link to a MIDI system reached through RtMidi: ALSA's
// sequencer, or nothing at all when no MIDI system answers (then every port
// operation says so). Two RtMidi objects, one per direction, with a client
// each: "Palomet" for the output and "Palomet Thru" for the thru's input.
//
// RtMidi calls the thru's callback on a thread of its own; the callback only
// queues the message (ThruSender), and the sender's thread forwards it to
// the output, which a lock guards (RtMidiOutput). RtMidi tells of no port
// that comes or goes: the lists are compared at most once a second.
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <RtMidi.h>

#include "midi_link.h"
#include "midi_monitor.h"
#include "midi_system.h"
#include "port_choice.h"
#include "rtmidi_output.h"
#include "thru_sender.h"

class RtMidiLink : public MidiLink {
public:
  /// The client names the link's two objects register.
  static const char* const OUTPUT_CLIENT;
  static const char* const INPUT_CLIENT;
  /// The name the thru's input port gets.
  static const char* const INPUT_PORT;

  /// A link over the engine's objects `out` (the chosen system's output
  /// object, null when none answers) and `in` (made by Init_Input), of the
  /// system `api`. RtMidi's input calls Palomet_Callback_MidiThru with
  /// `callbackOwner`. See JackLink for the other arguments.
  RtMidiLink(RtMidi::Api api, std::unique_ptr<RtMidiOut>& out, std::unique_ptr<RtMidiIn>& in,
             void* callbackOwner, LinkFields fields, const std::atomic<bool>& interrupted,
             MidiMonitor& monitor, LinkReports reports);
  ~RtMidiLink() override;

  /// Creates the input object of the output's system.
  std::string Init_Input() override;

  RtMidi::Api System() const override { return Api; }
  bool SystemGone() const override { return false; }

  std::vector<std::string> PortNames_Output() override;
  std::vector<std::string> PortNames_Input() override;
  std::string PortName_Output(int port) override;
  std::string PortName_Input(int port) override;
  bool IsOwn(const std::string& name) const override;

  void Open_Output() override { Output.Open(); }
  void Close_Output() override { Output.Close(); }
  LinkMove SetPort_Output(int port) override { return Output.SetPort(port); }
  LinkMove SetPortName_Output(const std::string& name, int hint) override;
  void Send(const Message& message, std::chrono::milliseconds pause) override {
    Output.Send(message, pause);
  }
  void Panic() override { Output.Panic(); }

  void SetPortName_Input(const std::string& name, int hint) override;
  void Open_Input(bool forward, bool everything) override;
  LinkMove Close_Input() override;
  void Receive_Thru(const Message& message) override { Sender->Push(message); }

  bool Poll() override;

private:
  midi_system::OwnTest Own() const;
  // Forwards one incoming message, on the sender thread.
  void ForwardFromThru(const Message& message);
  [[noreturn]] void FailWithInputText();

  const RtMidi::Api Api;
  std::unique_ptr<RtMidiIn>& In;
  void* const CallbackOwner;
  LinkFields Fields;
  MidiMonitor& Monitor;
  LinkReports Reports;
  PortChoice InputChoice;
  RtMidiOutput Output;
  // The text RtMidi handed the input's error callback during the call just
  // made; only the engine's thread calls the input object.
  std::string InputMidiError;
  // The input only feeds the monitor (Open_Input without forwarding).
  std::atomic<bool> ListenOnly{false};
  // Takes the thru's messages off RtMidi's thread and forwards them on a
  // thread of its own. Made before the input object, whose thread calls
  // into it, and gone after it.
  std::unique_ptr<ThruSender> Sender;
  // The port lists as Poll last saw them, and when it last looked.
  std::vector<std::string> SeenOutputs;
  std::vector<std::string> SeenInputs;
  std::chrono::steady_clock::time_point LastPortLook{};
};
