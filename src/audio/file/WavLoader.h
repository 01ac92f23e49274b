// SPDX-License-Identifier: MIT
// The libsndfile path of a load, for every format libsndfile reads (WAV,
// WAVEX, AIFF, FLAC, Ogg Vorbis and Opus, CAF, W64, RF64, AU, ...): it reads
// the whole file as 16-bit frames; then, for this path and for MP3s that need
// it, libsamplerate converts them to the device rate when the file's rate
// differs, and the block becomes stereo from the file's first two channels
// (a mono one twice). Nothing is installed and nothing is shown here: the
// file object adopts what a load that succeeded delivers, and the outcome
// says why one failed.
#pragma once

#include <sndfile.h>

#include <cstdint>
#include <memory>
#include <string>

#include "audio/file/AudioFileObject.h"
#include "audio/file/LoadOutcome.h"
#include "audio/file/LoadProgress.h"

namespace dizide {

// A file as its load delivers it.
struct TDecodedWav {
  TSampleBlock Block;      // interleaved samples, Info.channels of them a frame until made stereo
  int64_t Frames = 0;      // frames in Block
  int32_t LastBuffer = 0;  // index of the last whole buffer of Frames
  SF_INFO Info{};          // the file's own description: its rate before any conversion, the frames decoded

  uint64_t StereoBytes() const;  // size of Block once it is stereo
};

// Reads fileName with libsndfile into wav and makes it playable
// (MakePlayable). MpegAudio, with nothing read, when libsndfile finds MPEG
// audio, which libmpg123 reads instead.
TLoadOutcome LoadWav(const std::string& fileName, uint32_t deviceSampleRate, const TLoadProgressSink& progress,
                     TDecodedWav& wav);

// Converts wav's decoded frames to deviceSampleRate when its file's rate
// differs, checks that at least one whole buffer remains and makes the block
// stereo. Ok with LastBuffer set; after any other outcome wav is to be
// dropped.
TLoadOutcome MakePlayable(TDecodedWav& wav, uint32_t deviceSampleRate, const TLoadProgressSink& progress);

// Opens a libsndfile handle for name (already in the file-system encoding),
// which recognises the format by the content alone; null on failure.
SNDFILE* OpenSoundFile(const std::string& name, int32_t mode, SF_INFO& info);

// Reads a whole file as 16-bit frames into wav's Block, allocated here, with
// its Frames and Info (Info.frames the frames read). Fails with libsndfile's
// own words when it cannot open or decode the file, NotSound when it does not
// recognise it, TooShort when it holds no frames, NoMemory when the block
// cannot be allocated. An error of closing the file is the outcome's Note.
TLoadOutcome ReadWavFile(const std::string& fileName, TDecodedWav& wav);

// Converts channels x frames samples of block to floats, releases block and
// returns the floats; null, with block kept, when their size does not fit or
// they cannot be allocated.
std::unique_ptr<float[]> ShortToFloat(TSampleBlock& block, uint32_t channels, int64_t frames);

}  // namespace dizide
