// SPDX-License-Identifier: MIT
// The loudness measurement over generated signals whose readings are known
// from EBU Tech 3341 and 3342 (steady sines, level steps, an inter-sample
// peak, silence), a cancel, and the log line's numbers.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "meter/LoudnessMeasurement.h"
#include "support/fixtures/AudioFixtures.h"

namespace dizide {
namespace {

constexpr uint32_t kRate = 48000;  // Hz
constexpr double kInf = std::numeric_limits<double>::infinity();

// One stretch of a stereo sine, the same in both channels.
struct TTone {
  double LevelDbfs;  // peak level of the sine
  double Seconds;
  double Hz = 1000.0;
  double PhaseDegrees = 0.0;
};

// The tones one after another as interleaved 16-bit stereo frames.
std::vector<int16_t> Tones(const std::vector<TTone>& tones) {
  std::vector<int16_t> samples;
  for (const TTone& tone : tones) {
    const auto frames = static_cast<int64_t>(tone.Seconds * kRate);
    for (int64_t f = 0; f < frames; ++f) {
      const int16_t s = test::ToneSample(f, kRate, tone.Hz, tone.LevelDbfs, tone.PhaseDegrees);
      samples.insert(samples.end(), {s, s});
    }
  }
  return samples;
}

TLoudness Measure(const std::vector<int16_t>& samples) {
  const std::atomic<bool> cancel{false};
  const TLoudnessResult result = MeasureLoudness(samples.data(), samples.size() / 2, kRate, cancel);
  EXPECT_EQ(result.Status, TLoudnessStatus::Measured);
  return result.Loudness;
}

// Tech 3341 cases 1 and 2: a 1 kHz stereo sine reads its own level in LUFS,
// and peaks at it.
TEST(LoudnessMeasurement, SteadySineReadsItsLevel) {
  for (const double level : {-23.0, -33.0}) {
    SCOPED_TRACE(level);
    const TLoudness loudness = Measure(Tones({{level, 20.0}}));
    EXPECT_NEAR(loudness.IntegratedLufs, level, 0.1);
    EXPECT_NEAR(loudness.RangeLu, 0.0, 0.1);
    EXPECT_NEAR(loudness.SamplePeakDbfs, level, 0.1);
    EXPECT_NEAR(loudness.TruePeakDbtp[0], level, 0.1);
    EXPECT_NEAR(loudness.TruePeakDbtp[1], level, 0.1);
  }
}

// Tech 3342 cases 1 to 4: 1 kHz stereo sines 20 s each at stepped levels,
// loudness range within 1 LU.
TEST(LoudnessMeasurement, LevelStepsGiveTheirLoudnessRange) {
  struct TCase {
    std::vector<double> Levels;
    double RangeLu;
  };
  const TCase cases[] = {
      {{-20, -30}, 10.0},
      {{-20, -15}, 5.0},
      {{-40, -20}, 20.0},
      {{-50, -35, -20, -35, -50}, 15.0},
  };
  for (const TCase& c : cases) {
    std::vector<TTone> tones;
    for (const double level : c.Levels) tones.push_back({level, 20.0});
    SCOPED_TRACE(::testing::PrintToString(c.Levels));
    EXPECT_NEAR(Measure(Tones(tones)).RangeLu, c.RangeLu, 1.0);
  }
}

// A sine at a quarter of the rate, 45 degrees off: every sample misses the
// crest by 3 dB. The true peak finds the crest between them (within Tech
// 3341's tolerance, +0,2 and -0,4 dB), the sample peak only the samples.
TEST(LoudnessMeasurement, TruePeakFindsTheCrestBetweenSamples) {
  const TLoudness loudness = Measure(Tones({{-6.0, 1.0, kRate / 4.0, 45.0}}));
  EXPECT_NEAR(loudness.SamplePeakDbfs, -6.0 + 20.0 * std::log10(std::sin(std::numbers::pi / 4)), 0.1);
  for (const double truePeak : loudness.TruePeakDbtp) {
    EXPECT_GE(truePeak, -6.4);
    EXPECT_LE(truePeak, -5.8);
    EXPECT_GT(truePeak, loudness.SamplePeakDbfs + 2.5);
  }
}

TEST(LoudnessMeasurement, SilenceReadsMinusInfinity) {
  const std::vector<int16_t> silence(2 * 5 * kRate, 0);
  EXPECT_EQ(LoudnessLine(Measure(silence)),
            "Loudness: integrated -inf LUFS, range 0,0 LU, true peak -inf dBTP (L -inf, R -inf), "
            "sample peak -inf dBFS");
}

TEST(LoudnessMeasurement, ACancelEndsItWithoutReadings) {
  const std::vector<int16_t> samples = Tones({{-23.0, 2.0}});
  const std::atomic<bool> cancel{true};
  EXPECT_EQ(MeasureLoudness(samples.data(), samples.size() / 2, kRate, cancel).Status, TLoudnessStatus::Cancelled);
}

TEST(LoudnessMeasurement, NumbersHaveOneDecimalAndADecimalComma) {
  const std::pair<double, const char*> cases[] = {
      {-23.04, "-23,0"}, {-22.96, "-23,0"}, {4.2, "4,2"},   {-1.26, "-1,3"}, {12.0, "12,0"},
      {-0.04, "0,0"},    {0.06, "0,1"},     {-0.06, "-0,1"}, {-kInf, "-inf"}, {-70.0, "-70,0"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(LoudnessNumber(value), text) << value;
}

TEST(LoudnessMeasurement, LineShowsTheLargerTruePeakFirst) {
  TLoudness loudness{.IntegratedLufs = -23.0, .RangeLu = 4.2, .TruePeakDbtp = {-1.3, -2.0}, .SamplePeakDbfs = -1.5};
  EXPECT_EQ(LoudnessLine(loudness),
            "Loudness: integrated -23,0 LUFS, range 4,2 LU, true peak -1,3 dBTP (L -1,3, R -2,0), "
            "sample peak -1,5 dBFS");
  loudness.TruePeakDbtp = {-2.0, 0.4};
  EXPECT_EQ(LoudnessLine(loudness),
            "Loudness: integrated -23,0 LUFS, range 4,2 LU, true peak 0,4 dBTP (L -2,0, R 0,4), sample peak -1,5 dBFS");
}

}  // namespace
}  // namespace dizide
