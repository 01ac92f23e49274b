// SPDX-License-Identifier: MIT
#include "support/SrcSimpleReference.h"

#include <cmath>
#include <cstddef>

namespace dizide::test {
namespace {

// Runs libsamplerate's one-shot conversion and returns its error code, frame count and samples
// together; the rounded variant only works out the room for the output and passes everything on.
double Ratio(int fromRate, int toRate) { return static_cast<double>(toRate) / fromRate; }

// frames x toRate / fromRate rounded to the nearest whole frame, ties to even.
long RoundedOutputFrames(long frames, int fromRate, int toRate) {
  // nearbyint follows the current rounding mode, by default ties to even: from 96000 to 48000, 3
  // frames give 1.5 and so 2, while 5 frames give 2.5 and also 2.
  return static_cast<long>(std::nearbyint(static_cast<double>(frames) * Ratio(fromRate, toRate)));
}

}  // namespace

TSrcSimpleResult SrcSimpleReference(const float* in, long frames, int fromRate, int toRate, int channels,
                                    long outputFrames, int converter) {
  TSrcSimpleResult result;
  // One frame more than asked for: never empty.
  result.Samples.resize((static_cast<std::size_t>(outputFrames) + 1) * static_cast<std::size_t>(channels));
  SRC_DATA data{};
  data.data_in = in;
  data.data_out = result.Samples.data();
  data.input_frames = frames;
  // The spare frame is not offered to src_simple, so it stays zero.
  data.output_frames = outputFrames;
  data.src_ratio = Ratio(fromRate, toRate);
  result.Error = src_simple(&data, converter, channels);
  // Still 0 from data{} when no converter could be created.
  result.Frames = data.output_frames_gen;
  return result;
}

TSrcSimpleResult SrcSimpleAtRoundedSize(const float* in, long frames, int fromRate, int toRate, int channels,
                                        int converter) {
  return SrcSimpleReference(in, frames, fromRate, toRate, channels, RoundedOutputFrames(frames, fromRate, toRate),
                            converter);
}

}  // namespace dizide::test
