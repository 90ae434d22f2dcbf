// The identity and sample-dump messages byte for byte, and samples as audio
// files through libsndfile. No MIDI: what goes over ports is in
// sample_transfer_test.cpp.
#include "sample_dump.h"
#include "sample_file.h"
#include "temp_folder.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <fstream>

namespace {

using Bytes = std::vector<unsigned char>;

// In a universal SysEx message the third byte is the device number, and 7F there addresses all
// devices at once, so one request serves without knowing the sampler's number.
TEST(Identity, TheRequestAsksEveryDevice) {
  EXPECT_EQ(Bytes_IdentityRequest(), (Bytes{0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7}));
}

// A model is named only when maker, family and member all fit, so another maker using the same
// codes leaves Model empty. Codes are two 7-bit halves: 16 02 gives 2 * 128 + 22 = 0x0116. The
// A5000 case sends its halves the other way round, 03 5B for 3 * 128 + 91 = 0x01DB. A maker
// starting with 00 takes three bytes and moves the later fields on by two. The device number is
// worded one higher than its byte, so 0x10 reads as device 17.
TEST(Identity, RepliesNameTheModelInEitherByteOrderAndNothingElse) {
  struct Case {
    const char* Name;
    Bytes Reply;
    std::optional<AxkSamplerType> Model;
    uint16_t Member;
    const char* Words;
  };
  const Case cases[] = {
      {"A3000, standard order",
       {0xF0, 0x7E, 0x00, 0x06, 0x02, 0x43, 0x41, 0x00, 0x16, 0x02, 1, 0, 0, 0, 0xF7},
       SAMPLER_A3000,
       0x0116,
       "Yamaha A3000, device 1, version 1.0.0.0"},
      {"A4000, standard order",
       {0xF0, 0x7E, 0x03, 0x06, 0x02, 0x43, 0x41, 0x00, 0x5A, 0x03, 1, 20, 0, 0, 0xF7},
       SAMPLER_A4000,
       0x01DA,
       "Yamaha A4000, device 4, version 1.20.0.0"},
      {"A5000, most significant first",
       {0xF0, 0x7E, 0x00, 0x06, 0x02, 0x43, 0x00, 0x41, 0x03, 0x5B, 2, 0, 0, 0, 0xF7},
       SAMPLER_A5000,
       0x01DB,
       "Yamaha A5000, device 1, version 2.0.0.0"},
      {"another Yamaha member",
       {0xF0, 0x7E, 0x00, 0x06, 0x02, 0x43, 0x41, 0x00, 0x5C, 0x03, 1, 0, 0, 0, 0xF7},
       std::nullopt,
       0x01DC,
       "A Yamaha device that is no A3000, A4000 or A5000 (family 0041, member 01DC), device 1, "
       "version 1.0.0.0"},
      {"another maker with an A4000's codes",
       {0xF0, 0x7E, 0x10, 0x06, 0x02, 0x41, 0x41, 0x00, 0x5A, 0x03, 1, 0, 0, 0, 0xF7},
       std::nullopt,
       0x01DA,
       "A device of maker 41 (family 0041, member 01DA), device 17, version 1.0.0.0"},
      {"a maker of three bytes",
       {0xF0, 0x7E, 0x00, 0x06, 0x02, 0x00, 0x20, 0x29, 0x41, 0x00, 0x5A, 0x03, 1, 0, 0, 0, 0xF7},
       std::nullopt,
       0x01DA,
       "A device of maker 00 20 29 (family 0041, member 01DA), device 1, version 1.0.0.0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const Parsed<IdentityReply> parsed = Read_IdentityReply(c.Reply);
    // Value is empty after an error, so the lines below may only dereference it once this has
    // held; a failure ends the whole test, not just this case.
    ASSERT_TRUE(parsed.Value) << parsed.Error;
    EXPECT_EQ(parsed.Value->Model, c.Model);
    EXPECT_EQ(parsed.Value->Member, c.Member);
    EXPECT_EQ(Describe_IdentityReply(*parsed.Value), c.Words);
  }
}

// Reading has three outcomes: a value, an error for a reply that is damaged, and Other() for a
// message of a different kind. A caller can thus pass over unrelated traffic without reporting it
// as a fault.
TEST(Identity, BrokenRepliesAreErrorsAndOtherMessagesAreNotReplies) {
  const Bytes good{0xF0, 0x7E, 0x00, 0x06, 0x02, 0x43, 0x41, 0x00, 0x5A, 0x03, 1, 0, 0, 0, 0xF7};
  // Dropping the last version byte along with F7 and then putting F7 back gives a message that is
  // properly ended but one byte short, 14 instead of 15.
  Bytes shortened(good.begin(), good.end() - 2);
  shortened.push_back(0xF7);
  Bytes statusInside = good;
  // Inside a SysEx message data bytes stay below 0x80; this puts a status byte in the middle of
  // the version.
  statusInside[11] = 0x90;
  Bytes unended = good;
  unended.back() = 0x00;
  for (const Bytes& broken : {shortened, statusInside, unended}) {
    const Parsed<IdentityReply> parsed = Read_IdentityReply(broken);
    EXPECT_FALSE(parsed.Value);
    EXPECT_NE(parsed.Error.find("identity reply"), std::string::npos) << parsed.Error;
  }
  // Bare F0 F7 and the empty message are too short to hold the bytes that mark a reply, so they
  // must be sorted out by length before those bytes are looked at.
  for (const Bytes& other :
       {Bytes_IdentityRequest(), Bytes{0x90, 60, 100}, Bytes{0xF0, 0xF7}, Bytes{}}) {
    EXPECT_TRUE(Read_IdentityReply(other).Other());
  }
}

// Numbers wider than seven bits go least significant byte first. The loop end shows it: 1F 0D 06
// is 31 + 13 * 128 + 6 * 16384 = 99999.
TEST(SampleDump, TheHeaderGoesAsTheStandardLaysItOutAndReadsBack) {
  SdsHeader header;
  header.Channel = 2;
  header.Sample = 300; // 2C 02
  header.Bits = 16;
  // 1000000000 / 44100 is 22675.7, so the period is rounded rather than cut off.
  header.PeriodNs = SdsPeriodNs(44100); // 22676 = 14 31 01
  header.Words = 100000;                // 20 0D 06
  header.LoopStart = 10;
  header.LoopEnd = 99999;
  header.Loop = SDS_LOOP_ALTERNATING;
  const Bytes bytes = Bytes_SdsHeader(header);
  EXPECT_EQ(bytes, (Bytes{0xF0, 0x7E, 0x02, 0x01, 0x2C, 0x02, 0x10, 0x14, 0x31, 0x01, 0x20,
                          0x0D, 0x06, 0x0A, 0x00, 0x00, 0x1F, 0x0D, 0x06, 0x01, 0xF7}));
  const Parsed<SdsHeader> back = Read_SdsHeader(bytes);
  ASSERT_TRUE(back.Value) << back.Error;
  EXPECT_EQ(back.Value->Sample, 300);
  EXPECT_EQ(back.Value->PeriodNs, 22676u);
  EXPECT_EQ(back.Value->Words, 100000u);
  EXPECT_EQ(back.Value->LoopStart, 10u);
  EXPECT_EQ(back.Value->LoopEnd, 99999u);
  EXPECT_EQ(back.Value->Loop, SDS_LOOP_ALTERNATING);
}

TEST(SampleDump, HeadersThatCannotDescribeASampleAreErrors) {
  // Builds a header that is valid, lets the case spoil it, and reads the result. The loop ends at
  // 999, the last of 1000 words, so the case that writes 68 07 (104 + 7 * 128 = 1000) goes just
  // one word too far.
  const auto with = [](auto change) {
    SdsHeader header;
    header.PeriodNs = 20833;
    header.Words = 1000;
    header.Loop = SDS_LOOP_FORWARD;
    header.LoopEnd = 999;
    Bytes bytes = Bytes_SdsHeader(header);
    change(bytes);
    return Read_SdsHeader(bytes);
  };
  const struct {
    const char* Name;
    std::function<void(Bytes&)> Change;
    const char* Error;
  } cases[] = {
      {"7-bit words", [](Bytes& b) { b[6] = 7; }, "7-bit words"},
      {"29-bit words", [](Bytes& b) { b[6] = 29; }, "29-bit words"},
      {"no period", [](Bytes& b) { b[7] = b[8] = b[9] = 0; }, "period of 0"},
      {"loop type 2", [](Bytes& b) { b[19] = 2; }, "unknown loop type 2"},
      {"loop past the end", [](Bytes& b) { b[16] = 0x68, b[17] = 0x07; }, "outside its 1000"},
      {"a byte short", [](Bytes& b) { b.erase(b.begin() + 5); }, "of 20 bytes (expected 21)"},
      {"no end", [](Bytes& b) { b.back() = 0x7F; }, "does not end with F7"},
  };
  // The unspoilt header must read, or the cases below could be failing for a reason other than
  // their own change.
  EXPECT_TRUE(with([](Bytes&) {}).Value);
  for (const auto& c : cases) {
    const Parsed<SdsHeader> parsed = with(c.Change);
    EXPECT_FALSE(parsed.Value) << c.Name;
    EXPECT_NE(parsed.Error.find(c.Error), std::string::npos) << c.Name << ": " << parsed.Error;
  }
}

TEST(SampleDump, PacketsCarryTheirNumberAndAChecksumThatIsChecked) {
  unsigned char data[SDS_PACKET_DATA];
  for (std::size_t i = 0; i < SDS_PACKET_DATA; ++i) {
    data[i] = static_cast<unsigned char>(i);
  }
  // The 127 bytes are five of lead-in, 120 of data, the checksum and F7. Number 130 is sent as 130
  // - 128 = 2, since it has to fit one 7-bit byte.
  const Bytes packet = Bytes_SdsPacket(0, 130, data);
  ASSERT_EQ(packet.size(), 127u);
  EXPECT_EQ(packet[4], 2) << "numbers run modulo 128";
  // The checksum is the XOR of what lies between F0 and the checksum itself: 7E, the channel, the
  // packet kind 02, the number 02, then the data.
  unsigned char sum = 0x7E ^ 0x00 ^ 0x02 ^ 0x02;
  for (unsigned char byte : data) {
    sum ^= byte;
  }
  EXPECT_EQ(packet[125], sum & 0x7F);
  const Parsed<SdsPacket> read = Read_SdsPacket(packet);
  ASSERT_TRUE(read.Value) << read.Error;
  EXPECT_EQ(read.Value->Number, 2);
  EXPECT_TRUE(std::equal(std::begin(data), std::end(data), read.Value->Data.begin()));

  Bytes damaged = packet;
  // Byte 40 lies within the data, and a single flipped bit changes the XOR while the length and
  // the end stay right, so nothing but the checksum can reveal it.
  damaged[40] ^= 0x01;
  EXPECT_NE(Read_SdsPacket(damaged).Error.find("checksum"), std::string::npos);
  // Sixty bytes and a new F7 make 61: the length has to be reported, as the checksum's place no
  // longer exists.
  Bytes cut(packet.begin(), packet.begin() + 60);
  cut.push_back(0xF7);
  EXPECT_NE(Read_SdsPacket(cut).Error.find("of 61 bytes"), std::string::npos);
}

TEST(SampleDump, HandshakesAndRequestsReadBack) {
  // Packet 129 wraps to 01 as in the data packets, whereas a sample number has two bytes: 200 is
  // 48 01, or 72 + 128.
  EXPECT_EQ(Bytes_SdsHandshake(5, SDS_NAK, 129), (Bytes{0xF0, 0x7E, 0x05, 0x7E, 0x01, 0xF7}));
  EXPECT_EQ(Bytes_SdsRequest(1, 200), (Bytes{0xF0, 0x7E, 0x01, 0x03, 0x48, 0x01, 0xF7}));
  for (SdsHandshakeKind kind : {SDS_ACK, SDS_NAK, SDS_CANCEL, SDS_WAIT, SDS_EOF}) {
    const Parsed<SdsHandshake> read = Read_SdsHandshake(Bytes_SdsHandshake(3, kind, 77));
    ASSERT_TRUE(read.Value) << read.Error;
    EXPECT_EQ(read.Value->Kind, kind);
    EXPECT_EQ(read.Value->Packet, 77);
  }
  // 16383 is 7F 7F, the highest number two 7-bit bytes can hold.
  EXPECT_EQ(Read_SdsRequest(Bytes_SdsRequest(0, 16383)).Value, 16383);
  EXPECT_TRUE(Read_SdsHandshake(Bytes_IdentityRequest()).Other());
  EXPECT_FALSE(Read_SdsHandshake({0xF0, 0x7E, 0x00, 0x7F, 0x01, 0x02, 0xF7}).Value);
}

// Offset binary adds half the range, so the lowest sample becomes 0. Unlike the header's numbers,
// words go most significant byte first: 8-bit 1 becomes 129, shifted by six 8256, which is 64 *
// 128 + 64, or 40 40.
TEST(SampleDump, WordsAreOffsetBinaryLeftJustifiedInSevenBitBytes) {
  // 16 bits in three bytes: the word shifted left by five.
  Bytes sixteen{0x00, 0x00, 0x00, 0x40, 0x00, 0x00, 0x7F, 0x7F, 0x60};
  // The rest of the last packet is filled with zeros.
  sixteen.resize(SDS_PACKET_DATA);
  EXPECT_EQ(Encode_SdsWords({-32768, 0, 32767}, 16), sixteen);
  // 8 bits in two bytes: shifted left by six.
  const Bytes eight = Encode_SdsWords({-128, 1, 127}, 8);
  EXPECT_EQ(Bytes(eight.begin(), eight.begin() + 6), (Bytes{0x00, 0x00, 0x40, 0x40, 0x7F, 0x40}));
  for (int bits : {8, 12, 16, 20, 24, 28}) {
    const int32_t top = (1 << (bits - 1)) - 1;
    const std::vector<int32_t> samples{-top - 1, -1, 0, 1, top, top / 3, -top / 7};
    const Bytes bytes = Encode_SdsWords(samples, bits);
    EXPECT_EQ(bytes.size() % SDS_PACKET_DATA, 0u);
    // The count has to be given because the padding cannot be told from sound: zero bytes would
    // decode as further words at the lowest value.
    EXPECT_EQ(Decode_SdsWords(bytes, bits, static_cast<uint32_t>(samples.size())), samples)
        << bits << " bits";
  }
  // At 16 bits a word takes three bytes, so 40 words fill the 120 data bytes exactly and the 41st
  // opens a second packet. At 8 bits it takes two, and 60 words fill one.
  EXPECT_EQ(SdsPacketCount(40, 16), 1u);
  EXPECT_EQ(SdsPacketCount(41, 16), 2u);
  EXPECT_EQ(SdsPacketCount(60, 8), 1u);
}

// Whole nanoseconds lose precision: 96000 Hz becomes 10417 ns, and dividing back gives about
// 95997. A common rate must still come back exactly, while 37800, which is not in the list, comes
// back as itself too.
TEST(SampleDump, CommonRatesComeBackFromTheirPeriod) {
  for (int rate : {8000, 11025, 22050, 32000, 44100, 48000, 96000}) {
    EXPECT_EQ(SdsRate(SdsPeriodNs(rate)), rate);
  }
  EXPECT_EQ(SdsRate(SdsPeriodNs(37800)), 37800);
}

// A file of the tests' own making, in any format libsndfile writes.
void WriteSound(const std::string& path, int format, int channels,
                const std::vector<int32_t>& interleaved, const SF_INSTRUMENT* loop = nullptr) {
  SF_INFO info{};
  info.samplerate = 32000;
  info.channels = channels;
  info.format = format;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
  if (loop != nullptr) {
    sf_command(file, SFC_SET_INSTRUMENT, const_cast<SF_INSTRUMENT*>(loop), sizeof *loop);
  }
  // libsndfile counts frames here, not values: four values in two channels are two frames.
  sf_writef_int(file, interleaved.data(), static_cast<sf_count_t>(interleaved.size() / channels));
  sf_close(file);
}

TEST(SampleFile, WavsReadAtTheirDepthAndWriteBackTheSame) {
  palomet_test::TempFolder folder;
  for (int bits : {8, 16}) {
    SCOPED_TRACE(bits);
    SampleData sample;
    sample.Bits = bits;
    sample.Rate = 22050;
    const int32_t top = (1 << (bits - 1)) - 1;
    for (int i = 0; i < 1000; ++i) {
      // Spreads the values over -top to top - 1 in no simple order: at 8 bits, i = 1 gives 7919 %
      // 254 - 127 = -82. The lowest value, -top - 1, is out of the formula's reach and is set by
      // hand below.
      sample.Frames.push_back((i * 7919) % (2 * top) - top);
    }
    sample.Frames[0] = -top - 1;
    sample.Loop = SampleLoop{100, 899, SDS_LOOP_ALTERNATING};
    const std::string path = folder / ("s" + std::to_string(bits) + ".wav");
    Write_SampleFile(path, sample);
    EXPECT_EQ(Channels_SampleFile(path), 1);
    // The file has one channel, so the choice of side must not alter its frames.
    const SampleData back = Read_SampleFile(path, STEREO_LEFT);
    EXPECT_EQ(back.Bits, bits);
    EXPECT_EQ(back.Rate, 22050);
    EXPECT_EQ(back.Frames, sample.Frames);
    EXPECT_EQ(back.Loop, sample.Loop);
    // The note carries what was left out in reading, so it stays empty when depth, rate and loop
    // all survive.
    EXPECT_EQ(back.Note, "");
  }
}

TEST(SampleFile, StereoBecomesOneChannelAsChosenAndDeepFilesGoAtSixteenBits) {
  palomet_test::TempFolder folder;
  const std::string stereo = folder / "stereo.wav";
  // Left 1000, right -3000 (as 16-bit values), left-justified for libsndfile.
  WriteSound(stereo, SF_FORMAT_WAV | SF_FORMAT_PCM_24, 2,
             {1000 * 65536, -3000 * 65536, 5 * 65536, 7 * 65536});
  EXPECT_EQ(Channels_SampleFile(stereo), 2);
  EXPECT_EQ(Read_SampleFile(stereo, STEREO_LEFT).Frames, (std::vector<int32_t>{1000, 5}));
  EXPECT_EQ(Read_SampleFile(stereo, STEREO_RIGHT).Frames, (std::vector<int32_t>{-3000, 7}));
  // The mix is the mean of both sides, not the sum: (1000 - 3000) / 2 = -1000 and (5 + 7) / 2 = 6.
  EXPECT_EQ(Read_SampleFile(stereo, STEREO_MIX).Frames, (std::vector<int32_t>{-1000, 6}));
  EXPECT_EQ(Read_SampleFile(stereo, STEREO_MIX).Bits, 16);
  EXPECT_EQ(Read_SampleFile(stereo, STEREO_MIX).Rate, 32000);
}

TEST(SampleFile, WhatCannotBeSentIsAnErrorThatNamesTheFile) {
  palomet_test::TempFolder folder;
  const std::string text = folder / "notes.txt";
  std::ofstream(text) << "not a sound\n";
  const std::string empty = folder / "empty.wav";
  WriteSound(empty, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, {});
  const std::string four = folder / "four.wav";
  WriteSound(four, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 4, {1, 2, 3, 4});
  const struct {
    std::string Path;
    const char* Says;
  } cases[] = {
      {text, "Cannot read the sample file"},
      {folder / "missing.wav", "Cannot read the sample file"},
      {empty, "holds no sound"},
      {four, "has 4 channels"},
  };
  for (const auto& c : cases) {
    try {
      Read_SampleFile(c.Path, STEREO_MIX);
      // Reached only when nothing was thrown; without it a file that is wrongly accepted would
      // pass unnoticed.
      ADD_FAILURE() << c.Path << " was read";
    } catch (const SampleFileError& error) {
      const std::string what = error.what();
      EXPECT_NE(what.find(c.Says), std::string::npos) << what;
      EXPECT_NE(what.find("\"" + c.Path + "\""), std::string::npos) << what;
    }
  }
  // A loop that lies outside the sound is left out, and that is said.
  SF_INSTRUMENT outside{};
  outside.loop_count = 1;
  // The loop runs from 2 to 10 in a file of four frames. The sound itself is good, so reading
  // succeeds and the lost loop is told in the note instead of by an exception.
  outside.loops[0] = {SF_LOOP_FORWARD, 2, 10, 0};
  const std::string looped = folder / "looped.wav";
  WriteSound(looped, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, {0, 0, 0, 0}, &outside);
  const SampleData sample = Read_SampleFile(looped, STEREO_MIX);
  EXPECT_FALSE(sample.Loop);
  EXPECT_NE(sample.Note.find("lies outside its 4 frames"), std::string::npos) << sample.Note;
}

// The parent folder does not exist, so opening the file for writing fails; the error has to reach
// the caller as SampleFileError, and no file may be found at the path afterwards.
TEST(SampleFile, AFileThatCannotBeWrittenIsAnErrorAndLeavesNothing) {
  palomet_test::TempFolder folder;
  SampleData sample;
  sample.Frames = {1, 2, 3};
  const std::string path = folder / "no-such-folder/out.wav";
  EXPECT_THROW(Write_SampleFile(path, sample), SampleFileError);
  EXPECT_FALSE(std::ifstream(path).good());
}

} // namespace
