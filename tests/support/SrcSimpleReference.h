// SPDX-License-Identifier: MIT
// The reference that the rate-conversion tests hold the program's own
// conversion against: one bare src_simple call of libsamplerate over the
// whole input.
#pragma once

#include <samplerate.h>

#include <vector>

namespace dizide::test {

struct TSrcSimpleResult {
  int Error = 0;               // src_simple's code, 0 on success
  long Frames = 0;             // frames it wrote
  // Interleaved; the first Frames frames are the output. Never empty, so
  // that its data can be compared even when no frame was written.
  std::vector<float> Samples;
};

// One src_simple call over frames interleaved frames of in from fromRate to
// toRate, with room for outputFrames frames.
TSrcSimpleResult SrcSimpleReference(const float* in, long frames, int fromRate, int toRate, int channels,
                                    long outputFrames, int converter = SRC_SINC_BEST_QUALITY);

// SrcSimpleReference with room for the output size the conversion gives
// itself: frames x toRate / fromRate rounded to the nearest whole frame,
// ties to even.
TSrcSimpleResult SrcSimpleAtRoundedSize(const float* in, long frames, int fromRate, int toRate, int channels,
                                        int converter = SRC_SINC_BEST_QUALITY);

}  // namespace dizide::test
