/*
 * Asks the sampler to identify itself and moves samples to and from it over MIDI. Each command
 * checks its arguments, then chooses the output port and the input port the sampler answers on,
 * and only then talks. Send and Receive build a transfer and hand it to Run, which steps it to its
 * end, draws the progress and turns the outcome into an exit status. Run writes progress and
 * failures to standard error, the closing text of a finished transfer to standard output.
 */
#include "cli_sampler.h"

#include "cli_basics.h"
#include "cli_ports.h"
#include "cli_signals.h"
#include "sample_transfer.h"

#include <iostream>
#include <memory>

#include <unistd.h>

namespace cli {
namespace {

using namespace std::chrono_literals;

// How often the transfer's machine hands back: the progress line and a stop
// signal are looked at that often.
constexpr auto STEP = 50ms;

struct StereoWord {
  const char* Word;
  StereoChoice Choice;
};
constexpr StereoWord STEREO_WORDS[] = {
    {"left", STEREO_LEFT}, {"right", STEREO_RIGHT}, {"mix", STEREO_MIX}};

StereoChoice ParseStereo(const std::string& word) {
  for (const StereoWord& stereo : STEREO_WORDS) {
    if (letter_case::Lower(word) == stereo.Word) {
      return stereo.Choice;
    }
  }
  UsageError("--stereo must be left, right or mix: '" + word + "'");
}

int ParseSampleNumber(const std::string& word) {
  return static_cast<int>(ParseIntIn(word, 0, SDS_SAMPLE_NUMBERS - 1, "the sample number"));
}

// The port from the sampler, as --from or the settings file name it.
void ChooseFromPort(Session& session) {
  ChoosePort(session.Engine(), session.Settings.From, FROM_SAMPLER_SIDE);
}

// A stop signal cancels the dump (CANCEL goes to the sampler) instead of
// interrupting the engine, which would refuse to send that last message.
class SignalsCancel {
public:
  // While the pointer is null the handler only records StopSignal, which Run checks after each
  // Step; the destructor puts the engine back.
  SignalsCancel() : Engine(Interruptible.exchange(nullptr)) {}
  ~SignalsCancel() { Interruptible = Engine; }
  SignalsCancel(const SignalsCancel&) = delete;
  SignalsCancel& operator=(const SignalsCancel&) = delete;

private:
  Palomet* Engine;
};

// Steps the transfer until it ends; returns 0 when it is DONE, else the stop signal's status if
// one arrived, else 1.
int Run(SampleTransfer& transfer, const std::string& doing) {
  const bool terminal = ::isatty(STDERR_FILENO) == 1;
  SignalsCancel cancel;
  bool noticed = false;
  std::size_t shownWidth = 0;
  while (transfer.Step(STEP)) {
    if (StopSignal != 0) {
      // The loop goes on after this until Step returns false; StopSignal stays set, so each
      // further round calls Cancel again.
      transfer.Cancel();
    }
    // Only the first text seen while the transfer runs is printed here; the closing text follows
    // after the loop.
    if (!noticed && !transfer.Text().empty()) {
      noticed = true;
      std::cerr << (shownWidth > 0 ? "\n" : "") << PROGRAM << ": " << transfer.Text() << "\n";
      shownWidth = 0;
    }
    if (terminal) {
      std::string line = doing + ": " + transfer.Text_Progress();
      const std::size_t width = line.size();
      // Blanks cover the tail of a longer line drawn before: after 30 characters, a line of 27
      // gets 3 blanks.
      line.append(shownWidth > width ? shownWidth - width : 0, ' ');
      std::cerr << "\r" << line << std::flush;
      shownWidth = width;
    }
  }
  if (shownWidth > 0) {
    std::cerr << "\n";
  }
  if (transfer.Now() == SampleTransfer::DONE) {
    std::cout << transfer.Text() << "\n";
    return 0;
  }
  std::cerr << PROGRAM << ": " << transfer.Text() << "\n";
  return StopSignal != 0 ? StoppedStatus() : 1;
}

int Send(Session& session, const std::vector<std::string>& args) {
  std::string path;
  // -1 stands for a missing --number, since sample numbers start at 0.
  int number = -1;
  StereoChoice stereo = STEREO_MIX;
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (args[i] == "--number" || args[i] == "--stereo") {
      if (i + 1 >= args.size()) {
        UsageError("option " + args[i] + " needs a value");
      }
      if (args[i] == "--number") {
        number = ParseSampleNumber(args[++i]);
      } else {
        stereo = ParseStereo(args[++i]);
      }
    } else if (path.empty() && !(args[i].size() > 1 && args[i][0] == '-')) {
      // A lone "-" counts as a path; a second path, or a longer word with a leading dash that is
      // no option here, is a usage error.
      path = args[i];
    } else {
      UsageError("sds send takes FILE, --number N and --stereo: '" + args[i] + "'");
    }
  }
  if (path.empty() || number < 0) {
    UsageError("sds send needs FILE and --number N");
  }
  // The file first: one that cannot be read sends nothing.
  SampleData sample;
  try {
    sample = Read_SampleFile(path, stereo);
  } catch (const SampleFileError& error) {
    std::cerr << PROGRAM << ": " << error.what() << "\n";
    return 1;
  }
  if (!sample.Note.empty()) {
    std::cerr << PROGRAM << ": " << sample.Note << "\n";
  }
  ChoosePort(session.Engine(), session.Settings.Port, OUTPUT_SIDE);
  ChooseFromPort(session);
  SampleSend transfer(session.Engine(), std::move(sample), number);
  return Run(transfer, "Sending sample " + std::to_string(number));
}

int Receive(Session& session, const std::vector<std::string>& args) {
  // The word receive is still args[0], so N is args[1] and FILE args[2].
  if (args.size() != 3) {
    UsageError("sds receive needs N and FILE");
  }
  const int number = ParseSampleNumber(args[1]);
  ChoosePort(session.Engine(), session.Settings.Port, OUTPUT_SIDE);
  ChooseFromPort(session);
  SampleReceive transfer(session.Engine(), number, args[2]);
  return Run(transfer, "Receiving sample " + std::to_string(number));
}

} // namespace

int Identify(Session& session, const std::vector<std::string>& args) {
  if (!args.empty()) {
    UsageError("identify takes no arguments");
  }
  ConsoleEngine& engine = session.Engine();
  ChoosePort(engine, session.Settings.Port, OUTPUT_SIDE);
  ChooseFromPort(session);
  const std::vector<IdentityReply> replies = engine.Identify_Sampler();
  if (replies.empty()) {
    std::cerr << PROGRAM << ": " << engine.Text_NoIdentityReply() << "\n";
    return 1;
  }
  for (const IdentityReply& reply : replies) {
    std::cout << Describe_IdentityReply(reply) << "\n";
    // Device counts from 0 and --device from 1, so a reply with 0 prints --device 1. A device
    // number beyond the option's range gets no hint.
    if (reply.Model && reply.Device < DEVICE_ID_COUNT) {
      std::cout << "  to match it: --model " << SamplerModelName(*reply.Model) << " --device "
                << reply.Device + 1 << "\n";
    }
  }
  return 0;
}

int SampleDump(Session& session, const std::vector<std::string>& args) {
  if (!args.empty() && args[0] == "send") {
    return Send(session, args);
  }
  if (!args.empty() && args[0] == "receive") {
    return Receive(session, args);
  }
  UsageError("sds needs send or receive");
}

} // namespace cli
