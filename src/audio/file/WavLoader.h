// SPDX-License-Identifier: MIT
// The WAV path of a load: libsndfile reads the whole file as 16-bit frames,
// libsamplerate converts them to the device rate when the file's rate
// differs, and the block becomes stereo from the file's first two channels
// (a mono one twice). Nothing is installed here and no message is shown but
// through ReportLoadOutcome: the file object adopts what a load that
// succeeded delivers.
#pragma once

#include <sndfile.h>

#include <cstdint>
#include <memory>
#include <string>

#include "audio/file/AudioFileObject.h"
#include "audio/file/LoadOutcome.h"
#include "audio/file/LoadProgress.h"

namespace dizide {

// A WAV file as its load delivers it.
struct TDecodedWav {
  TSampleBlock Block;      // interleaved samples, Info.channels of them a frame until made stereo
  int64_t Frames = 0;      // frames in Block
  int32_t LastBuffer = 0;  // index of the last whole buffer of Frames
  SF_INFO Info{};          // the file's own description, its rate before any conversion

  uint64_t StereoBytes() const;  // size of Block once it is stereo
};

// Reads the WAV file fileName into wav, converts it to deviceSampleRate and
// makes it stereo. Ok with at least one whole buffer of stereo frames in
// wav; after any other outcome wav is to be dropped.
TLoadOutcome LoadWav(const std::string& fileName, uint32_t deviceSampleRate, const TLoadProgressSink& progress,
                     TDecodedWav& wav);

// Opens a libsndfile handle for name (already in the file-system encoding);
// null on failure.
SNDFILE* OpenSoundFile(const std::string& name, int32_t mode, SF_INFO& info);

// Reads a whole WAV file (with the classic or the WAVE_FORMAT_EXTENSIBLE
// header) as 16-bit frames into wav's Block, allocated here, with its Frames
// and Info. WavUnreadable when the file cannot be opened or yields no
// frames, NotWav for another major format, NoMemory when the block cannot be
// allocated. An error of closing the file is shown, and the read goes on.
TLoadOutcome ReadWavFile(const std::string& fileName, TDecodedWav& wav);

// Converts channels x frames samples of block to floats, releases block and
// returns the floats; null, with block kept, when their size does not fit or
// they cannot be allocated.
std::unique_ptr<float[]> ShortToFloat(TSampleBlock& block, uint32_t channels, int64_t frames);

}  // namespace dizide
