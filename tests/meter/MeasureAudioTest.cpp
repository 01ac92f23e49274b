// SPDX-License-Identifier: MIT
// The level measurement: decibel routines, Peak and QPPM readings, rise and
// fallback smoothing, the QPPM history, blocks handed over through the real
// LastOutputBuffer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "audio/buffer/LastOutputBuffer.h"
#include "meter/MeasureAudio.h"

namespace dizide {

// Found by GoogleTest's printer through the type's namespace.
void PrintTo(const TLevelReadings& r, std::ostream* out) {
  *out << "{LevelL " << r.LevelL << ", LevelR " << r.LevelR << ", PeakL " << r.PeakL
       << ", PeakR " << r.PeakR << "}";
}

namespace {

constexpr uint32_t kFrames = kFramesPerBuffer;
constexpr uint32_t kTickMs = 11;
constexpr TMeterMode kNoMode = static_cast<TMeterMode>(2);  // analyses nothing

using TBlock = std::vector<int16_t>;

// Both channels at one constant magnitude, alternating in sign.
TBlock SquareBlock(int32_t magnitude) {
  TBlock block(2 * kFrames);
  for (uint32_t i = 0; i < kFrames; ++i) {
    const int32_t v = (i % 2 == 0) ? -magnitude : magnitude;
    block[2 * i] = block[2 * i + 1] = static_cast<int16_t>(std::clamp(v, -32768, 32767));
  }
  return block;
}

// Both channels a sine of 8 whole periods per block.
TBlock SineBlock(double amplitude) {
  TBlock block(2 * kFrames);
  for (uint32_t i = 0; i < kFrames; ++i) {
    const double v = amplitude * std::sin(2 * M_PI * i / 64.0);
    block[2 * i] = block[2 * i + 1] = static_cast<int16_t>(std::lround(v));
  }
  return block;
}

TBlock Silence() { return TBlock(2 * kFrames, 0); }

class MeasureAudio : public ::testing::Test {
 protected:
  void SetUp() override { LastOutputBuffer.Clear(); }
  void TearDown() override { LastOutputBuffer.Clear(); }

  // Publishes block as the player's last output and measures it.
  TLevelReadings MeasureBlock(const TBlock& block, TMeterMode mode, uint32_t intervalMs = kTickMs) {
    LastOutputBuffer.Publish(block.data());
    TLevelReadings readings{};
    Meter.Measure(mode, intervalMs, readings);
    return readings;
  }

  TLevelReadings MeasureNothing(uint32_t intervalMs) {
    LastOutputBuffer.Clear();
    TLevelReadings readings{};
    Meter.Measure(mmPeak, intervalMs, readings);
    return readings;
  }

  TAudioMeasurement Meter;
};

TEST(DecibelRoutines, AgainstSixteenBitFullScale) {
  struct TCase {
    uint32_t amplitude;
    int32_t db;
    int32_t tenths;
  };
  const TCase cases[] = {
      {0, -96, -963}, {1, -90, -903}, {16384, -6, -60}, {32767, 0, 0}, {32768, 0, 0},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(AmplitudeToDb(c.amplitude, 16), c.db) << c.amplitude;
    EXPECT_EQ(AmplitudeToTenthDb(c.amplitude, 16), c.tenths) << c.amplitude;
  }
}

TEST(DecibelRoutines, NeverAboveFullScaleForSixteenBits) {
  for (uint32_t a = 0; a <= 32768; ++a) {
    ASSERT_LE(AmplitudeToTenthDb(a, 16), 0) << a;
    ASSERT_LE(AmplitudeToDb(a, 16), 0) << a;
  }
}

// Steady input until the smoothing has settled.
TEST_F(MeasureAudio, SteadyBlocksSettleOnTheirReadings) {
  struct TCase {
    const char* name;
    TMeterMode mode;
    TBlock block;
    TLevelReadings expected;
  };
  const TCase cases[] = {
      {"peak_full_scale_32767", mmPeak, SquareBlock(32767), {0, 0, 0, 0}},
      {"peak_full_scale_32768", mmPeak, SquareBlock(32768), {0, 0, 0, 0}},
      {"peak_silence", mmPeak, Silence(), {-963, -963, -960, -960}},
      {"qppm_full_scale_sine", mmQPPM, SineBlock(32767), {0, 0, 0, 0}},
      {"qppm_silence", mmQPPM, Silence(), {-933, -933, -930, -930}},
  };
  for (const TCase& c : cases) {
    TAudioMeasurement meter;
    meter.AutoFallback = true;
    LastOutputBuffer.Publish(c.block.data());
    TLevelReadings readings{};
    for (int tick = 0; tick < 300; ++tick) meter.Measure(c.mode, kTickMs, readings);
    EXPECT_EQ(readings, c.expected) << c.name;
  }
}

TEST_F(MeasureAudio, PeakReadsFullScaleAtOnceWhileTheLevelRisesAnEighthPerCall) {
  const TBlock full = SquareBlock(32767);
  // The right channel starts from an empty interval: (960 + 7 x level) / 8.
  const int32_t expectedLevelR[] = {-840, -735, -643};
  for (int32_t levelR : expectedLevelR) {
    const TLevelReadings r = MeasureBlock(full, mmPeak);
    EXPECT_EQ(r.PeakL, 0);
    EXPECT_EQ(r.PeakR, 0);
    EXPECT_EQ(r.LevelR, levelR);
  }
}

// Measures blocks of one magnitude, one per interval, as intervals run
// without a published block.
void MeasureSteady(TAudioMeasurement& meter, int32_t magnitude, int intervals,
                   TLevelReadings& readings) {
  const TBlock block = SquareBlock(magnitude);
  for (int i = 0; i < intervals; ++i) {
    meter.AnalysePeak(block.data(), kFrames);
    meter.Measure(kNoMode, kTickMs, readings);
  }
}

// Brings the left level to offset exactly 360 (reading -600): it settles at
// -592 (magnitude 36), then falls, unsmoothed, to the mean of one interval
// of three blocks at -599, -599 and -602 (the envelope of 36 has decayed
// below 33 by then).
void SetLevelToMinus600(TAudioMeasurement& meter) {
  TLevelReadings r{};
  MeasureSteady(meter, 36, 100, r);
  ASSERT_EQ(r.LevelL, -592);
  for (int32_t magnitude : {33, 33, 32}) {
    const TBlock b = SquareBlock(magnitude);
    meter.AnalysePeak(b.data(), kFrames);
  }
  meter.Measure(kNoMode, kTickMs, r);
  ASSERT_EQ(r.LevelL, -600);
}

TEST_F(MeasureAudio, RiseFromMinus600ClosesAnEighthAndRoundsTiesToEven) {
  struct TCase {
    int32_t magnitude;
    int32_t expected;
  };
  const TCase cases[] = {
      {10362, -538},  // -100: (860 + 7 x 360) / 8 = 422.5, that is -537.5
      {11335, -536},  // -92: (868 + 7 x 360) / 8 = 423.5, that is -536.5
  };
  for (const TCase& c : cases) {
    TAudioMeasurement meter;
    SetLevelToMinus600(meter);
    const TBlock block = SquareBlock(c.magnitude);
    meter.AnalysePeak(block.data(), kFrames);
    TLevelReadings r{};
    meter.Measure(kNoMode, kTickMs, r);
    EXPECT_EQ(r.LevelL, c.expected) << c.magnitude;
  }
}

// Peak hold and levels at offset exactly 900 (-60 tenths, magnitude
// 16384), falling from full scale with the fallback off, once the envelope
// has decayed to the new magnitude.
void SetLevelsAndHoldToMinus60(TAudioMeasurement& meter) {
  TLevelReadings r{};
  MeasureSteady(meter, 32767, 100, r);
  MeasureSteady(meter, 16384, 30, r);
  ASSERT_EQ(r, (TLevelReadings{-60, -60, -60, -60}));
}

TEST_F(MeasureAudio, WithoutBlocksTheFallbackDecaysLevelsAndHoldsByTheIntervalRate) {
  struct TCase {
    uint32_t intervalMs;
  };
  for (const TCase& c : {TCase{20}, TCase{11}, TCase{100}}) {
    TAudioMeasurement meter;
    SetLevelsAndHoldToMinus60(meter);
    meter.AutoFallback = true;
    const double g = 300.0 / c.intervalMs;
    double level = 900;
    double hold = 900;
    for (int call = 1; call <= 5; ++call) {
      level *= (0.75 + g) / (1 + g);
      hold *= g / (1 + g);
      LastOutputBuffer.Clear();
      TLevelReadings r{};
      meter.Measure(mmPeak, c.intervalMs, r);
      const int32_t expectedLevel = static_cast<int32_t>(std::nearbyint(level - 960));
      const int32_t expectedHold = static_cast<int32_t>(std::nearbyint(hold - 960));
      EXPECT_EQ(r, (TLevelReadings{expectedLevel, expectedLevel, expectedHold, expectedHold}))
          << "interval " << c.intervalMs << " call " << call;
    }
  }
}

TEST_F(MeasureAudio, HoldDroppingFrom900ToNothingWithInterval20Reads116Below) {
  SetLevelsAndHoldToMinus60(Meter);
  Meter.AutoFallback = true;
  // 900 x 15 / 16 = 843.75
  EXPECT_EQ(MeasureNothing(20).PeakL, -116);
}

TEST_F(MeasureAudio, ZeroIntervalSkipsTheFallbackInsteadOfFaulting) {
  SetLevelsAndHoldToMinus60(Meter);
  Meter.AutoFallback = true;
  // Only the decay of the empty interval: 900 x 0.75 = 675; the hold
  // falls to the empty interval's 0.
  EXPECT_EQ(MeasureNothing(0), (TLevelReadings{-285, -285, -960, -960}));
  // and the state stays sound for the next call
  EXPECT_EQ(MeasureBlock(SquareBlock(16384), mmPeak).PeakL, -60);
}

TEST_F(MeasureAudio, WithoutFallbackAnEmptyIntervalChangesNothing) {
  SetLevelsAndHoldToMinus60(Meter);
  TAudioMeasurement twin;
  SetLevelsAndHoldToMinus60(twin);

  const TLevelReadings untouched{1, 2, 3, 4};
  TLevelReadings r = untouched;
  LastOutputBuffer.Clear();
  Meter.Measure(mmPeak, kTickMs, r);
  EXPECT_EQ(r, untouched);
  // An empty QPPM block would divide by zero: it is not analysed either.
  const TBlock loud = SquareBlock(32767);
  Meter.AnalyseQppm(loud.data(), 0);
  Meter.AnalysePeak(nullptr, kFrames);
  Meter.AnalyseQppm(nullptr, kFrames);
  Meter.Measure(kNoMode, kTickMs, r);
  EXPECT_EQ(r, untouched);

  TLevelReadings a{};
  TLevelReadings b{};
  LastOutputBuffer.Publish(loud.data());
  Meter.Measure(mmPeak, kTickMs, a);
  twin.Measure(mmPeak, kTickMs, b);
  EXPECT_EQ(a, b);
}

TEST_F(MeasureAudio, QppmHistoryForgetsTheBlockBefore86Newer) {
  // One loud block among silent ones: RMS 23170 / sqrt(86) is -22 dB,
  // read as -19 dB; once it has left, the silence reads -93 dB.
  const TBlock loud = SineBlock(32767);
  const TBlock silent = Silence();
  TLevelReadings r = MeasureBlock(loud, mmQPPM);
  EXPECT_EQ(r.PeakL, -190);
  for (int call = 2; call <= 86; ++call) r = MeasureBlock(silent, mmQPPM);
  EXPECT_EQ(r.PeakL, -190);
  EXPECT_EQ(r.PeakR, -190);
  r = MeasureBlock(silent, mmQPPM);
  EXPECT_EQ(r.PeakL, -930);
  EXPECT_EQ(r.PeakR, -930);
}

TEST_F(MeasureAudio, QppmHistoryResumesAfterPeakMode) {
  const TBlock loud = SineBlock(32767);
  const TBlock silent = Silence();
  MeasureBlock(loud, mmQPPM);
  for (int call = 0; call < 50; ++call) MeasureBlock(silent, mmPeak);
  // The loud block is still one of the last 86 analysed in QPPM mode.
  EXPECT_EQ(MeasureBlock(silent, mmQPPM).PeakL, -190);
}

TEST_F(MeasureAudio, ChannelsAreMeasuredApart) {
  TBlock block = Silence();
  for (uint32_t i = 0; i < kFrames; ++i) block[2 * i + 1] = (i % 2 == 0) ? 16384 : -16384;
  TLevelReadings r{};
  for (int tick = 0; tick < 300; ++tick) r = MeasureBlock(block, mmPeak);
  EXPECT_EQ(r, (TLevelReadings{-963, -60, -960, -60}));
}

// The audio thread publishes while the GUI thread measures, as in the
// program; the ThreadSanitizer run checks the hand-over.
TEST_F(MeasureAudio, MeasuresWhileAnotherThreadPublishes) {
  const TBlock loud = SquareBlock(16384);
  const TBlock quiet = SquareBlock(1);
  std::atomic<bool> stop{false};  // written by the GUI thread
  std::thread audio([&] {
    for (uint64_t n = 0; !stop.load(std::memory_order_relaxed); ++n) {
      LastOutputBuffer.Publish((n % 2 == 0 ? loud : quiet).data());
    }
  });
  Meter.AutoFallback = true;
  int32_t loudest = -1000;
  for (int tick = 0; tick < 20000; ++tick) {
    TLevelReadings r{};
    Meter.Measure(tick % 100 < 50 ? mmPeak : mmQPPM, kTickMs, r);
    loudest = std::max({loudest, r.LevelL, r.LevelR, r.PeakL, r.PeakR});
  }
  stop = true;
  audio.join();
  // Nothing reads louder than the loud block: -6 dB peak, -3 dB QPPM.
  EXPECT_LE(loudest, -30);
}

}  // namespace
}  // namespace dizide
