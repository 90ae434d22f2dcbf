// The universal messages the program speaks with the sampler itself, as the
// MIDI standard lays them out: the identity request and its reply, and the
// Sample Dump Standard (a dump header, data packets of 120 bytes, the
// handshake that paces them, and the request for a dump).
//
// Everything here builds or reads one message; nothing sends or waits. A
// reader answers what the message is not (another kind of message: not an
// error, the caller looks elsewhere), what is wrong with it in words, or
// what it says. Every field is a 7-bit byte on the wire: wider numbers go
// least significant byte first.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sampler.h"

using MidiMessage = std::vector<unsigned char>;

/// What a reader found in a message.
template <class T> struct Parsed {
  /// The message is of the kind asked for and well formed.
  std::optional<T> Value;
  /// The message is of the kind asked for, and this is what is wrong with it.
  std::string Error;
  /// Neither: the message is of another kind.
  bool Other() const { return !Value && Error.empty(); }
};

// --- identity

/// The channel a universal message sends to every device.
constexpr int ALL_DEVICES = 0x7F;

/// The maker's code of the samplers' identity replies, and their family.
constexpr unsigned char SAMPLER_MAKER_ID = 0x43;
constexpr uint16_t SAMPLER_FAMILY = 0x0041;

/// "F0 7E 7F 06 01 F7": asks every device on the cable who it is.
MidiMessage Bytes_IdentityRequest();

/// What a device said about itself.
struct IdentityReply {
  int Device = 0;                   ///< the channel the device answers on
  std::vector<unsigned char> Maker; ///< one byte, or three starting with 00
  uint16_t Family = 0;              ///< as read, least significant first
  uint16_t Member = 0;              ///< likewise
  std::array<unsigned char, 4> Version{};
  /// One of the samplers this program controls, when maker, family and
  /// member say so (either byte order).
  std::optional<AxkSamplerType> Model;
};

/// Reads an identity reply ("F0 7E <device> 06 02 <maker> <family> <member>
/// <version> F7").
Parsed<IdentityReply> Read_IdentityReply(const MidiMessage& message);

/// The member code a model's reply carries (the A3000's 0116 and so on).
uint16_t IdentityMember(AxkSamplerType model);

/// The reply in words for the user: "Yamaha A4000, device 1, version
/// 1.0.0.0", or the maker's and family's codes of another device.
std::string Describe_IdentityReply(const IdentityReply& reply);

/// The reply's four bytes of version, "1.20.0.0".
std::string Text_IdentityVersion(const IdentityReply& reply);

// --- the Sample Dump Standard

/// The handshake's messages ("F0 7E <channel> <kind> <packet> F7").
enum SdsHandshakeKind : unsigned char {
  SDS_EOF = 0x7B,
  SDS_WAIT = 0x7C,
  SDS_CANCEL = 0x7D,
  SDS_NAK = 0x7E,
  SDS_ACK = 0x7F,
};

/// The data bytes of one data packet.
constexpr std::size_t SDS_PACKET_DATA = 120;
/// The packets' numbers run from 0 to 127 and start again.
constexpr int SDS_PACKET_NUMBERS = 128;
/// The sample numbers and word counts a header can carry.
constexpr int SDS_SAMPLE_NUMBERS = 1 << 14;
constexpr uint32_t SDS_WORDS_MAX = (1u << 21) - 1;
/// The bit depths the standard allows.
constexpr int SDS_BITS_MIN = 8;
constexpr int SDS_BITS_MAX = 28;

/// How a sample's sustain loop plays.
enum SdsLoopType : unsigned char {
  SDS_LOOP_FORWARD = 0x00,
  SDS_LOOP_ALTERNATING = 0x01,
  SDS_LOOP_OFF = 0x7F,
};

/// A dump header ("F0 7E <channel> 01 ..."), 21 bytes.
struct SdsHeader {
  int Channel = 0;
  int Sample = 0;         ///< the sample's number, 0 to 16383
  int Bits = 16;          ///< bits per sample word
  uint32_t PeriodNs = 0;  ///< the sample period in nanoseconds
  uint32_t Words = 0;     ///< the sample's length in words
  uint32_t LoopStart = 0; ///< the sustain loop's first word
  uint32_t LoopEnd = 0;   ///< and its last
  SdsLoopType Loop = SDS_LOOP_OFF;
};

/// One data packet ("F0 7E <channel> 02 <number> <120 bytes> <sum> F7").
struct SdsPacket {
  int Channel = 0;
  int Number = 0;
  std::array<unsigned char, SDS_PACKET_DATA> Data{};
};

/// A handshake message.
struct SdsHandshake {
  int Channel = 0;
  SdsHandshakeKind Kind = SDS_ACK;
  int Packet = 0;
};

/// The bytes one word of `bits` takes: 7 bits each.
int SdsBytesPerWord(int bits);
/// The packets a sample of `words` words of `bits` fills.
std::size_t SdsPacketCount(uint32_t words, int bits);

MidiMessage Bytes_SdsHeader(const SdsHeader& header);
/// Packet `number` (taken modulo 128) with its checksum.
MidiMessage Bytes_SdsPacket(int channel, int number, const unsigned char* data);
MidiMessage Bytes_SdsHandshake(int channel, SdsHandshakeKind kind, int packet);
/// "F0 7E <channel> 03 <sample lsb> <sample msb> F7".
MidiMessage Bytes_SdsRequest(int channel, int sample);

Parsed<SdsHeader> Read_SdsHeader(const MidiMessage& message);
/// A packet whose checksum does not add up is an error ("checksum").
Parsed<SdsPacket> Read_SdsPacket(const MidiMessage& message);
Parsed<SdsHandshake> Read_SdsHandshake(const MidiMessage& message);
/// The sample number a dump request asks for.
Parsed<int> Read_SdsRequest(const MidiMessage& message);

/// The bytes of every packet of a sample, in order, padded with zeros to
/// whole packets: each signed sample of `bits` (clipped to that range) as
/// an offset binary word, left-justified in its 7-bit bytes.
std::vector<unsigned char> Encode_SdsWords(const std::vector<int32_t>& samples, int bits);
/// The signed samples back from the packets' bytes: `words` of them.
std::vector<int32_t> Decode_SdsWords(const std::vector<unsigned char>& bytes, int bits,
                                     uint32_t words);

/// The sample period of `rate` frames a second, and back, rounded.
uint32_t SdsPeriodNs(double rate);
int SdsRate(uint32_t periodNs);

/// A message of this file in words, for the monitor ("Identity Reply: Yamaha
/// A5000, device 1, version 1.0.0.0", "Data Packet 12", "ACK 12"), from its
/// first bytes when only they are at hand (`size` is the whole message's);
/// empty for any other message.
std::string Describe_SampleDumpMessage(const MidiMessage& start, std::size_t size);
