/*
 * Plays the far end of a MIDI cable for a test. What comes in on the capture port goes through
 * Arrived, which answers identity requests at once, starts a thread running SendDump for a dump
 * request, queues handshakes in Answers and passes the rest to Receive. Lock guards the samples,
 * the counters and the progress of both directions, and Changed wakes the sending thread in
 * AwaitAnswer as well as tests blocked in the WaitFor calls. Faults from Behaviour are matched
 * against a packet's position in the whole dump, which unlike the number on the wire does not
 * wrap.
 */
#include "simulated_sampler.h"

namespace palomet_test {

namespace {

using namespace std::chrono_literals;

// How long the sampler holds a packet it said WAIT to, and how long it
// waits for the answer to what it sent, as the standard's sender does.
constexpr auto WAIT_HOLD = 300ms;
constexpr auto ANSWER_WAIT = 2s;
// Its pace without the handshake: a packet of 127 bytes as fast as a MIDI
// cable carries it (3125 bytes a second), as a sampler sends it.
constexpr auto OPEN_LOOP_PAUSE = 41ms;

} // namespace

SimulatedSampler::SimulatedSampler(Behaviour behaviour, const std::string& tag)
    : Does(std::move(behaviour)), Out(tag + "-out"),
      In(tag + "-in", [this](const Bytes& message) { Arrived(message); }) {}

// The input closes first because Arrived may assign Sender, which must not happen while it is
// joined here. Quit is set under Lock so that AwaitAnswer cannot miss it between its test and its
// wait.
SimulatedSampler::~SimulatedSampler() {
  In.CloseAndTake();
  {
    std::lock_guard<std::mutex> lock(Lock);
    Quit = true;
  }
  Changed.notify_all();
  if (Sender.joinable()) {
    Sender.join();
  }
}

Bytes SimulatedSampler::IdentityReplyBytes() const {
  if (!Does.Reply.empty()) {
    return Does.Reply;
  }
  // Model has a value here: Arrived asks for a reply only when Model or Reply is set, and a set
  // Reply has returned above.
  const uint16_t member = IdentityMember(*Does.Model);
  // MIDI data bytes carry seven bits, so a code is split at bit 7: 0x0123 becomes low 0x23 and
  // high 0x02.
  const auto code = [&](uint16_t value) {
    const auto low = static_cast<unsigned char>(value & 0x7F);
    const auto high = static_cast<unsigned char>(value >> 7);
    return Does.MostSignificantFirst ? Bytes{high, low} : Bytes{low, high};
  };
  Bytes reply{0xF0, 0x7E, static_cast<unsigned char>(Does.Device), 0x06, 0x02, SAMPLER_MAKER_ID};
  for (uint16_t value : {SAMPLER_FAMILY, member}) {
    const Bytes bytes = code(value);
    reply.insert(reply.end(), bytes.begin(), bytes.end());
  }
  reply.insert(reply.end(), {0x01, 0x00, 0x00, 0x00, 0xF7});
  return reply;
}

void SimulatedSampler::Arrived(const Bytes& message) {
  if (message == Bytes_IdentityRequest()) {
    if (Does.Model || !Does.Reply.empty()) {
      Out.Send(IdentityReplyBytes());
    }
    return;
  }
  if (const Parsed<int> request = Read_SdsRequest(message); request.Value) {
    std::unique_lock<std::mutex> lock(Lock);
    const auto held = Samples.find(*request.Value);
    if (held == Samples.end() || Sending) {
      return; // nothing to send, or a dump is going out already
    }
    Stored stored = held->second;
    Sending = true;
    Reached = -1;
    lock.unlock();
    // Sending was false, so the old thread has finished its dump and the join is short. It cannot
    // be left out: assigning to a std::thread that is still joinable terminates the program.
    if (Sender.joinable()) {
      Sender.join(); // the last dump's thread, ended or ending
    }
    // The sample is captured by copy, so a Hold or a new dump under the same number does not
    // change what is being sent. Sending is cleared here, after SendDump, to cover its early
    // returns too.
    Sender = std::thread([this, stored] {
      SendDump(stored);
      std::lock_guard<std::mutex> done(Lock);
      Sending = false;
    });
    return;
  }
  if (const Parsed<SdsHandshake> answer = Read_SdsHandshake(message); answer.Value) {
    std::lock_guard<std::mutex> lock(Lock);
    if (answer.Value->Kind == SDS_CANCEL) {
      ++Cancels;
      Incoming.reset();
    }
    if (answer.Value->Kind == SDS_NAK) {
      ++Naks;
    }
    // Queued even when no dump is going out; SendDump empties the queue before its header, so old
    // answers are not taken for new ones.
    Answers.push_back(*answer.Value);
    Changed.notify_all();
    return;
  }
  Receive(message);
}

void SimulatedSampler::Receive(const Bytes& message) {
  std::unique_lock<std::mutex> lock(Lock);
  // Nothing sets Silent back, so after StopAtPacket later dumps are ignored too, while identity
  // requests are still answered.
  if (Silent) {
    return;
  }
  const auto answer = [&](SdsHandshakeKind kind, int packet) {
    if (Does.Handshake) {
      Out.Send(Bytes_SdsHandshake(Does.Device, kind, packet));
    }
  };
  if (const Parsed<SdsHeader> header = Read_SdsHeader(message); header.Value) {
    ++Headers;
    Incoming = Stored{*header.Value, {}};
    Expected = 0;
    Reached = -1;
    answer(SDS_ACK, 0);
    Changed.notify_all();
    // A dump of no packets would never reach the completion test at the end, so it is stored as
    // soon as its header is in.
    if (SdsPacketCount(header.Value->Words, header.Value->Bits) == 0) {
      Samples[header.Value->Sample] = *Incoming;
      Incoming.reset();
    }
    return;
  }
  const Parsed<SdsPacket> packet = Read_SdsPacket(message);
  if (packet.Other() || !Incoming) {
    return;
  }
  ++Packets;
  const int at = static_cast<int>(Expected);
  // Expected counts on through the dump while the wire number wraps: with the standard's 128
  // numbers, packet 130 must arrive as 2.
  const int number = at % SDS_PACKET_NUMBERS;
  // Recorded before the packet is judged, so WaitForPacket returns on its arrival even if it is
  // then refused.
  Reached = std::max(Reached, at);
  Changed.notify_all();
  if (at == Does.StopAtPacket) {
    Silent = true;
    return;
  }
  if (!packet.Value || packet.Value->Number != number) {
    answer(SDS_NAK, number);
    return;
  }
  if (at == Does.CancelAtPacket) {
    // Sent directly rather than through answer, so that CANCEL goes out even with Handshake off.
    Out.Send(Bytes_SdsHandshake(Does.Device, SDS_CANCEL, number));
    Incoming.reset();
    return;
  }
  // Expected stays as it is, so the resent packet has the number looked for, and Naked lets it
  // through.
  if (at == Does.NakPacket && !Naked) {
    Naked = true;
    answer(SDS_NAK, number);
    return;
  }
  if (at == Does.WaitAtPacket && !Waited) {
    Waited = true;
    answer(SDS_WAIT, number);
    // Lock is released for the sleep so that tests can go on reading the state; Incoming may have
    // changed meanwhile and is tested again.
    lock.unlock();
    std::this_thread::sleep_for(WAIT_HOLD);
    lock.lock();
    if (!Incoming) {
      return;
    }
  }
  Incoming->Data.insert(Incoming->Data.end(), packet.Value->Data.begin(), packet.Value->Data.end());
  ++Expected;
  answer(SDS_ACK, number);
  // Samples receives only whole dumps: of three packets, the last takes Expected from 2 to 3 and
  // stores the sample.
  if (Expected == SdsPacketCount(Incoming->Header.Words, Incoming->Header.Bits)) {
    Samples[Incoming->Header.Sample] = *Incoming;
    Incoming.reset();
  }
  Changed.notify_all();
}

bool SimulatedSampler::AwaitAnswer(SdsHandshake& answer, std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(Lock);
  if (!Changed.wait_for(lock, timeout, [&] { return Quit || !Answers.empty(); }) || Quit) {
    return false;
  }
  answer = Answers.front();
  Answers.pop_front();
  return true;
}

void SimulatedSampler::SendDump(Stored stored) {
  {
    std::lock_guard<std::mutex> lock(Lock);
    Answers.clear();
  }
  const int channel = Does.Device;
  Out.Send(Bytes_SdsHeader(stored.Header));
  SdsHandshake answer;
  bool handshake = Does.Handshake;
  if (handshake && (!AwaitAnswer(answer, ANSWER_WAIT) || answer.Kind == SDS_CANCEL)) {
    return;
  }
  bool damaged = false;
  // Rounds down to whole blocks, so the pointer given to Bytes_SdsPacket has a full block behind
  // it; with the standard's 120 bytes, 360 make 3 packets.
  const std::size_t packets = stored.Data.size() / SDS_PACKET_DATA;
  for (std::size_t at = 0; at < packets;) {
    {
      std::lock_guard<std::mutex> lock(Lock);
      Reached = static_cast<int>(at);
      Changed.notify_all();
      // Without the handshake nothing waits in AwaitAnswer, so this test is what lets the
      // destructor end the dump early.
      if (Quit) {
        return;
      }
    }
    const int index = static_cast<int>(at);
    if (index == Does.StopAtPacket) {
      return;
    }
    if (index == Does.CancelAtPacket) {
      Out.Send(Bytes_SdsHandshake(channel, SDS_CANCEL, index));
      return;
    }
    Bytes packet = Bytes_SdsPacket(channel, index, &stored.Data[at * SDS_PACKET_DATA]);
    // After a NAK `at` has not moved, so the same packet is built afresh from the stored data and
    // goes out intact.
    if (index == Does.DamagePacket && !damaged) {
      damaged = true;
      packet[125] ^= 0x01; // the checksum
    }
    Out.Send(packet);
    if (!handshake) {
      std::this_thread::sleep_for(OPEN_LOOP_PAUSE);
      ++at;
      continue;
    }
    if (!AwaitAnswer(answer, ANSWER_WAIT) || answer.Kind == SDS_CANCEL) {
      return;
    }
    if (answer.Kind == SDS_ACK) {
      ++at;
    }
  }
}

void SimulatedSampler::Hold(int number, Stored stored) {
  std::lock_guard<std::mutex> lock(Lock);
  Samples[number] = std::move(stored);
}

std::optional<SimulatedSampler::Stored>
SimulatedSampler::WaitForSample(int number, std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(Lock);
  if (!Changed.wait_for(lock, timeout, [&] { return Samples.count(number) > 0; })) {
    return std::nullopt;
  }
  return Samples[number];
}

bool SimulatedSampler::WaitForPacket(int packet, std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(Lock);
  // Reached keeps its value after a dump ends, so a late call still succeeds; the next header or
  // dump request resets it to -1.
  return Changed.wait_for(lock, timeout, [&] { return Reached >= packet; });
}

bool SimulatedSampler::WaitForCancel(std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(Lock);
  return Changed.wait_for(lock, timeout, [&] { return Cancels > 0; });
}

int SimulatedSampler::PacketsHeard() {
  std::lock_guard<std::mutex> lock(Lock);
  return Packets;
}

int SimulatedSampler::NaksHeard() {
  std::lock_guard<std::mutex> lock(Lock);
  return Naks;
}

int SimulatedSampler::HeadersHeard() {
  std::lock_guard<std::mutex> lock(Lock);
  return Headers;
}

} // namespace palomet_test
