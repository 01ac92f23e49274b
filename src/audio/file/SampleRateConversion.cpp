// SPDX-License-Identifier: MIT
#include "audio/file/SampleRateConversion.h"

#include <samplerate.h>

#include <cmath>
#include <limits>
#include <stdexcept>

#include "platform/TextCodec.h"

namespace dizide {
namespace {

constexpr int32_t kMinSourceRateHz = 11025;
constexpr int32_t kMaxSourceRateHz = 192000;

// Nearest integer, ties to even (the default rounding mode), which must fit a
// signed 32-bit count.
int32_t OutputFrameCount(int32_t inputFrames, double ratio) {
  const double frames = std::nearbyint(inputFrames * ratio);
  if (!(frames <= std::numeric_limits<int32_t>::max())) throw std::length_error("output frame count above 2^31 - 1");
  return static_cast<int32_t>(frames);
}

}  // namespace

int32_t ConvertSampleRate_Float32(std::unique_ptr<float[]>& block, int32_t sourceRate, int32_t destRate,
                                  uint32_t channels, int32_t inputFrames, uint32_t converterType) {
  if (sourceRate < kMinSourceRateHz || sourceRate > kMaxSourceRateHz) return -1;
  const double ratio = static_cast<double>(destRate) / sourceRate;
  const int32_t outputFrames = OutputFrameCount(inputFrames, ratio);
  const uint64_t outputSamples = static_cast<uint64_t>(outputFrames) * channels;  // < 2^63, no overflow
  if (outputSamples > std::numeric_limits<size_t>::max() / sizeof(float))
    throw std::length_error("output block above the address space");
  auto output = std::make_unique_for_overwrite<float[]>(outputSamples);

  SRC_DATA data{};
  data.data_in = block.get();
  data.data_out = output.get();
  data.input_frames = inputFrames;
  data.output_frames = outputFrames;
  data.src_ratio = ratio;
  if (!IsValidRatio(ratio)) return 0;
  if (src_simple(&data, static_cast<int>(converterType), static_cast<int>(channels)) != 0) return 0;
  block = std::move(output);
  return static_cast<int32_t>(data.output_frames_gen);
}

bool IsValidRatio(double ratio) { return src_is_valid_ratio(ratio) != 0; }

std::string GetSampleRateVersion() { return Cp1252ToUtf8(src_get_version()); }

}  // namespace dizide
