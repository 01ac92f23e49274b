// SPDX-License-Identifier: MIT
#include "meter/LoudnessMeasurement.h"

#include <ebur128.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

#include "audio/buffer/BufferFormat.h"

namespace dizide {
namespace {

// Frames handed to libebur128 at a time, a few milliseconds of work: the
// cancel is looked at between them.
constexpr uint64_t kChunkFrames = 16384;

constexpr int kLoudnessMode =
    EBUR128_MODE_I | EBUR128_MODE_LRA | EBUR128_MODE_TRUE_PEAK | EBUR128_MODE_SAMPLE_PEAK;

struct TDestroyState {
  void operator()(ebur128_state* state) const { ebur128_destroy(&state); }
};
using TState = std::unique_ptr<ebur128_state, TDestroyState>;

// A linear peak (1.0 full scale) in dB; 0 is -infinity.
double PeakDb(double linear) { return 20.0 * std::log10(linear); }

// Hands the block to libebur128 chunk by chunk. False when it ran out of
// memory; a cancel leaves the state part-filled.
bool AddFrames(ebur128_state* state, const int16_t* samples, uint64_t frames, const std::atomic<bool>& cancel) {
  for (uint64_t done = 0; done < frames && !cancel.load(std::memory_order_relaxed);) {
    const uint64_t chunk = std::min(kChunkFrames, frames - done);
    if (ebur128_add_frames_short(state, samples + done * kChannelsPerFrame, chunk) != EBUR128_SUCCESS) return false;
    done += chunk;
  }
  return true;
}

// The readings of a state that holds the whole block. False when libebur128
// cannot compute them (out of memory for the loudness range).
bool ReadLoudness(ebur128_state* state, TLoudness& loudness) {
  double samplePeak[kChannelsPerFrame] = {};
  for (unsigned channel = 0; channel < kChannelsPerFrame; ++channel) {
    double truePeak = 0.0;
    if (ebur128_sample_peak(state, channel, &samplePeak[channel]) != EBUR128_SUCCESS ||
        ebur128_true_peak(state, channel, &truePeak) != EBUR128_SUCCESS) {
      return false;
    }
    loudness.TruePeakDbtp[channel] = PeakDb(truePeak);
  }
  loudness.SamplePeakDbfs = PeakDb(std::max(samplePeak[0], samplePeak[1]));
  return ebur128_loudness_global(state, &loudness.IntegratedLufs) == EBUR128_SUCCESS &&
         ebur128_loudness_range(state, &loudness.RangeLu) == EBUR128_SUCCESS;
}

}  // namespace

TLoudnessResult MeasureLoudness(const int16_t* samples, uint64_t frames, uint32_t sampleRate,
                                const std::atomic<bool>& cancel) {
  TLoudnessResult result;
  const TState state(ebur128_init(kChannelsPerFrame, sampleRate, kLoudnessMode));
  if (state == nullptr || !AddFrames(state.get(), samples, frames, cancel)) return result;
  if (cancel.load(std::memory_order_relaxed)) {
    result.Status = TLoudnessStatus::Cancelled;
    return result;
  }
  if (ReadLoudness(state.get(), result.Loudness)) result.Status = TLoudnessStatus::Measured;
  return result;
}

std::string LoudnessNumber(double value) {
  if (std::isinf(value) && value < 0) return "-inf";
  // Rounded to tenths first, so that -0.04 reads "0,0" and not "-0,0".
  const double tenths = std::round(value * 10.0) / 10.0 + 0.0;
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", tenths);
  std::string number = text;
  std::replace(number.begin(), number.end(), '.', ',');
  return number;
}

std::string LoudnessLine(const TLoudness& loudness) {
  const auto& [left, right] = loudness.TruePeakDbtp;
  return "Loudness: integrated " + LoudnessNumber(loudness.IntegratedLufs) + " LUFS, range " +
         LoudnessNumber(loudness.RangeLu) + " LU, true peak " + LoudnessNumber(std::max(left, right)) +
         " dBTP (L " + LoudnessNumber(left) + ", R " + LoudnessNumber(right) + "), sample peak " +
         LoudnessNumber(loudness.SamplePeakDbfs) + " dBFS";
}

}  // namespace dizide
