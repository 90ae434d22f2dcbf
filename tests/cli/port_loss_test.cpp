// palomet-cli when the sampler's port goes while it sends: it ends with an
// error that names the port (status 1), or every message arrived; never a
// run passed over as sent when some of it went nowhere.
#include "cli_helpers.h"
#include "engine_helpers.h"
#include "jack_fixture.h"
#include "run_command.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

using namespace palomet_test;
using namespace std::chrono_literals;

namespace {

// JACK's own MIDI dump client in a process of its own, which a test kills
// outright: a port that goes without a word to anyone. Counts the messages it
// prints.
class DumpProcess {
public:
  DumpProcess() : Client("palomet-test-dump-" + std::to_string(getpid())) {
    int out[2];
    if (pipe(out) != 0) {
      ADD_FAILURE() << "no pipe";
      return;
    }
    Pid = fork();
    if (Pid == 0) {
      dup2(out[1], 1);
      close(out[0]);
      close(out[1]);
      // Line by line, so that each message is told as it comes.
      execlp("stdbuf", "stdbuf", "-oL", "jack_midi_dump", Client.c_str(),
             static_cast<char*>(nullptr));
      _exit(127);
    }
    close(out[1]);
    Reader = std::thread([this, fd = out[0]] {
      char c;
      while (read(fd, &c, 1) == 1) {
        Lines += c == '\n' ? 1 : 0;
      }
      close(fd);
    });
    for (int i = 0; i < 200 && !Listed(); ++i) {
      std::this_thread::sleep_for(25ms);
    }
  }
  ~DumpProcess() {
    Kill();
    Reader.join();
  }
  std::string PortName() const { return Client + ":input"; }
  bool Listed() const {
    for (const std::string& port : AllMidiPorts()) {
      if (port == PortName()) {
        return true;
      }
    }
    return false;
  }
  bool WaitFor(int messages) const {
    for (int i = 0; i < 500 && Lines < messages; ++i) {
      std::this_thread::sleep_for(10ms);
    }
    return Lines >= messages;
  }
  void Kill() {
    if (Pid > 0) {
      kill(Pid, SIGKILL);
      waitpid(Pid, nullptr, 0);
      Pid = -1;
    }
  }

private:
  const std::string Client;
  pid_t Pid = -1;
  std::atomic<int> Lines{0};
  std::thread Reader;
};

// The messages palomet-cli sends for `text`.
std::vector<Bytes> TextMessages(const std::string& text) {
  RecordingEngine typed;
  std::string copy = text;
  typed.SendText(copy);
  return typed.Sent;
}

const char* const TEXT = "Soak Test 12345!";

TEST(CliPortLoss, TheSamplersPortKilledPartWayThroughATextIsAnErrorNamingIt) {
  PALOMET_SKIP_UNDER_ALSA("jack_midi_dump, JACK's own dump client");
  const std::size_t total = TextMessages(TEXT).size();
  DumpProcess sampler;
  ASSERT_TRUE(sampler.Listed()) << "jack_midi_dump did not start";
  const std::string port = sampler.PortName();
  CommandResult r =
      RunCommand({PALOMET_CLI, "--port", port, "--pause", "20", "text", TEXT}, "", 60s, [&](pid_t) {
        EXPECT_TRUE(sampler.WaitFor(10));
        sampler.Kill();
      });
  EXPECT_EQ(r.ExitCode, 1) << r.Err << " of " << total << " messages";
  EXPECT_NE(r.Err.find("'" + port + "'"), std::string::npos) << r.Err;
}

TEST(CliPortLoss, TheSamplersPortClosedPartWayThroughATextIsAnErrorNamingIt) {
  const std::vector<Bytes> expected = TextMessages(TEXT);
  auto sampler = std::make_unique<MidiCapture>("closed-sampler");
  const std::string port = sampler->PortName();
  std::vector<Bytes> arrived;
  CommandResult r =
      RunCommand({PALOMET_CLI, "--port", port, "--pause", "20", "text", TEXT}, "", 60s, [&](pid_t) {
        sampler->WaitFor(10);
        arrived = sampler->CloseAndTake();
      });
  EXPECT_EQ(r.ExitCode, 1) << r.Err;
  EXPECT_NE(r.Err.find("'" + port + "'"), std::string::npos) << r.Err;
  ASSERT_LT(arrived.size(), expected.size());
  EXPECT_EQ(arrived, std::vector<Bytes>(expected.begin(), expected.begin() + arrived.size()));
}

// The port goes and registers again under its name 20 ms later: the run
// either reaches the port again with every message, or says that it went.
TEST(CliPortLoss, APortThatComesBackUnderItsNameGetsEveryMessageOrTheErrorNamesIt) {
  const std::vector<std::string> presses{"play", "edit", "rec", "disk"};
  for (const char* pause : {"20", "150"}) {
    SCOPED_TRACE(std::string("pause ") + pause);
    auto sampler = std::make_unique<MidiCapture>("back-sampler");
    const std::string port = sampler->PortName();
    std::vector<Bytes> arrived;
    std::vector<std::string> argv{PALOMET_CLI, "--port", port, "--pause", pause, "press"};
    argv.insert(argv.end(), presses.begin(), presses.end());
    CommandResult r = RunCommand(argv, "", 60s, [&](pid_t) {
      sampler->WaitFor(1);
      // A JACK period and more after it arrived: the engine can tell that.
      std::this_thread::sleep_for(40ms);
      arrived = sampler->CloseAndTake();
      std::this_thread::sleep_for(20ms);
      sampler = std::make_unique<MidiCapture>("back-sampler");
    });
    for (Bytes& message : sampler->WaitForBytes(presses.size() - arrived.size(), 300ms)) {
      arrived.push_back(std::move(message));
    }
    if (r.ExitCode == 0) {
      EXPECT_EQ(arrived.size(), presses.size()) << "status 0, yet not every message arrived";
    } else {
      EXPECT_EQ(r.ExitCode, 1);
      EXPECT_NE(r.Err.find("'" + port + "'"), std::string::npos) << r.Err;
    }
    std::printf("[   NOTE   ] pause %s ms: status %d, %zu of %zu messages arrived\n", pause,
                r.ExitCode, arrived.size(), presses.size());
  }
}

} // namespace
