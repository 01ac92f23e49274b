// SPDX-License-Identifier: MIT
// Plain routines around libsamplerate: whole-block conversion of interleaved
// float samples, the ratio test and the library's version text. They show no
// messages; the caller reports failures.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace dizide {

// Converts inputFrames frames of channels interleaved floats in block from
// sourceRate to destRate (Hz) in one src_simple call. On success block is
// replaced by the converted samples and the frames generated are returned.
// Returns -1 for a source rate outside 11025..192000 Hz, and 0 when the ratio
// is refused or the converter fails; block is untouched then. Throws
// std::length_error when the output size does not fit and std::bad_alloc
// when it cannot be allocated.
int32_t ConvertSampleRate_Float32(std::unique_ptr<float[]>& block, int32_t sourceRate, int32_t destRate,
                                  uint32_t channels, int32_t inputFrames, uint32_t converterType);

bool IsValidRatio(double ratio);

// libsamplerate's version text as UTF-8.
std::string GetSampleRateVersion();

}  // namespace dizide
