// What the engine hears from the sampler: the port its MIDI OUT reaches, and
// the identity exchange.
#include "palomet.h"

#include <algorithm>

namespace {

// Once one device has answered, others on the same cable answer within
// this long, or not at all.
constexpr auto LATER_REPLIES = std::chrono::milliseconds(200);

} // namespace

void Palomet::SetPortName_FromSampler(const std::string& name) {
  // Kept before the link is tried, so that the name stays chosen, and appears in the no-answer
  // text, even when the link fails on it.
  FromSamplerPortName = name;
  try {
    Link->SetPortName_FromSampler(name);
  } catch (const LinkFailure& failure) {
    Fail(failure);
  }
}

bool Palomet::Connected_FromSampler() {
  return Link->Connected_FromSampler();
}

bool Palomet::Receive_FromSampler(std::vector<unsigned char>& message,
                                  std::chrono::milliseconds wait) {
  try {
    return Link->Receive_FromSampler(message, std::chrono::steady_clock::now() + wait);
  } catch (const LinkFailure& failure) {
    Fail(failure);
  }
}

void Palomet::Forget_FromSampler() {
  Link->Forget_FromSampler();
}

std::string Palomet::Text_NoIdentityReply() {
  if (FromSamplerPortName.empty()) {
    return "No port from the sampler is chosen: choose the port its MIDI OUT reaches (\"From "
           "sampler\") and try again.";
  }
  std::string text = "No answer from the sampler within a second. Check the cable from the "
                     "sampler's MIDI OUT to the computer, and that \"From sampler\" is the port "
                     "it reaches (now \"" +
                     FromSamplerPortName + "\"";
  // Closes the parenthesis opened above: (now "X"). when connected, (now "X", which is not there).
  // when not.
  text += Connected_FromSampler() ? ")." : ", which is not there).";
  return text;
}

std::vector<IdentityReply> Palomet::Identify_Sampler() {
  if (FromSamplerPortName.empty()) {
    Fail(Text_NoIdentityReply());
  }
  // Done before the request goes out, so that a reply still waiting from earlier is not counted as
  // an answer to this one.
  Forget_FromSampler();
  SendMessage_Unpaused(Bytes_IdentityRequest());
  std::vector<IdentityReply> replies;
  const auto start = std::chrono::steady_clock::now();
  auto deadline = start + std::chrono::milliseconds(IDENTIFY_WAIT_MS);
  std::vector<unsigned char> message;
  for (;;) {
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) {
      break;
    }
    // The cast rounds down: with 0.4 ms left it gives 0, and the loop would spin without waiting.
    // The added millisecond prevents that, so a wait may end slightly past the deadline.
    if (!Receive_FromSampler(message,
                             std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now) +
                                 std::chrono::milliseconds(1))) {
      continue;
    }
    const Parsed<IdentityReply> reply = Read_IdentityReply(message);
    if (reply.Value) {
      replies.push_back(*reply.Value);
      // The deadline only moves earlier. With a second to wait, a first reply at 300 ms sets it to
      // 500 ms; a second at 400 ms would allow 600, and min keeps 500.
      deadline = std::min(deadline, std::chrono::steady_clock::now() + LATER_REPLIES);
    } else if (!reply.Error.empty()) {
      Warn(reply.Error + " came from the sampler's port and was left out.");
    }
  }
  return replies;
}
