// What the window asks of the sampler itself, on the port its MIDI OUT
// reaches: Settings > "Identify sampler", and File > "Send sample..." and
// "Receive sample...", which move a sample with the Sample Dump Standard
// while a small window shows the progress and offers Cancel.
//
// A dump runs in steps from a timer of its own, each a few tens of
// milliseconds, so that the main window stays live (menus, Panic, the
// monitor, the close box) for the minutes a long dump takes; the panel waits
// meanwhile, as it does for a macro, so that no switch lands in the dump.
#pragma once

#include <memory>
#include <string>

#include <wx/dialog.h>
#include <wx/gauge.h>
#include <wx/stattext.h>
#include <wx/string.h>
#include <wx/timer.h>

#include "sample_transfer.h"

class Palomet_wxFrame;
class SamplerTalk;

/// The progress of a dump: what moves, a bar of the bytes on the wire, the
/// bytes and the time left, a notice (no handshake), and Cancel.
class SampleDumpDialog : public wxDialog {
public:
  SampleDumpDialog(wxWindow* parent, SamplerTalk& talk, const wxString& title,
                   const wxString& what);
  /// Shows where `transfer` stands.
  void ShowProgress(const SampleTransfer& transfer);

  wxGauge* Bar;
  wxStaticText* Line;
  wxStaticText* Notice;
};

class SamplerTalk {
public:
  explicit SamplerTalk(Palomet_wxFrame& frame);
  /// A dump still running is cancelled: CANCEL goes to the sampler.
  ~SamplerTalk();
  SamplerTalk(const SamplerTalk&) = delete;
  SamplerTalk& operator=(const SamplerTalk&) = delete;

  /// Settings > "Identify sampler": asks, shows what answered, and offers to
  /// set the model and device number to match.
  void Identify();
  /// File > "Send sample...": a file, its channel (for stereo) and the
  /// sample number are asked for, then the dump starts.
  void Send();
  /// File > "Receive sample...": the sample number and the file to write.
  void Receive();
  /// A dump is running.
  bool Transferring() const { return Transfer != nullptr; }
  /// The dialog's Cancel (or its close box).
  void Cancel();
  /// The progress window while a dump runs; null otherwise.
  SampleDumpDialog* Progress() const { return Dialog; }

private:
  void Start(std::unique_ptr<SampleTransfer> transfer, const wxString& title, const wxString& what);
  void OnTimer(wxTimerEvent& event);
  void Finish();
  // Asks for a sample number, offering the last one; false when cancelled.
  bool AskNumber(const wxString& title, int& number);

  Palomet_wxFrame& Frame;
  wxTimer Timer;
  std::unique_ptr<SampleTransfer> Transfer;
  SampleDumpDialog* Dialog = nullptr;
  wxString Title;
  int LastNumber = 0;
};
