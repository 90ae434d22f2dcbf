// Engines for tests that need the messages or the errors, not a port.
#pragma once

#include "jack_fixture.h"
#include "midi_words.h"
#include "palomet.h"

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace palomet_test {

/// What a front end that shows errors instead of exiting throws.
struct EngineError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

/// The text of the engine error that `operation` ends in, for an
/// EXPECT_EQ with the text expected; "(no error)" when it ends without one.
template <class Operation> std::string EngineErrorOf(Operation operation) {
  try {
    operation();
  } catch (const EngineError& e) {
    return e.what();
  }
  return "(no error)";
}

/// Reports errors by throwing, as the desktop program does, and otherwise
/// sends for real.
class ThrowingEngine : public Palomet {
public:
  ThrowingEngine() = default;
  explicit ThrowingEngine(RtMidi::Api system) : Palomet(system) {}
  [[noreturn]] void ReportError(const EngineReport& error) override {
    throw EngineError(error.Text);
  }
};

/// Keeps every message the engine would send instead of sending it; the
/// messages are still built and validated by the engine itself.
class RecordingEngine : public ThrowingEngine {
public:
  void SendMessage(std::vector<unsigned char>& message) override { Sent.push_back(message); }
  std::vector<std::vector<unsigned char>> Sent;
};

/// Reports errors by throwing, as the desktop program does, and keeps every
/// error and warning it reported; the thru's are queued and collected by
/// WaitForErrors and WaitForWarnings, as the window collects them.
class ReportingEngine : public ThrowingEngine {
public:
  ReportingEngine() { QueueThruReports(); }
  [[noreturn]] void ReportError(const EngineReport& error) override {
    Errors.push_back(error.Text);
    ThrowingEngine::ReportError(error);
  }
  void ReportWarning(const EngineReport& warning) override { Warnings.push_back(warning.Text); }
  /// The errors so far, after collecting the thru's for up to two seconds
  /// until there are `count` of them.
  std::vector<std::string> WaitForErrors(std::size_t count) { return WaitFor(Errors, count); }
  /// The same for warnings.
  std::vector<std::string> WaitForWarnings(std::size_t count) { return WaitFor(Warnings, count); }

  std::vector<std::string> Errors;
  std::vector<std::string> Warnings;

private:
  std::vector<std::string>& WaitFor(std::vector<std::string>& texts, std::size_t count) {
    for (int i = 0; i < 200 && texts.size() < count; ++i) {
      try {
        Deliver_ThruReports();
      } catch (const EngineError&) {
        continue; // kept in Errors; the next one may be waiting
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return texts;
  }
};

/// The engine's monitor open while it lives, read as the window reads it: a
/// thread takes the events every 100 ms and puts each into words.
class MonitorReader {
public:
  explicit MonitorReader(Palomet& engine) : Engine(engine) {
    Engine.Monitor.Start();
    Reader = std::thread([this] {
      const auto opened = std::chrono::steady_clock::now();
      std::vector<MonitorEvent> events;
      while (!Done) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        events.clear();
        Dropped += Engine.Monitor.Take(events);
        for (const MonitorEvent& event : events) {
          Characters += Text_MonitorLine(Words_MonitorEvent(event, opened)).size();
        }
        Taken += events.size();
      }
    });
  }
  ~MonitorReader() {
    Done = true;
    Reader.join();
    Engine.Monitor.Stop();
  }
  MonitorReader(const MonitorReader&) = delete;
  MonitorReader& operator=(const MonitorReader&) = delete;

  std::atomic<std::size_t> Taken{0};
  std::atomic<std::size_t> Dropped{0};
  /// The length of all lines made, so that the wording cannot be skipped.
  std::atomic<std::size_t> Characters{0};

private:
  Palomet& Engine;
  std::atomic<bool> Done{false};
  std::thread Reader;
};

/// Index of the engine's output port whose name contains `name`, or -1.
inline int OutputPortNamed(Palomet& engine, const std::string& name) {
  return FindPort(
      engine.OutputPortCount, [&](int i) { return engine.GetPortname_MidiOutput(i); }, name);
}

/// Index of the engine's input port whose name contains `name`, or -1.
inline int InputPortNamed(Palomet& engine, const std::string& name) {
  return FindPort(
      engine.InputPortCount, [&](int i) { return engine.GetPortname_MidiInput(i); }, name);
}

/// Waits until a clock message from `source` has come through a thru that
/// was just started to `capture`: a JACK connection carries nothing until
/// the server has taken it into its graph, which takes a while on a slow
/// (for instance a sanitizer) build. Answers false if nothing came through;
/// what did is forgotten.
inline bool WaitUntilThruCarries(MidiSource& source, MidiCapture& capture) {
  using namespace std::chrono_literals;
  for (int i = 0; i < 100 && capture.Snapshot().empty(); ++i) {
    source.Send({0xF8});
    std::this_thread::sleep_for(20ms);
  }
  if (capture.Snapshot().empty()) {
    return false;
  }
  std::this_thread::sleep_for(50ms);
  capture.Clear();
  return true;
}

/// Starts the engine's thru from `source`, and waits until it carries.
inline bool StartThru(Palomet& engine, MidiSource& source, MidiCapture& capture) {
  engine.OpenPort_MidiInput();
  return WaitUntilThruCarries(source, capture);
}

} // namespace palomet_test
