// SPDX-License-Identifier: MIT
// Plain routines around libsamplerate: whole-block conversion of interleaved
// float samples, the ratio test and the library's version text. They show no
// messages; the caller reports failures.
#pragma once

#include <cstdint>
#include <memory>
#include <new>
#include <string>

#include "audio/file/LoadProgress.h"

namespace dizide {

// Input frames of one conversion chunk: about 10 ms of work at the best
// quality, so that a progress dialog keeps its window responsive.
inline constexpr int32_t kConversionChunkFrames = 8192;

// A conversion that could not allocate Bytes for its output, or, with Bytes
// 0, its converter's state, whose size libsamplerate keeps to itself.
struct TConversionOutOfMemory : std::bad_alloc {
  explicit TConversionOutOfMemory(uint64_t bytes) : Bytes(bytes) {}
  uint64_t Bytes;
};

// Converts inputFrames frames of channels interleaved floats in block from
// sourceRate to destRate (Hz). One converter state runs over the whole block
// in chunks of kConversionChunkFrames, the last one marked as the end of the
// input: the samples and the count are exactly those of one src_simple call.
// On success block is replaced by the converted samples and the frames
// generated are returned. Any pair of rates converts whose ratio
// libsamplerate accepts (1/256 to 256). Returns 0 when a rate is not
// positive, the ratio is refused, the converter fails or progress was
// cancelled; block is untouched then. progress (may be null)
// hears 0 % before the first chunk, the share of input done after each
// chunk and 100 % at the end. Throws std::length_error when the output size
// does not fit, and TConversionOutOfMemory when the output or the
// converter's state cannot be allocated.
int32_t ConvertSampleRate_Float32(std::unique_ptr<float[]>& block, int32_t sourceRate, int32_t destRate,
                                  uint32_t channels, int32_t inputFrames, uint32_t converterType,
                                  TLoadProgress* progress = nullptr);

bool IsValidRatio(double ratio);

// libsamplerate's version text as UTF-8.
std::string GetSampleRateVersion();

}  // namespace dizide
