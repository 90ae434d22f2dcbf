/*
 * Turns audio files into the one channel of signed words a sample dump carries, and such samples
 * back into WAV files, through libsndfile. Reading refuses what a dump cannot hold, folds two
 * channels into one, shifts the 32-bit words down to 8 or 16 bits and takes over the file's first
 * loop. Writing shifts the other way into a memory buffer, which replaces the file on disk in one
 * step after libsndfile has closed it. A file that cannot be opened, read or written ends in a
 * SampleFileError naming its path.
 */
#include "sample_file.h"

#include "atomic_file.h"

#include <sndfile.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

// Closes the handle on every way out, the throws included; unique_ptr does not call it for a null
// handle, so a failed open needs no care.
struct CloseFile {
  void operator()(SNDFILE* file) const { sf_close(file); }
};
using SoundFile = std::unique_ptr<SNDFILE, CloseFile>;

std::string Quoted(const std::string& path) {
  return "\"" + path + "\"";
}

SoundFile OpenForReading(const std::string& path, SF_INFO& info) {
  // libsndfile expects the format field to be zero when it opens a file for reading, and the
  // callers pass an uninitialised struct.
  std::memset(&info, 0, sizeof info);
  SoundFile file(sf_open(path.c_str(), SFM_READ, &info));
  if (!file) {
    throw SampleFileError("Cannot read the sample file " + Quoted(path) + ": " +
                          sf_strerror(nullptr));
  }
  return file;
}

// The bits a file's words are sent at: the samplers' 16, or 8 for a file
// of 8 bits.
int BitsOf(const SF_INFO& info) {
  // The format word also holds the container and the byte order; the mask leaves the encoding. A
  // 24-bit file answers 16 and loses its low bits in Read_SampleFile's shift.
  const int subtype = info.format & SF_FORMAT_SUBMASK;
  return subtype == SF_FORMAT_PCM_S8 || subtype == SF_FORMAT_PCM_U8 ? 8 : 16;
}

// A file in memory, for libsndfile to write: the bytes then go to disk in
// one step.
struct MemoryFile {
  std::string Bytes;
  sf_count_t At = 0;

  static sf_count_t Length(void* self) {
    return static_cast<sf_count_t>(static_cast<MemoryFile*>(self)->Bytes.size());
  }
  static sf_count_t Seek(sf_count_t offset, int whence, void* self) {
    auto& file = *static_cast<MemoryFile*>(self);
    const sf_count_t base = whence == SEEK_SET   ? 0
                            : whence == SEEK_CUR ? file.At
                                                 : static_cast<sf_count_t>(file.Bytes.size());
    // The position may lie past the end, where Write fills the gap, but not before the start.
    file.At = std::max<sf_count_t>(0, base + offset);
    return file.At;
  }
  static sf_count_t Read(void* to, sf_count_t count, void* self) {
    auto& file = *static_cast<MemoryFile*>(self);
    const sf_count_t size = static_cast<sf_count_t>(file.Bytes.size());
    // Gives what is left near the end: with 100 bytes, At 90 and a count of 20, n is 10.
    const sf_count_t n = std::clamp<sf_count_t>(size - file.At, 0, count);
    std::memcpy(to, file.Bytes.data() + file.At, static_cast<std::size_t>(n));
    file.At += n;
    return n;
  }
  static sf_count_t Write(const void* from, sf_count_t count, void* self) {
    auto& file = *static_cast<MemoryFile*>(self);
    const auto end = static_cast<std::size_t>(file.At + count);
    // Grows only when the write runs over the end, so going back to complete the header leaves the
    // sound after it in place. With 44 bytes and a count of 8, At 40 makes the size 48 and At 4
    // keeps it.
    if (file.Bytes.size() < end) {
      file.Bytes.resize(end);
    }
    std::memcpy(file.Bytes.data() + file.At, from, static_cast<std::size_t>(count));
    file.At += count;
    return count;
  }
  static sf_count_t Tell(void* self) { return static_cast<MemoryFile*>(self)->At; }
};

} // namespace

int Channels_SampleFile(const std::string& path) {
  SF_INFO info;
  // The returned handle is a temporary and closes at the end of this statement.
  OpenForReading(path, info);
  return info.channels;
}

SampleData Read_SampleFile(const std::string& path, StereoChoice stereo) {
  SF_INFO info;
  SoundFile file = OpenForReading(path, info);
  if (info.channels < 1 || info.channels > 2) {
    throw SampleFileError("The sample file " + Quoted(path) + " has " +
                          std::to_string(info.channels) +
                          " channels; a sample is sent from one or two");
  }
  if (info.frames <= 0) {
    throw SampleFileError("The sample file " + Quoted(path) + " holds no sound");
  }
  // The dump header has 21 bits for the length, so 2097151 frames are the most. Checking here also
  // bounds the buffer allocated below.
  if (info.frames > static_cast<sf_count_t>(SDS_WORDS_MAX)) {
    throw SampleFileError("The sample file " + Quoted(path) + " is too long for a sample dump (" +
                          std::to_string(info.frames) + " frames; at most " +
                          std::to_string(SDS_WORDS_MAX) + ")");
  }
  SampleData sample;
  sample.Bits = BitsOf(info);
  sample.Rate = info.samplerate;
  // Floating-point files are scaled to the full range and clipped there.
  sf_command(file.get(), SFC_SET_CLIPPING, nullptr, SF_TRUE);
  std::vector<int32_t> raw(static_cast<std::size_t>(info.frames) * info.channels);
  const sf_count_t read = sf_readf_int(file.get(), raw.data(), info.frames);
  if (read != info.frames) {
    throw SampleFileError("Cannot read the sample file " + Quoted(path) + ": " +
                          sf_strerror(file.get()));
  }
  // libsndfile hands every format over as 32-bit words, left-justified.
  const int shift = 32 - sample.Bits;
  sample.Frames.reserve(static_cast<std::size_t>(info.frames));
  for (sf_count_t f = 0; f < info.frames; ++f) {
    const int32_t* frame = &raw[static_cast<std::size_t>(f) * info.channels];
    // 64 bits hold the sum of two full-scale channels. Mixing the 16-bit words 100 and 101 gives
    // (6553600 + 6619136) / 2 = 6586368, and the shift by 16 makes that 100.
    int64_t value = frame[0];
    if (info.channels == 2) {
      value = stereo == STEREO_LEFT    ? frame[0]
              : stereo == STEREO_RIGHT ? frame[1]
                                       : (int64_t{frame[0]} + frame[1]) / 2;
    }
    sample.Frames.push_back(static_cast<int32_t>(value >> shift));
  }
  SF_INSTRUMENT instrument{};
  if (sf_command(file.get(), SFC_GET_INSTRUMENT, &instrument, sizeof instrument) == SF_TRUE &&
      instrument.loop_count > 0 && instrument.loops[0].mode != SF_LOOP_NONE) {
    SampleLoop loop;
    // libsndfile counts a loop's end as the frame after it (the chunk holds
    // the last frame played, as the dump does).
    loop.Start = instrument.loops[0].start;
    loop.End = instrument.loops[0].end - 1;
    // The dump knows forward and back-and-forth loops; a backward one plays
    // forward there.
    loop.Type =
        instrument.loops[0].mode == SF_LOOP_ALTERNATING ? SDS_LOOP_ALTERNATING : SDS_LOOP_FORWARD;
    // The raw end is tested too because 0 - 1 wraps around in unsigned arithmetic. With 1000
    // frames a raw end of 1000 becomes 999 and passes; 1001 becomes 1000, and the sample is
    // returned without a loop but with a note.
    if (instrument.loops[0].end > 0 && loop.Start <= loop.End && loop.End < sample.Frames.size()) {
      sample.Loop = loop;
    } else {
      sample.Note = "The loop of " + Quoted(path) + " (" + std::to_string(loop.Start) + " to " +
                    std::to_string(loop.End) + ") lies outside its " +
                    std::to_string(sample.Frames.size()) + " frames and was left out";
    }
  }
  return sample;
}

void Write_SampleFile(const std::string& path, const SampleData& sample) {
  // Keeps the shift below within 0 to 31, whatever the sample holds.
  const int bits = std::clamp(sample.Bits, 1, 32);
  SF_INFO info{};
  info.samplerate = sample.Rate;
  info.channels = 1;
  info.format = SF_FORMAT_WAV | (bits <= 8    ? SF_FORMAT_PCM_U8
                                 : bits <= 16 ? SF_FORMAT_PCM_16
                                 : bits <= 24 ? SF_FORMAT_PCM_24
                                              : SF_FORMAT_PCM_32);
  // Declared before the handle so that it is destroyed after it: closing still writes through
  // these callbacks, also when a throw unwinds.
  MemoryFile memory;
  SF_VIRTUAL_IO io{&MemoryFile::Length, &MemoryFile::Seek, &MemoryFile::Read, &MemoryFile::Write,
                   &MemoryFile::Tell};
  SoundFile file(sf_open_virtual(&io, SFM_WRITE, &info, &memory));
  if (!file) {
    throw SampleFileError("Cannot write the sample file " + Quoted(path) + ": " +
                          sf_strerror(nullptr));
  }
  if (sample.Loop) {
    SF_INSTRUMENT instrument{};
    instrument.basenote = 60;
    instrument.velocity_hi = 127;
    instrument.key_hi = 127;
    instrument.loop_count = 1;
    instrument.loops[0].mode =
        sample.Loop->Type == SDS_LOOP_ALTERNATING ? SF_LOOP_ALTERNATING : SF_LOOP_FORWARD;
    instrument.loops[0].start = sample.Loop->Start;
    // Undoes the subtraction in Read_SampleFile: a last frame of 999 is stored as end 1000.
    instrument.loops[0].end = sample.Loop->End + 1;
    sf_command(file.get(), SFC_SET_INSTRUMENT, &instrument, sizeof instrument);
  }
  std::vector<int32_t> words(sample.Frames.size());
  const int shift = 32 - bits;
  std::transform(sample.Frames.begin(), sample.Frames.end(), words.begin(), [&](int32_t v) {
    // Shifted as unsigned because a left shift of a negative value is undefined before C++20. A
    // 12-bit -1 becomes 0xFFF00000, which a 16-bit file stores as 0xFFF0.
    return static_cast<int32_t>(static_cast<uint32_t>(v) << shift);
  });
  const auto count = static_cast<sf_count_t>(words.size());
  if (sf_writef_int(file.get(), words.data(), count) != count) {
    throw SampleFileError("Cannot write the sample file " + Quoted(path) + ": " +
                          sf_strerror(file.get()));
  }
  // Must come before the write to disk: until the close, the header in memory.Bytes may not match
  // the sound that follows it.
  file.reset(); // completes the header
  if (const int error = Write_AtomicFile(path, memory.Bytes, ATOMIC_REPLACE)) {
    throw SampleFileError("Cannot write the sample file " + Quoted(path) + ": " +
                          std::strerror(error));
  }
}
