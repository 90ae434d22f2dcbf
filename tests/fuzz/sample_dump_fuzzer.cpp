// Any bytes as a message from the sampler for the identity and sample-dump
// readers, and for the monitor's words of them: each answers the message's
// kind, an error in words or what it says, and what it says builds the
// same bytes again.
#include "heard_messages.h"
#include "sample_dump.h"

#include <chrono>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

template <class T> void CheckShape(const Parsed<T>& parsed, const char* what) {
  if (parsed.Value && !parsed.Error.empty()) {
    std::fprintf(stderr, "%s read with an error: %s\n", what, parsed.Error.c_str());
    std::abort();
  }
}

void Same(const MidiMessage& built, const MidiMessage& read, const char* what) {
  if (built != read) {
    std::fprintf(stderr, "%s does not build the bytes it was read from\n", what);
    std::abort();
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const MidiMessage message(data, data + size);

  const Parsed<IdentityReply> reply = Read_IdentityReply(message);
  CheckShape(reply, "an identity reply");
  if (reply.Value) {
    Describe_IdentityReply(*reply.Value);
  }
  const Parsed<SdsHeader> header = Read_SdsHeader(message);
  CheckShape(header, "a dump header");
  if (header.Value) {
    Same(Bytes_SdsHeader(*header.Value), message, "a dump header");
    // The words of as many bytes as came, however few that is.
    Decode_SdsWords(message, header.Value->Bits, header.Value->Words);
  }
  const Parsed<SdsPacket> packet = Read_SdsPacket(message);
  CheckShape(packet, "a data packet");
  if (packet.Value) {
    Same(Bytes_SdsPacket(packet.Value->Channel, packet.Value->Number, packet.Value->Data.data()),
         message, "a data packet");
  }
  const Parsed<SdsHandshake> handshake = Read_SdsHandshake(message);
  CheckShape(handshake, "a handshake");
  if (handshake.Value) {
    Same(Bytes_SdsHandshake(handshake.Value->Channel, handshake.Value->Kind,
                            handshake.Value->Packet),
         message, "a handshake");
  }
  CheckShape(Read_SdsRequest(message), "a dump request");
  for (std::size_t kept = 0; kept <= size && kept <= 64; kept += 16) {
    Describe_SampleDumpMessage(MidiMessage(data, data + kept), size);
  }

  // The same bytes as events of a port from the sampler, cut where a byte
  // says so: every message taken out is one the joiner could have made.
  HeardMessages heard;
  std::size_t start = 0;
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0xF7 || i + 1 == size || (data[i] & 0x80) != 0) {
      heard.Event(data + start, i + 1 - start);
      start = i + 1;
    }
  }
  MidiMessage taken;
  while (heard.Take(taken, std::chrono::steady_clock::now())) {
    if (taken.empty()) {
      std::fprintf(stderr, "an empty message was joined\n");
      std::abort();
    }
  }
  return 0;
}
