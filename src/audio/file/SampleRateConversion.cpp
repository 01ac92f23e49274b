// SPDX-License-Identifier: MIT
#include "audio/file/SampleRateConversion.h"

#include <samplerate.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <optional>
#include <stdexcept>

#include "platform/TextCodec.h"

namespace dizide {
namespace {

// libsamplerate's error "Malloc failed.", whose name its public header
// does not give.
constexpr int kSrcMallocFailed = 1;

// Nearest integer, ties to even (the default rounding mode), which must fit a
// signed 32-bit count.
int32_t OutputFrameCount(int32_t inputFrames, double ratio) {
  const double frames = std::nearbyint(inputFrames * ratio);
  if (!(frames <= std::numeric_limits<int32_t>::max())) throw std::length_error("output frame count above 2^31 - 1");
  return static_cast<int32_t>(frames);
}

using TConverter = std::unique_ptr<SRC_STATE, decltype(&src_delete)>;

// Runs the converter over all of in, chunk by chunk, into out (room for
// outputFrames). Like src_simple it stops at the end of the input or when out
// is full. The frames generated; nothing on a converter error or a cancel.
std::optional<long> ConvertInChunks(SRC_STATE* converter, const float* in, long inputFrames, float* out,
                                    long outputFrames, double ratio, uint32_t channels, TLoadProgress& progress) {
  SRC_DATA data{};
  data.src_ratio = ratio;
  long used = 0;
  long generated = 0;
  for (;;) {
    const long chunk = std::min<long>(kConversionChunkFrames, inputFrames - used);
    data.data_in = in + used * channels;
    data.input_frames = chunk;
    data.data_out = out + generated * channels;
    data.output_frames = outputFrames - generated;
    data.end_of_input = used + chunk == inputFrames ? 1 : 0;
    if (src_process(converter, &data) != 0) return std::nullopt;
    used += data.input_frames_used;
    generated += data.output_frames_gen;
    if (data.end_of_input != 0 || generated == outputFrames) return generated;
    if (!progress.Report(used, inputFrames)) return std::nullopt;
  }
}

}  // namespace

int32_t ConvertSampleRate_Float32(std::unique_ptr<float[]>& block, int32_t sourceRate, int32_t destRate,
                                  uint32_t channels, int32_t inputFrames, uint32_t converterType,
                                  TLoadProgress* progress) {
  if (sourceRate <= 0 || destRate <= 0) return 0;
  const double ratio = static_cast<double>(destRate) / sourceRate;
  const int32_t outputFrames = OutputFrameCount(inputFrames, ratio);
  const uint64_t outputSamples = static_cast<uint64_t>(outputFrames) * channels;  // < 2^63, no overflow
  if (outputSamples > std::numeric_limits<size_t>::max() / sizeof(float))
    throw std::length_error("output block above the address space");
  std::unique_ptr<float[]> output(new (std::nothrow) float[outputSamples]);
  if (output == nullptr) throw TConversionOutOfMemory(outputSamples * sizeof(float));

  if (!IsValidRatio(ratio)) return 0;
  int error = 0;
  const TConverter converter(src_new(static_cast<int>(converterType), static_cast<int>(channels), &error),
                             &src_delete);
  if (converter == nullptr && error == kSrcMallocFailed) throw TConversionOutOfMemory(0);
  if (converter == nullptr) return 0;
  TLoadProgress unreported({}, {});
  TLoadProgress& reported = progress != nullptr ? *progress : unreported;
  if (!reported.Start()) return 0;
  const std::optional<long> generated =
      ConvertInChunks(converter.get(), block.get(), inputFrames, output.get(), outputFrames, ratio, channels, reported);
  if (!generated || !reported.Finish()) return 0;
  block = std::move(output);
  return static_cast<int32_t>(*generated);
}

bool IsValidRatio(double ratio) { return src_is_valid_ratio(ratio) != 0; }

std::string GetSampleRateVersion() { return Cp1252ToUtf8(src_get_version()); }

}  // namespace dizide
