// SPDX-License-Identifier: MIT
#include "meter/MeasureAudio.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "audio/buffer/BufferFormat.h"
#include "audio/buffer/LastOutputBuffer.h"
#include "meter/RoundToInt.h"

namespace dizide {
namespace {

constexpr int kSampleBits = 16;
constexpr float kOffsetTenths = 960.0f;  // offset tenths = tenths + 960
constexpr int kQppmHeadroomDb = 3;       // QPPM shows the RMS plus 3 dB
constexpr float kReleaseMs = 300.0f;     // time constant of the fallback

// 20 (or 200 for tenths) times log10 of Amplitude against full scale.
int32_t AmplitudeToScaledDb(uint32_t Amplitude, int Bits, long double scale) {
  const long double steps = std::ldexp(1.0L, Bits);
  if (Amplitude == 0) return -RoundToInt(scale * std::log10(steps));
  return RoundToInt(scale * std::log10(2.0L * Amplitude / steps));
}

uint32_t RoundedSqrt(long double value) {
  return static_cast<uint32_t>(std::nearbyint(std::sqrt(value)));
}

// Lets Value fall towards Previous by g / (1 + g) of the distance, when it
// is lower; g = 300 / interval gives about 300 ms whatever the interval.
void FallTowards(float& Value, float Previous, float g) {
  if (Value < Previous) Value = (Value + Previous * g) / (1.0f + g);
}

}  // namespace

int32_t AmplitudeToDb(uint32_t Amplitude, int Bits) {
  return AmplitudeToScaledDb(Amplitude, Bits, 20.0L);
}

int32_t AmplitudeToTenthDb(uint32_t Amplitude, int Bits) {
  return AmplitudeToScaledDb(Amplitude, Bits, 200.0L);
}

void TAudioMeasurement::AnalysePeakChannel(const int16_t* Samples, uint32_t Frames,
                                           uint32_t& Env, float& Sum, float& Max) {
  uint32_t env = Env * 9 / 10;  // the envelope decays by 10 % a block
  for (uint32_t i = 0; i < Frames; ++i) {
    const uint32_t magnitude = static_cast<uint32_t>(std::abs(int32_t{Samples[2 * i]}));
    env = std::max(env, magnitude);
  }
  Env = env;
  const float level = static_cast<float>(AmplitudeToTenthDb(env, kSampleBits)) + kOffsetTenths;
  Sum += level;
  if (Max < level) Max = level;
}

void TAudioMeasurement::AnalyseQppmChannel(const int16_t* Samples, uint32_t Frames,
                                           std::array<long double, kHistoryBlocks>& Hist,
                                           float& Sum, float& Max) {
  long double squares = 0.0L;
  for (uint32_t i = 0; i < Frames; ++i) {
    const long double sample = Samples[2 * i];
    squares += sample * sample;
  }
  const int32_t shortLevel =
      AmplitudeToTenthDb(RoundedSqrt(squares / Frames), kSampleBits) + 10 * kQppmHeadroomDb;

  std::copy_backward(Hist.begin(), Hist.end() - 1, Hist.end());
  Hist[0] = squares;
  const long double total = std::accumulate(Hist.begin(), Hist.end(), 0.0L);
  const int32_t longDb =
      AmplitudeToDb(RoundedSqrt(total / kHistoryBlocks / Frames), kSampleBits);

  // The long level is set, not raised: always a whole decibel.
  Max = static_cast<float>((longDb + kQppmHeadroomDb) * 10) + kOffsetTenths;
  Sum += static_cast<float>(shortLevel) + kOffsetTenths;
}

void TAudioMeasurement::AnalysePeak(const int16_t* Samples, uint32_t Frames) {
  if (Samples == nullptr) return;
  AnalysePeakChannel(Samples, Frames, FEnvL, FSumL, FMaxL);
  AnalysePeakChannel(Samples + 1, Frames, FEnvR, FSumR, FMaxR);
  ++FCount;
}

void TAudioMeasurement::AnalyseQppm(const int16_t* Samples, uint32_t Frames) {
  // An empty block has no RMS; it would divide by zero.
  if (Samples == nullptr || Frames == 0) return;
  AnalyseQppmChannel(Samples, Frames, FHistL, FSumL, FMaxL);
  AnalyseQppmChannel(Samples + 1, Frames, FHistR, FSumR, FMaxR);
  ++FCount;
}

float TAudioMeasurement::Candidate(float Sum, float Level) const {
  if (FCount == 0) return Level * 3.0f * 0.25f;  // nothing analysed: decay
  const float mean = Sum / static_cast<float>(FCount);
  // A rise closes one eighth of the distance per call.
  if (Level < mean) return (mean + 7.0f * Level) * 0.125f;
  return mean;
}

void TAudioMeasurement::Measure(TMeterMode Mode, uint32_t IntervalMs, TLevelReadings& Readings) {
  Measure(Mode, IntervalMs, LastOutputBuffer.Get(), Readings);
}

void TAudioMeasurement::Measure(TMeterMode Mode, uint32_t IntervalMs, const int16_t* Block,
                                TLevelReadings& Readings) {
  if (Mode == mmPeak) AnalysePeak(Block, kFramesPerBuffer);
  if (Mode == mmQPPM) AnalyseQppm(Block, kFramesPerBuffer);
  if (FCount == 0 && !AutoFallback) return;

  float levelL = Candidate(FSumL, FLevelL);
  float levelR = Candidate(FSumR, FLevelR);
  // A zero interval would fault dividing by zero: the fallback is then
  // skipped and the values above stand. With g at most 300 and the levels
  // bounded, nothing else here can fault.
  if (AutoFallback && IntervalMs != 0) {
    const float g = kReleaseMs / static_cast<float>(IntervalMs);
    FallTowards(levelL, FLevelL, g);
    FallTowards(FMaxL, FHoldL, g);
    FallTowards(levelR, FLevelR, g);
    FallTowards(FMaxR, FHoldR, g);
  }

  FLevelL = levelL;
  FLevelR = levelR;
  FHoldL = FMaxL;
  FHoldR = FMaxR;
  Readings.LevelL = RoundToInt(levelL - kOffsetTenths);
  Readings.LevelR = RoundToInt(levelR - kOffsetTenths);
  Readings.PeakL = RoundToInt(FMaxL - kOffsetTenths);
  Readings.PeakR = RoundToInt(FMaxR - kOffsetTenths);

  FSumL = FSumR = FMaxL = FMaxR = 0.0f;
  FCount = 0;
}

}  // namespace dizide
