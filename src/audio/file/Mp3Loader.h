// SPDX-License-Identifier: MIT
// The MP3 path of a load: libmpg123 decodes the whole file, at its own rate
// and channel count, into the ring, one 2048-byte read a buffer, and the ring
// grows 1000 buffers at a time, in place, within room reserved for the
// length libmpg123 expects. No message is shown here; the file object
// makes the block of the ring, through the converter when the file is not
// stereo at the device rate.
#pragma once

#include <sndfile.h>

#include <cstdint>
#include <string>

#include "audio/buffer/AudioRingBuffer.h"
#include "audio/file/LoadOutcome.h"
#include "audio/file/LoadProgress.h"

namespace dizide {

inline constexpr uint32_t kRingBuffers = 1000;  // the ring's first size, and its growth step

// Decodes fileName as signed 16-bit samples into the ring's first
// LastValidBuf buffers, each read a whole buffer (the final read's rest
// silent). info gets the file's rate and channels as soon as they are known,
// and with a decode that succeeds the frames decoded, one section and our MP3
// format code. A failure carries libmpg123's code and its own words. A decode
// that fails before it reads leaves the ring as it was; one that is cancelled
// or runs out of memory leaves it empty, its buffers released.
TLoadOutcome DecodeMp3File(TAudioRingBufferST16& ring, const std::string& fileName, const TLoadProgressSink& progress,
                           SF_INFO& info);

}  // namespace dizide
