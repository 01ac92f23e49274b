// SPDX-License-Identifier: MIT
// The MP3 path of a load: libmpg123 decodes the whole file into the ring,
// one 2048-byte read a buffer, and the ring grows 1000 buffers at a time.
// MP3s are not converted: a file whose rate differs from the device's, or
// that is not stereo, is refused. No message is shown but through
// ReportLoadOutcome; the file object makes the block of the ring.
#pragma once

#include <sndfile.h>

#include <cstdint>
#include <string>

#include "audio/buffer/AudioRingBuffer.h"
#include "audio/file/LoadOutcome.h"
#include "audio/file/LoadProgress.h"

namespace dizide {

inline constexpr uint32_t kRingBuffers = 1000;  // the ring's first size, and its growth step

// Decodes fileName into the ring's first LastValidBuf buffers, each read a
// whole buffer. info gets the file's rate and channels as soon as they are
// known, its format and seekable fields with a decode that succeeds. A
// decode that fails before it reads leaves the ring as it was; one that is
// cancelled or runs out of memory leaves it empty, its buffers released.
TLoadOutcome DecodeMp3File(TAudioRingBufferST16& ring, const std::string& fileName, uint32_t deviceSampleRate,
                           const TLoadProgressSink& progress, SF_INFO& info);

}  // namespace dizide
