/*
 * Builds, checks and describes the MIDI messages that ask a device who it is and carry samples by
 * the Sample Dump Standard. Everything here is a plain function over byte vectors: nothing is sent
 * and no state is kept between calls, so counting packets and answering handshakes is up to the
 * caller. On the way out, samples pass through Encode_SdsWords, whose result is cut into the data
 * of Bytes_SdsPacket after a header from Bytes_SdsHeader; on the way in, the packets' data is
 * joined again for Decode_SdsWords. A reader answers in three ways: neither value nor error for a
 * message of another kind, an error for a damaged one, otherwise the value.
 */
#include "sample_dump.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

constexpr unsigned char SYSEX = 0xF0;
constexpr unsigned char SYSEX_END = 0xF7;
constexpr unsigned char NON_REALTIME = 0x7E;
// The universal sub-IDs.
constexpr unsigned char DUMP_HEADER = 0x01;
constexpr unsigned char DATA_PACKET = 0x02;
constexpr unsigned char DUMP_REQUEST = 0x03;
constexpr unsigned char GENERAL_INFORMATION = 0x06;
// These two stand at byte 4, behind GENERAL_INFORMATION at byte 3, so their values do not clash
// with the equal ones of DUMP_HEADER and DATA_PACKET.
constexpr unsigned char IDENTITY_REQUEST = 0x01;
constexpr unsigned char IDENTITY_REPLY = 0x02;

// Four bytes up to the sub-ID, 2 for the sample number, 1 for the bits, 4 times 3 for period,
// words and loop points, 1 for the loop type and the closing F7: 21.
constexpr std::size_t HEADER_SIZE = 21;
// Five bytes come before the data (the fifth is the packet number), the checksum and F7 after it.
constexpr std::size_t PACKET_SIZE = 5 + SDS_PACKET_DATA + 2;
constexpr std::size_t HANDSHAKE_SIZE = 6;

// Whether `message` is a universal non-realtime message of sub-ID `id`
// (any channel).
bool IsUniversal(const MidiMessage& message, unsigned char id) {
  // The size is tested first, so that a shorter message is never indexed. Nothing past byte 3 is
  // looked at; the readers leave that to FrameError.
  return message.size() >= 4 && message[0] == SYSEX && message[1] == NON_REALTIME &&
         message[3] == id;
}

// The fault shared by every reader: the frame is not a whole message of
// 7-bit data bytes.
std::string FrameError(const MidiMessage& message, std::size_t size, const char* what) {
  // This has to come first: with the size right, back() has a byte to read, and the callers may
  // use their fixed offsets once the answer is empty.
  if (message.size() != size) {
    return std::string(what) + " of " + std::to_string(message.size()) + " bytes (expected " +
           std::to_string(size) + ")";
  }
  if (message.back() != SYSEX_END) {
    return std::string(what) + " that does not end with F7";
  }
  // The first byte is left to the caller's own test and the last was compared above; what lies
  // between must stay below 80.
  for (std::size_t i = 1; i + 1 < message.size(); ++i) {
    if (message[i] > 0x7F) {
      return std::string(what) + " with a status byte inside it";
    }
  }
  return {};
}

// Little-endian groups of 7 bits.
void Put7(MidiMessage& message, uint32_t value, int bytes) {
  // For example 300 in two bytes is 2 * 128 + 44 and goes out as 2C 02. Bits beyond 7 * bytes are
  // dropped without notice, so two bytes hold up to 16383 and three up to 2097151.
  for (int i = 0; i < bytes; ++i) {
    message.push_back(static_cast<unsigned char>((value >> (7 * i)) & 0x7F));
  }
}

// The inverse of Put7: 2C 02 gives 44 + 2 * 128 = 300. The caller has checked that the message
// reaches to at + bytes.
uint32_t Get7(const MidiMessage& message, std::size_t at, int bytes) {
  uint32_t value = 0;
  for (int i = 0; i < bytes; ++i) {
    value |= static_cast<uint32_t>(message[at + i] & 0x7F) << (7 * i);
  }
  return value;
}

unsigned char Checksum(const MidiMessage& packet) {
  unsigned char sum = 0;
  // The XOR runs from the byte after F0 to the last data byte. It stops there by count, not at the
  // end of the message, so it gives the same result for a packet still being built and for a
  // complete one.
  for (std::size_t i = 1; i < 5 + SDS_PACKET_DATA; ++i) {
    sum ^= packet[i];
  }
  return sum & 0x7F;
}

} // namespace

// --- identity

MidiMessage Bytes_IdentityRequest() {
  return {SYSEX, NON_REALTIME, ALL_DEVICES, GENERAL_INFORMATION, IDENTITY_REQUEST, SYSEX_END};
}

uint16_t IdentityMember(AxkSamplerType model) {
  // The enum's value is the index, so the table must stay in the order of the enum.
  return SAMPLER_MODELS[model].IdentityMember;
}

Parsed<IdentityReply> Read_IdentityReply(const MidiMessage& message) {
  Parsed<IdentityReply> parsed;
  if (!IsUniversal(message, GENERAL_INFORMATION) || message.size() < 5 ||
      message[4] != IDENTITY_REPLY) {
    return parsed;
  }
  // A maker's code is one byte, or 00 and two more.
  const std::size_t makerSize = message.size() > 5 && message[5] == 0x00 ? 3 : 1;
  // Maker, two bytes each for family and member, four for the version, then F7: 15 bytes with a
  // one-byte maker, 17 with a three-byte one.
  const std::size_t size = 5 + makerSize + 4 + 4 + 1;
  parsed.Error = FrameError(message, size, "An identity reply");
  if (!parsed.Error.empty()) {
    return parsed;
  }
  IdentityReply reply;
  reply.Device = message[2];
  reply.Maker.assign(message.begin() + 5, message.begin() + 5 + makerSize);
  const std::size_t at = 5 + makerSize;
  reply.Family = static_cast<uint16_t>(Get7(message, at, 2));
  reply.Member = static_cast<uint16_t>(Get7(message, at + 2, 2));
  std::copy_n(message.begin() + at + 4, 4, reply.Version.begin());
  // Codes are compared with the table only for this maker, since another maker may use the same
  // numbers. For the rest Model stays unset.
  if (makerSize == 1 && reply.Maker[0] == SAMPLER_MAKER_ID) {
    // The standard lays the codes out least significant byte first; a
    // firmware that sends them the other way round is understood too.
    const auto swapped = [&](std::size_t from) {
      // The first byte counts as the high one here: 01 02 gives 130, where Get7 gives 257.
      return static_cast<uint16_t>((message[from] & 0x7F) << 7 | (message[from + 1] & 0x7F));
    };
    for (const SamplerModel& model : SAMPLER_MODELS) {
      if ((reply.Family == SAMPLER_FAMILY && reply.Member == model.IdentityMember) ||
          (swapped(at) == SAMPLER_FAMILY && swapped(at + 2) == model.IdentityMember)) {
        // The codes are overwritten with the table's, so that callers see one byte order whichever
        // way the device sent them.
        reply.Family = SAMPLER_FAMILY;
        reply.Member = model.IdentityMember;
        reply.Model = model.Type;
      }
    }
  }
  parsed.Value = reply;
  return parsed;
}

std::string Text_IdentityVersion(const IdentityReply& reply) {
  std::string text;
  for (unsigned char part : reply.Version) {
    text += (text.empty() ? "" : ".") + std::to_string(part);
  }
  return text;
}

std::string Describe_IdentityReply(const IdentityReply& reply) {
  char codes[64];
  std::string maker;
  for (unsigned char byte : reply.Maker) {
    std::snprintf(codes, sizeof codes, maker.empty() ? "%02X" : " %02X", byte);
    maker += codes;
  }
  // Devices are numbered from 0 in the message and from 1 in the text.
  const std::string device = ", device " + std::to_string(reply.Device + 1);
  const std::string version = ", version " + Text_IdentityVersion(reply);
  if (reply.Model) {
    return std::string("Yamaha ") + SamplerModelName(*reply.Model) + device + version;
  }
  std::snprintf(codes, sizeof codes, "family %04X, member %04X", reply.Family, reply.Member);
  const std::string whose = reply.Maker.size() == 1 && reply.Maker[0] == SAMPLER_MAKER_ID
                                ? "A Yamaha device that is no A3000, A4000 or A5000"
                                : "A device of maker " + maker;
  return whose + " (" + codes + ")" + device + version;
}

// --- the Sample Dump Standard

int SdsBytesPerWord(int bits) {
  // Rounds up to whole 7-bit bytes: 8 to 14 bits take 2, 16 bits take (16 + 6) / 7 = 3, 28 bits
  // take 4. Sizes outside the limits are clamped, as in Encode_SdsWords and Decode_SdsWords, so
  // the three agree.
  return (std::clamp(bits, SDS_BITS_MIN, SDS_BITS_MAX) + 6) / 7;
}

std::size_t SdsPacketCount(uint32_t words, int bits) {
  // Widened before multiplying, so that a large word count does not wrap in 32 bits where size_t
  // is wider. A last packet that is only partly filled counts as a whole one, and 0 words need
  // none.
  const std::size_t bytes = static_cast<std::size_t>(words) * SdsBytesPerWord(bits);
  return (bytes + SDS_PACKET_DATA - 1) / SDS_PACKET_DATA;
}

MidiMessage Bytes_SdsHeader(const SdsHeader& header) {
  MidiMessage message{SYSEX, NON_REALTIME, static_cast<unsigned char>(header.Channel & 0x7F),
                      DUMP_HEADER};
  // The order and widths of these fields are those Read_SdsHeader takes apart by fixed offsets;
  // change both together. Values are not checked here, and each of the three-byte fields keeps
  // only its low 21 bits.
  Put7(message, static_cast<uint32_t>(header.Sample), 2);
  message.push_back(static_cast<unsigned char>(header.Bits & 0x7F));
  Put7(message, header.PeriodNs, 3);
  Put7(message, header.Words, 3);
  Put7(message, header.LoopStart, 3);
  Put7(message, header.LoopEnd, 3);
  message.push_back(header.Loop);
  message.push_back(SYSEX_END);
  return message;
}

MidiMessage Bytes_SdsPacket(int channel, int number, const unsigned char* data) {
  // The caller may pass a running count; only its remainder goes out. `data` must hold
  // SDS_PACKET_DATA bytes, so a short last packet has to be padded first, as Encode_SdsWords does.
  MidiMessage message{SYSEX, NON_REALTIME, static_cast<unsigned char>(channel & 0x7F), DATA_PACKET,
                      static_cast<unsigned char>(number % SDS_PACKET_NUMBERS)};
  for (std::size_t i = 0; i < SDS_PACKET_DATA; ++i) {
    message.push_back(data[i] & 0x7F);
  }
  // Taken while the message ends with the data, before F7 is added.
  message.push_back(Checksum(message));
  message.push_back(SYSEX_END);
  return message;
}

MidiMessage Bytes_SdsHandshake(int channel, SdsHandshakeKind kind, int packet) {
  return {SYSEX,
          NON_REALTIME,
          static_cast<unsigned char>(channel & 0x7F),
          kind,
          static_cast<unsigned char>(packet % SDS_PACKET_NUMBERS),
          SYSEX_END};
}

MidiMessage Bytes_SdsRequest(int channel, int sample) {
  MidiMessage message{SYSEX, NON_REALTIME, static_cast<unsigned char>(channel & 0x7F),
                      DUMP_REQUEST};
  Put7(message, static_cast<uint32_t>(sample), 2);
  message.push_back(SYSEX_END);
  return message;
}

Parsed<SdsHeader> Read_SdsHeader(const MidiMessage& message) {
  Parsed<SdsHeader> parsed;
  if (!IsUniversal(message, DUMP_HEADER)) {
    return parsed;
  }
  parsed.Error = FrameError(message, HEADER_SIZE, "A dump header");
  if (!parsed.Error.empty()) {
    return parsed;
  }
  SdsHeader header;
  header.Channel = message[2];
  header.Sample = static_cast<int>(Get7(message, 4, 2));
  header.Bits = message[6];
  header.PeriodNs = Get7(message, 7, 3);
  header.Words = Get7(message, 10, 3);
  header.LoopStart = Get7(message, 13, 3);
  header.LoopEnd = Get7(message, 16, 3);
  const unsigned char loop = message[19];
  // The fields are in range for 7-bit bytes but may still make no sense together. Value is set
  // only when each of these tests has passed.
  if (header.Bits < SDS_BITS_MIN || header.Bits > SDS_BITS_MAX) {
    parsed.Error = "A dump header of " + std::to_string(header.Bits) +
                   "-bit words (the standard allows 8 to 28)";
  } else if (header.PeriodNs == 0) {
    parsed.Error = "A dump header with a sample period of 0";
  } else if (loop != SDS_LOOP_FORWARD && loop != SDS_LOOP_ALTERNATING && loop != SDS_LOOP_OFF) {
    parsed.Error = "A dump header with an unknown loop type " + std::to_string(loop);
  } else if (loop != SDS_LOOP_OFF &&
             (header.LoopStart > header.LoopEnd || header.LoopEnd >= header.Words)) {
    // The loop's end is its last word, not the one after it: with 1000 words an end of 999 is
    // accepted and 1000 is not. With the loop off, the points are not tested.
    parsed.Error = "A dump header whose loop (" + std::to_string(header.LoopStart) + " to " +
                   std::to_string(header.LoopEnd) + ") lies outside its " +
                   std::to_string(header.Words) + " words";
  } else {
    header.Loop = static_cast<SdsLoopType>(loop);
    parsed.Value = header;
  }
  return parsed;
}

Parsed<SdsPacket> Read_SdsPacket(const MidiMessage& message) {
  Parsed<SdsPacket> parsed;
  if (!IsUniversal(message, DATA_PACKET)) {
    return parsed;
  }
  parsed.Error = FrameError(message, PACKET_SIZE, "A data packet");
  if (!parsed.Error.empty()) {
    return parsed;
  }
  // The frame was checked before, so the checksum's place, just before F7, is sure to exist.
  if (Checksum(message) != message[PACKET_SIZE - 2]) {
    parsed.Error = "A data packet whose checksum does not match";
    return parsed;
  }
  SdsPacket packet;
  packet.Channel = message[2];
  // This is the number as sent, which starts again from 0 after SDS_PACKET_NUMBERS packets; the
  // caller has to match it with its own count.
  packet.Number = message[4];
  std::copy_n(message.begin() + 5, SDS_PACKET_DATA, packet.Data.begin());
  parsed.Value = packet;
  return parsed;
}

Parsed<SdsHandshake> Read_SdsHandshake(const MidiMessage& message) {
  Parsed<SdsHandshake> parsed;
  // The kind sits where other messages have their sub-ID, so a range is tested instead of calling
  // IsUniversal. The cast below relies on the five kinds being consecutive from SDS_EOF to
  // SDS_ACK.
  if (message.size() < 4 || message[0] != SYSEX || message[1] != NON_REALTIME ||
      message[3] < SDS_EOF || message[3] > SDS_ACK) {
    return parsed;
  }
  parsed.Error = FrameError(message, HANDSHAKE_SIZE, "A handshake message");
  if (parsed.Error.empty()) {
    parsed.Value = SdsHandshake{message[2], static_cast<SdsHandshakeKind>(message[3]), message[4]};
  }
  return parsed;
}

Parsed<int> Read_SdsRequest(const MidiMessage& message) {
  Parsed<int> parsed;
  if (!IsUniversal(message, DUMP_REQUEST)) {
    return parsed;
  }
  // Four bytes up to the sub-ID, two for the sample number and F7.
  parsed.Error = FrameError(message, 7, "A dump request");
  if (parsed.Error.empty()) {
    parsed.Value = static_cast<int>(Get7(message, 4, 2));
  }
  return parsed;
}

std::vector<unsigned char> Encode_SdsWords(const std::vector<int32_t>& samples, int bits) {
  bits = std::clamp(bits, SDS_BITS_MIN, SDS_BITS_MAX);
  const int perWord = SdsBytesPerWord(bits);
  // With 16 bits a word has 3 bytes, or 21 bits, and the value moves up by 5.
  const int shift = 7 * perWord - bits; // left-justified in the word's bytes
  const int64_t low = -(int64_t{1} << (bits - 1));
  const int64_t high = (int64_t{1} << (bits - 1)) - 1;
  std::vector<unsigned char> bytes;
  bytes.reserve(SdsPacketCount(static_cast<uint32_t>(samples.size()), bits) * SDS_PACKET_DATA);
  // Samples beyond the range are clamped, not wrapped. With 16 bits, 0 becomes 32768, shifted by 5
  // gives 40 00 00; -32768 gives 00 00 00 and 32767 gives 7F 7F 60.
  for (int32_t sample : samples) {
    // Offset binary: the lowest value is all zeros.
    const uint64_t word = static_cast<uint64_t>(std::clamp<int64_t>(sample, low, high) - low)
                          << shift;
    // The most significant byte goes first, the opposite of the numbers Put7 writes.
    for (int i = perWord - 1; i >= 0; --i) {
      bytes.push_back(static_cast<unsigned char>((word >> (7 * i)) & 0x7F));
    }
  }
  // Fills the last packet with zeros. They would decode as words of the lowest value, so the
  // reader needs the word count from the header to leave them out.
  bytes.resize((bytes.size() + SDS_PACKET_DATA - 1) / SDS_PACKET_DATA * SDS_PACKET_DATA, 0);
  return bytes;
}

std::vector<int32_t> Decode_SdsWords(const std::vector<unsigned char>& bytes, int bits,
                                     uint32_t words) {
  bits = std::clamp(bits, SDS_BITS_MIN, SDS_BITS_MAX);
  const int perWord = SdsBytesPerWord(bits);
  const int shift = 7 * perWord - bits;
  const int64_t low = -(int64_t{1} << (bits - 1));
  std::vector<int32_t> samples;
  // Stops at the header's word count, which leaves out the padding, or at the last complete word
  // when fewer bytes arrived.
  const std::size_t count = std::min<std::size_t>(words, bytes.size() / perWord);
  samples.reserve(count);
  for (std::size_t w = 0; w < count; ++w) {
    uint64_t word = 0;
    for (int i = 0; i < perWord; ++i) {
      word = word << 7 | (bytes[w * perWord + i] & 0x7F);
    }
    // Undoes the encoding in reverse: 40 00 00 at 16 bits shifts down to 32768, and adding -32768
    // gives 0.
    samples.push_back(static_cast<int32_t>(static_cast<int64_t>(word >> shift) + low));
  }
  return samples;
}

uint32_t SdsPeriodNs(double rate) {
  constexpr double LONGEST = (1u << 21) - 1; // three 7-bit bytes
  // Written as a negation so that NaN is caught along with zero and negative rates.
  if (!(rate > 0)) {
    return 0;
  }
  // Rates below about 477 Hz need a longer period than fits and get the longest one.
  return static_cast<uint32_t>(std::min(std::round(1e9 / rate), LONGEST));
}

int SdsRate(uint32_t periodNs) {
  if (periodNs == 0) {
    return 0;
  }
  // A period in whole nanoseconds stands for a few rates: 44100 Hz goes as
  // 22676 ns, which is 44099.5 Hz. The rates audio files use come back as
  // they went.
  static constexpr int COMMON[] = {8000,  11025, 16000, 22050, 24000, 31250,
                                   32000, 44100, 48000, 88200, 96000};
  for (int rate : COMMON) {
    // The comparison is made between periods, not rates, so any rate that rounds to the same
    // nanoseconds comes back as the common one: 44099 Hz also goes as 22676 ns and returns as
    // 44100.
    if (SdsPeriodNs(rate) == periodNs) {
      return rate;
    }
  }
  return static_cast<int>(std::lround(1e9 / periodNs));
}

std::string Describe_SampleDumpMessage(const MidiMessage& start, std::size_t size) {
  // `start` may be just the beginning of a longer message, whose full length is `size`. An empty
  // answer means that the message is not described here.
  if (start.size() < 4 || start[0] != SYSEX || start[1] != NON_REALTIME) {
    return {};
  }
  const bool whole = start.size() == size;
  if (whole && start == Bytes_IdentityRequest()) {
    return "Identity Request";
  }
  // The readers check the exact length, so they are asked only when all bytes are at hand. Their
  // errors are not passed on: a damaged message gets no description.
  if (whole) {
    if (const Parsed<IdentityReply> reply = Read_IdentityReply(start); reply.Value) {
      return "Identity Reply: " + Describe_IdentityReply(*reply.Value);
    }
    if (const Parsed<SdsHeader> header = Read_SdsHeader(start); header.Value) {
      const SdsHeader& h = *header.Value;
      std::string text = "Dump Header: sample " + std::to_string(h.Sample) + ", " +
                         std::to_string(h.Bits) + " bits, " + std::to_string(SdsRate(h.PeriodNs)) +
                         " Hz, " + std::to_string(h.Words) + " words";
      if (h.Loop != SDS_LOOP_OFF) {
        text += ", loop " + std::to_string(h.LoopStart) + "-" + std::to_string(h.LoopEnd);
      }
      return text;
    }
    if (const Parsed<SdsHandshake> handshake = Read_SdsHandshake(start); handshake.Value) {
      static const char* const KINDS[] = {"EOF", "WAIT", "CANCEL", "NAK", "ACK"};
      // The names must stay in the order of the handshake kinds, counted from SDS_EOF.
      return std::string(KINDS[handshake.Value->Kind - SDS_EOF]) + " " +
             std::to_string(handshake.Value->Packet);
    }
    if (const Parsed<int> request = Read_SdsRequest(start); request.Value) {
      return "Dump Request: sample " + std::to_string(*request.Value);
    }
  }
  // The number is in the first five bytes, so a packet is named even from its beginning alone; its
  // checksum is not tested here.
  if (start[3] == DATA_PACKET && start.size() >= 5 && size == PACKET_SIZE) {
    return "Data Packet " + std::to_string(start[4]);
  }
  return {};
}
