// Samples as audio files, through libsndfile: a WAV (or any file it reads)
// becomes the one channel of words a sample dump carries, and a received
// sample becomes a WAV with its rate, bit depth and loop.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "sample_dump.h"

/// What a stereo file becomes: the samplers' dumps carry one channel.
enum StereoChoice {
  STEREO_LEFT,
  STEREO_RIGHT,
  STEREO_MIX, ///< the two channels' mean, rounded down
};

/// A sample's sustain loop, in frames: the first and the last it plays.
struct SampleLoop {
  uint32_t Start = 0;
  uint32_t End = 0;
  SdsLoopType Type = SDS_LOOP_FORWARD;
  bool operator==(const SampleLoop& other) const {
    return Start == other.Start && End == other.End && Type == other.Type;
  }
};

/// One channel of signed sample words.
struct SampleData {
  int Bits = 16;
  int Rate = 44100;
  std::vector<int32_t> Frames;
  std::optional<SampleLoop> Loop;
  /// What reading the file left out, for the user ("the file's loop lies
  /// outside it and was left out"); empty when nothing was.
  std::string Note;
};

/// An audio file that cannot be read or written; the text names it.
struct SampleFileError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

/// The channels of the audio file at `path`; throws SampleFileError for a
/// file that cannot be read as audio.
int Channels_SampleFile(const std::string& path);

/// Reads the audio file at `path`: mono as it is, stereo as `stereo` says
/// (a file of more channels is refused); 8-bit files at 8 bits, every other
/// at 16; the loop from the file's loop chunk, if it has a usable one.
SampleData Read_SampleFile(const std::string& path, StereoChoice stereo);

/// Writes `sample` as a WAV at `path` (the bit depth rounded up to 8, 16,
/// 24 or 32; the loop as a loop chunk), in one step: a file of that name
/// appears only whole.
void Write_SampleFile(const std::string& path, const SampleData& sample);
