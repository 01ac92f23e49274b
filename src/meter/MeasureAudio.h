// SPDX-License-Identifier: MIT
// TAudioMeasurement turns the block the player sent to the output last into
// four meter readings: a smoothed level and a peak-hold value per channel,
// by Peak or QPPM analysis. No GUI here: the meter widget only draws what
// this class returns.
#pragma once

#include <array>
#include <cstdint>

namespace dizide {

// Analysis mode. Any other value analyses nothing.
enum TMeterMode : uint8_t { mmPeak = 0, mmQPPM = 1 };

// Readings in tenths of a dB relative to 16-bit full scale; -963 = silence.
struct TLevelReadings {
  int32_t LevelL;
  int32_t LevelR;
  int32_t PeakL;  // peak hold (Peak) or long-window level (QPPM)
  int32_t PeakR;
  bool operator==(const TLevelReadings&) const = default;
};

// Whole dB of Amplitude against full scale 2^(Bits - 1); 0 gives the floor.
int32_t AmplitudeToDb(uint32_t Amplitude, int Bits);
// The same in tenths of a dB.
int32_t AmplitudeToTenthDb(uint32_t Amplitude, int Bits);

// One measurement, fed once per meter tick on the GUI thread. All levels
// inside are "offset tenths" (tenths + 960) in 32-bit floats, and every
// arithmetic step is rounded to a 32-bit float, so the readings come out the
// same on every machine.
class TAudioMeasurement {
 public:
  static constexpr int kHistoryBlocks = 86;  // about 0.95 s of 11 ms ticks

  // Smooths the levels back down and lets the hold values fall; off at first.
  bool AutoFallback = false;

  // One tick: analyses Block (512 frames; nullptr: none) in Mode, smooths,
  // writes Readings and starts a new interval. IntervalMs is the caller's
  // tick interval; it sets the fallback speed. With AutoFallback off and
  // nothing analysed, nothing changes and Readings is not written.
  void Measure(TMeterMode Mode, uint32_t IntervalMs, const int16_t* Block, TLevelReadings& Readings);
  // The same with the newest block of LastOutputBuffer.
  void Measure(TMeterMode Mode, uint32_t IntervalMs, TLevelReadings& Readings);

  // Equal measurements give equal readings from here on for equal blocks.
  bool operator==(const TAudioMeasurement&) const = default;

  // Each analyses one block of interleaved stereo frames (left first) into
  // the current interval; nullptr does nothing.
  void AnalysePeak(const int16_t* Samples, uint32_t Frames);
  void AnalyseQppm(const int16_t* Samples, uint32_t Frames);

 private:
  // Left and right are analysed alike: each helper works on one channel's
  // fields, with Samples pointing at that channel's first sample.
  static void AnalysePeakChannel(const int16_t* Samples, uint32_t Frames, uint32_t& Env,
                                 float& Sum, float& Max);
  static void AnalyseQppmChannel(const int16_t* Samples, uint32_t Frames,
                                 std::array<long double, kHistoryBlocks>& Hist, float& Sum,
                                 float& Max);
  float Candidate(float Sum, float Level) const;

  // Offset tenths (tenths + 960) unless said otherwise. The left sum starts
  // at -963 and the right one at 0, so the two channels' first readings
  // differ; only the first interval notices.
  float FSumL = -963.0f;  // block levels added since the last Measure
  float FSumR = 0.0f;
  float FMaxL = -963.0f;  // Peak: largest block level since the last Measure; QPPM: long level
  float FMaxR = -963.0f;
  uint32_t FCount = 0;    // blocks analysed since the last Measure
  float FLevelL = 0.0f;   // smoothed level returned last time
  float FLevelR = 0.0f;
  float FHoldL = 0.0f;    // peak-hold value returned last time
  float FHoldR = 0.0f;
  uint32_t FEnvL = 0;     // peak-amplitude envelope, 0..32768
  uint32_t FEnvR = 0;
  // Sums of squares of the newest blocks analysed in QPPM mode, newest
  // first. Each is an integer below 2^46 and their sum below 2^53, so
  // extended precision holds them and their sum exactly.
  std::array<long double, kHistoryBlocks> FHistL{};
  std::array<long double, kHistoryBlocks> FHistR{};
};

}  // namespace dizide
