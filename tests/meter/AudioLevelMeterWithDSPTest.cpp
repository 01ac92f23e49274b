// SPDX-License-Identifier: MIT
// The metered display: its tick interval, the mode switch by a click,
// measuring only while its parent is shown, and the ticks on the timeline of
// the blocks sent, fed through the real LastOutputBuffer.
#include <gtest/gtest.h>

#include <QTest>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <vector>

#include "audio/buffer/LastOutputBuffer.h"
#include "meter/AudioLevelMeterWithDSP.h"

namespace dizide {
namespace {

std::vector<int16_t> SineBlock(double amplitude) {
  std::vector<int16_t> block(kSamplesPerBuffer);
  for (std::size_t i = 0; i < kFramesPerBuffer; ++i) {
    const double v = amplitude * std::sin(2 * M_PI * i / 64.0);
    block[2 * i] = block[2 * i + 1] = static_cast<int16_t>(std::lround(v));
  }
  return block;
}

// A shown window with a meter placed as the main window places it.
struct TMeteredWindow {
  explicit TMeteredWindow(TMeterMode mode) {
    Window.resize(800, 600);
    Window.show();
    Meter = new TAudioLevelMeterEx(&Window, mode);
    Meter->move(250, 218);
    Meter->SetOrientation(false);
    Meter->show();
  }
  void Tick(int ticks) {
    for (int i = 0; i < ticks; ++i) Meter->UpdateMeter(nullptr);
  }

  QWidget Window;
  TAudioLevelMeterEx* Meter;  // owned by Window
};

class LevelMeterEx : public ::testing::Test {
 protected:
  void SetUp() override { LastOutputBuffer.Clear(); }
  void TearDown() override { LastOutputBuffer.Clear(); }
  void Publish(const std::vector<int16_t>& block) { LastOutputBuffer.Publish(block.data()); }
};

TEST_F(LevelMeterEx, TickIntervalIs11AndNeverBelow10) {
  TMeteredWindow w(mmPeak);
  EXPECT_EQ(w.Meter->TimerInterval(), 11u);
  struct TCase {
    uint32_t written;
    uint32_t read;
  };
  const TCase cases[] = {{5, 10}, {10, 10}, {25, 25}, {0, 10}, {0xFFFFFFFFu, 0x7FFFFFFFu}};
  for (const TCase& c : cases) {
    w.Meter->SetTimerInterval(c.written);
    EXPECT_EQ(w.Meter->TimerInterval(), c.read) << c.written;
  }
}

TEST_F(LevelMeterEx, TwoClicksReturnToTheStartingMode) {
  for (TMeterMode start : {mmPeak, mmQPPM}) {
    TMeteredWindow w(start);
    const TMeterMode other = start == mmPeak ? mmQPPM : mmPeak;
    EXPECT_EQ(w.Meter->ModeText(), ModeCaption(start));
    QTest::mouseClick(w.Meter, Qt::LeftButton);
    EXPECT_EQ(w.Meter->Mode(), other);
    EXPECT_EQ(w.Meter->ModeText(), ModeCaption(other));
    QTest::mouseClick(w.Meter, Qt::LeftButton);
    EXPECT_EQ(w.Meter->Mode(), start);
    EXPECT_EQ(w.Meter->ModeText(), ModeCaption(start));
  }
  EXPECT_EQ(ModeCaption(mmPeak), "Peak");
  EXPECT_EQ(ModeCaption(mmQPPM), "QPPM");
}

TEST_F(LevelMeterEx, LevelsCarryOnAcrossAModeSwitch) {
  TMeteredWindow w(mmPeak);
  Publish(SineBlock(32767));
  w.Tick(100);
  const int32_t fullScale = BarLength(384, 0);
  EXPECT_EQ(w.Meter->LevelBarL().BarLen(), fullScale);
  w.Meter->ToggleMode(nullptr);
  w.Tick(1);
  // The RMS plus 3 dB of a full-scale sine reads 0 dB too: no fall to the floor.
  EXPECT_EQ(w.Meter->LevelBarL().BarLen(), fullScale);
  EXPECT_EQ(w.Meter->LevelBarR().BarLen(), fullScale);
}

TEST_F(LevelMeterEx, HiddenParentNeitherMeasuresNorDraws) {
  TMeteredWindow hidden(mmQPPM);
  TMeteredWindow shown(mmQPPM);
  Publish(SineBlock(8000));
  hidden.Tick(5);
  shown.Tick(5);

  hidden.Window.hide();
  const QImage before = hidden.Meter->Bitmap().copy();
  Publish(SineBlock(32767));
  hidden.Tick(40);
  EXPECT_EQ(hidden.Meter->Bitmap(), before);

  // Had the hidden meter measured, its levels and QPPM history would have
  // moved on from those of its twin.
  hidden.Window.show();
  hidden.Tick(1);
  shown.Tick(1);
  EXPECT_EQ(hidden.Meter->Bitmap(), shown.Meter->Bitmap());
}

TEST_F(LevelMeterEx, MeterWithoutParentDoesNothing) {
  TAudioLevelMeterEx meter(nullptr, mmPeak);
  meter.show();
  const QImage before = meter.Bitmap().copy();
  Publish(SineBlock(32767));
  meter.UpdateMeter(nullptr);
  EXPECT_EQ(meter.Bitmap(), before);
}

TEST_F(LevelMeterEx, UnknownModeShowsNoCaptionAndDecays) {
  TMeteredWindow w(static_cast<TMeterMode>(5));
  EXPECT_EQ(w.Meter->ModeText(), "");
  Publish(SineBlock(32767));
  w.Tick(30);
  for (const TAudioLevelMeterBar* bar : {&w.Meter->LevelBarL(), &w.Meter->LevelBarR(),
                                         &w.Meter->PeakBarL(), &w.Meter->PeakBarR()}) {
    EXPECT_LE(bar->BarLen(), 1);
  }
}

// The blocks in this test are sent at gSentNs.
int64_t gSentNs = 0;
int64_t TestClock() noexcept { return gSentNs; }

struct TSent {
  int64_t SentNs;
  std::vector<int16_t> Block;
};

constexpr int64_t kTickNs = 11000000;
constexpr int64_t kBlockNs = 11609977;  // 512 frames at 44.1 kHz
constexpr int64_t kFrameNs = 33333333;

// Frames of the meter over blocks sent every kBlockNs, at the moments
// frames (from the first block on), each made after the blocks sent by
// then; at each the meter's readings equal those of a measurement of the
// test's own fed at every 11 ms tick since the meter's first with the block
// sent last at the tick's moment. atFrame(i) follows frame i.
void ExpectTicksOnTheBlocksTimeline(TMeteredWindow& w, const std::vector<TSent>& sent,
                                    const std::vector<int64_t>& frames,
                                    const std::function<void(std::size_t frame)>& atFrame = [](std::size_t) {}) {
  TAudioMeasurement reference;
  reference.AutoFallback = true;
  TLevelReadings expected{};
  const int64_t start = sent.front().SentNs;
  int64_t nextTick = start;
  std::size_t published = 0;
  for (std::size_t f = 0; f < frames.size(); ++f) {
    const int64_t now = start + frames[f];
    for (; published < sent.size() && sent[published].SentNs <= now; ++published) {
      gSentNs = sent[published].SentNs;
      LastOutputBuffer.Publish(sent[published].Block.data(), TestClock);
    }
    w.Meter->MeasureDueTicks(LastOutputBuffer.Collect(now));
    for (; nextTick <= now; nextTick += kTickNs) {
      const auto at = std::find_if(sent.rbegin(), sent.rend(), [&](const TSent& s) { return s.SentNs <= nextTick; });
      reference.Measure(w.Meter->Mode(), 11, at->Block.data(), expected);
    }
    ASSERT_EQ(w.Meter->Readings(), expected) << "frame " << f;
    ASSERT_EQ(w.Meter->NextTickNs(), nextTick) << "frame " << f;
    atFrame(f);
  }
}

// count frames kFrameNs apart from first on.
void AddFrames(std::vector<int64_t>& frames, int64_t first, int count, int64_t apartNs = kFrameNs) {
  for (int i = 0; i < count; ++i) frames.push_back(first + i * apartNs);
}

TEST_F(LevelMeterEx, MeasuresEachTickWithTheBlockSentLastAtItsMoment) {
  for (TMeterMode mode : {mmPeak, mmQPPM}) {
    SCOPED_TRACE(ModeCaption(mode));
    LastOutputBuffer.Clear();
    TMeteredWindow w(mode);
    // A rising and falling level, a block every 11.6 ms from one second on.
    std::vector<TSent> sent;
    for (int b = 0; b < 300; ++b) sent.push_back({1000000000 + b * kBlockNs, SineBlock(100.0 * (b % 60) * (b % 60))});
    std::vector<int64_t> frames;
    AddFrames(frames, 0, 100);
    ExpectTicksOnTheBlocksTimeline(w, sent, frames);
  }
}

// On silence the readings come to rest, before the measurement does: the
// window may then rest and make a frame only once a second, whose ticks
// still give what every tick in its time would have; sound unsettles them.
TEST_F(LevelMeterEx, SettlesOnSilenceAndWakesOnSound) {
  for (TMeterMode mode : {mmPeak, mmQPPM}) {
    SCOPED_TRACE(ModeCaption(mode));
    LastOutputBuffer.Clear();
    TMeteredWindow w(mode);
    // Loud for 0.2 s, silent for 10.2 s, then loud again.
    std::vector<TSent> sent;
    for (int b = 0; b <= 900; ++b) sent.push_back({1000000000 + b * kBlockNs, SineBlock(b < 20 || b == 900 ? 20000 : 0)});
    // Frames every 33 ms until the readings settle, then once a second,
    // then every 33 ms from 10.3 s on.
    std::vector<int64_t> frames;
    AddFrames(frames, 0, 150);
    AddFrames(frames, 5000000000, 5, 1000000000);
    AddFrames(frames, 10300000000, 10);
    std::optional<std::size_t> settledAt;
    ExpectTicksOnTheBlocksTimeline(w, sent, frames, [&](std::size_t frame) {
      if (!settledAt && w.Meter->Settled()) settledAt = frame;
      if (settledAt && frames[frame] < 10400000000) {
        EXPECT_TRUE(w.Meter->Settled()) << "frame " << frame << " once settled at " << *settledAt;
      }
    });
    ASSERT_TRUE(settledAt.has_value());
    EXPECT_LT(*settledAt, 150u) << "settled within 5 s of silence";
    EXPECT_FALSE(w.Meter->Settled());
  }
}

TEST_F(LevelMeterEx, CaptionIsDrawnOnlyUnderUprightBars) {
  TMeteredWindow peak(mmPeak);
  TMeteredWindow qppm(mmQPPM);
  peak.Meter->DrawLevels(-100, -100, -200, -200);
  qppm.Meter->DrawLevels(-100, -100, -200, -200);
  EXPECT_EQ(peak.Meter->Bitmap(), qppm.Meter->Bitmap());

  peak.Meter->SetOrientation(true);
  qppm.Meter->SetOrientation(true);
  peak.Meter->DrawLevels(-100, -100, -200, -200);
  qppm.Meter->DrawLevels(-100, -100, -200, -200);
  EXPECT_NE(peak.Meter->Bitmap(), qppm.Meter->Bitmap());
}

}  // namespace
}  // namespace dizide
