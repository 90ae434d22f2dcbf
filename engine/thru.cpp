// What the MIDI thru finds on the link's own threads, and how it reaches the
// engine's user: queued for Deliver_ThruReports, or said at once as this
// class says everything.
#include "palomet.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

void Palomet::QueueThruReports() {
  ThruReportsQueued = true;
}

void Palomet::ThruReport(const EngineReport& report) {
  if (TearingDown) {
    return; // the engine is going: forward or drop, quietly
  }
  Monitor.Note(report);
  if (ThruReportsQueued) {
    std::lock_guard<std::mutex> lock(ThruReportsLock);
    std::deque<EngineReport>& queue = report.IsError() ? ThruErrors : ThruWarnings;
    if (queue.size() < THRU_REPORTS_MAX) {
      queue.push_back(report);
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

void Palomet::ThruDropped(ThruDropKind kind, std::size_t count) {
  if (TearingDown || count == 0) {
    return;
  }
  if (!ThruReportsQueued) {
    ThruReport(EngineReport::Warning(Text_ThruDropped(kind, count)));
    return;
  }
  Monitor.Note(EngineReport::Warning(Text_ThruDropped(kind, count)));
  std::lock_guard<std::mutex> lock(ThruReportsLock);
  ThruDrops[kind] += count;
}

void Palomet::Deliver_ThruReports() {
  for (;;) {
    EngineReport report;
    {
      std::lock_guard<std::mutex> lock(ThruReportsLock);
      std::size_t* drops = std::find_if(std::begin(ThruDrops), std::end(ThruDrops),
                                        [](std::size_t count) { return count > 0; });
      if (!ThruErrors.empty()) {
        report = std::move(ThruErrors.front());
        ThruErrors.pop_front();
      } else if (!ThruWarnings.empty()) {
        report = std::move(ThruWarnings.front());
        ThruWarnings.pop_front();
      } else if (drops != std::end(ThruDrops)) {
        const auto kind = static_cast<ThruDropKind>(drops - std::begin(ThruDrops));
        report = EngineReport::Warning(Text_ThruDropped(kind, *drops));
        *drops = 0;
      } else {
        return;
      }
    }
    // The monitor was told when the thru found it (ThruReport).
    if (report.IsError()) {
      FailShown(report);
    }
    ReportWarning(report);
  }
}
