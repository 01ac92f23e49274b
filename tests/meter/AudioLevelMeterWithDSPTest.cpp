// SPDX-License-Identifier: MIT
// The metered display: its timer interval, the mode switch by a click, and
// measuring only while its parent is shown, fed through the real
// LastOutputBuffer.
#include <gtest/gtest.h>

#include <QTest>
#include <QWidget>
#include <cmath>
#include <vector>

#include "audio/io/LastOutputBuffer.h"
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

TEST_F(LevelMeterEx, TimerIntervalIs11AndNeverBelow10) {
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
