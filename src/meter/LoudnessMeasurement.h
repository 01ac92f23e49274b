// SPDX-License-Identifier: MIT
// The loudness of a whole block of 16-bit stereo frames, measured with
// libebur128 (ITU-R BS.1770-4 and EBU R128): gated integrated loudness,
// loudness range, true peak by oversampling and sample peak, and the log
// line that reports them. No GUI and no threads here: the caller decides
// where it runs, and may cancel it from another thread.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <string>

namespace dizide {

// The readings of one block. Levels without any signal are -infinity.
struct TLoudness {
  double IntegratedLufs = 0.0;             // LUFS, gated; -inf when no block passes the gate
  double RangeLu = 0.0;                    // LU, 0 for a block too short or too quiet for one
  std::array<double, 2> TruePeakDbtp{};    // dBTP of the left and the right channel
  double SamplePeakDbfs = 0.0;             // dBFS, the larger of the two channels
};

enum class TLoudnessStatus {
  Measured,
  Cancelled,  // cancel was set before the block was through
  Failed,     // libebur128 could not get the memory it needs
};

struct TLoudnessResult {
  TLoudnessStatus Status = TLoudnessStatus::Failed;
  TLoudness Loudness;  // only when Measured
};

// Measures frames interleaved stereo frames (left first) at sampleRate Hz.
// Any thread; samples must stay valid until it returns. Looks at cancel
// between chunks of a few milliseconds' work and returns Cancelled as soon
// as it is set.
TLoudnessResult MeasureLoudness(const int16_t* samples, uint64_t frames, uint32_t sampleRate,
                                const std::atomic<bool>& cancel);

// "Loudness: integrated -23,0 LUFS, range 4,2 LU, true peak -1,3 dBTP
// (L -1,3, R -2,0), sample peak -1,5 dBFS": one decimal, a decimal comma,
// "-inf" for -infinity; the true peak first is the larger of the two.
std::string LoudnessLine(const TLoudness& loudness);

// One reading as the line shows it: -23.04 "-23,0", -0.04 "0,0", -inf "-inf".
std::string LoudnessNumber(double value);

}  // namespace dizide
