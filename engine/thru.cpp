// The MIDI thru: every message that arrives on the input port goes out on the
// output port unchanged and without the pause. RtMidi's input thread queues
// it; the thru's sender thread forwards it.
#include "palomet.h"

#include "output_link.h"
#include "thru_sender.h"

#include <cstdio>
#include <cstdlib>

void Palomet::QueueThruReports() {
  ThruReportsQueued = true;
}

void Palomet::ForwardFromThru(const std::vector<unsigned char>& message) {
  Monitor.Note(MONITOR_IN, message);
  if (ListenOnly) {
    return;
  }
  std::optional<EngineReport> report = Output->Forward(message);
  if (report) {
    ThruReport(*report);
  }
  if (const std::size_t overflowed = Sender->TakeOverflowed()) {
    ThruReport(EngineReport::Warning(
        "Error: " + std::to_string(overflowed) +
        " MIDI thru messages were dropped because the MIDI output could not keep up !!!"));
  }
}

void Palomet::ThruReport(const EngineReport& report) {
  if (TearingDown) {
    return; // the engine is going: forward or drop, quietly
  }
  Monitor.Note(report);
  if (ThruReportsQueued) {
    std::lock_guard<std::mutex> lock(ThruReportsLock);
    if (ThruReports.size() < THRU_REPORTS_MAX) {
      ThruReports.push_back(report);
    }
    return;
  }
  // Nobody collects them: said here as this class's ReportError and
  // ReportWarning say them, without a virtual call.
  if (report.IsError()) {
    WriteErrorText(report.ConsoleText());
    std::_Exit(1);
  }
  std::fputs(report.ConsoleText().c_str(), stderr);
  std::fflush(stderr);
}

void Palomet::Deliver_ThruReports() {
  for (;;) {
    EngineReport report;
    {
      std::lock_guard<std::mutex> lock(ThruReportsLock);
      if (ThruReports.empty()) {
        return;
      }
      report = std::move(ThruReports.front());
      ThruReports.pop_front();
    }
    // The monitor was told when the thru found it (ThruReport).
    if (report.IsError()) {
      FailShown(report);
    }
    ReportWarning(report);
  }
}

void Palomet_Callback_MidiThru(double /*timeStamp*/, std::vector<unsigned char>* message,
                               void* userData) {
  if (message == nullptr || message->empty()) {
    return;
  }
  // This runs inside the MIDI system's processing cycle: queue the message
  // and return; the sender thread waits for the output port, never this one.
  static_cast<Palomet*>(userData)->Sender->Push(*message);
}
