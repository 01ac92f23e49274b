// SPDX-License-Identifier: MIT
// The painted meter, checked by the pixels of its off-screen bitmap: layout,
// scale, bar lengths and colours, texts, both orientations, the idle
// animation, the skipped repaint of an unchanged tick and the redraw of only
// what changed.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QImage>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <array>
#include <random>
#include <string>
#include <vector>

#include "meter/AudioLevelMeterGUI.h"
#include "support/EventLoopWait.h"

namespace dizide {
namespace {

constexpr QRgb kBlack = qRgb(0, 0, 0);
constexpr QRgb kWhite = qRgb(255, 255, 255);
constexpr QRgb kRailLow = qRgb(64, 64, 64);
constexpr QRgb kRailHigh = qRgb(255, 85, 85);
constexpr QRgb kTick = qRgb(192, 192, 192);
constexpr QRgb kGreen = qRgb(163, 212, 5);
constexpr QRgb kYellow = qRgb(240, 240, 21);
constexpr QRgb kRed = qRgb(255, 64, 64);
constexpr QRgb kDimGreen = qRgb(112, 164, 3);
constexpr QRgb kDimYellow = qRgb(170, 192, 5);
constexpr QRgb kDimRed = qRgb(255, 32, 32);

// The meter without its idle animation, so that only the test draws.
class TStillMeter : public TAudioLevelMeterGUI {
 public:
  using TAudioLevelMeterGUI::TAudioLevelMeterGUI;
  void UpdateMeter(QObject*) override {}
  // The next drawing draws everything afresh.
  void Forget() { Invalidate(); }
};

class LevelMeterGUI : public ::testing::Test {
 protected:
  void SetUp() override {
    Window.resize(800, 600);
    Window.show();
    Meter = new TStillMeter(&Window);
    Meter->move(250, 218);
    Meter->show();  // the first layout
  }

  QRgb Pixel(int x, int y) const { return Meter->Bitmap().pixel(x, y); }

  QWidget Window;
  TAudioLevelMeterGUI* Meter = nullptr;  // owned by Window
};

TEST_F(LevelMeterGUI, LaysOutTheDefaultHorizontalMeter) {
  EXPECT_EQ(Meter->size(), QSize(450, 63));
  EXPECT_EQ(Meter->Bitmap().size(), QSize(450, 63));
  EXPECT_EQ(Meter->ScaleLength(), 383);
  const std::array<int32_t, 10> scale{383, 350, 317, 284, 240, 204, 167, 131, 93, 53};
  EXPECT_EQ(Meter->Scale(), scale);
  EXPECT_EQ(Meter->PeakBarL().Rect(), (TRect{20, 6, 420, 12}));
  EXPECT_EQ(Meter->LevelBarL().Rect(), (TRect{20, 15, 420, 28}));
  EXPECT_EQ(Meter->LevelBarR().Rect(), (TRect{20, 36, 420, 48}));
  EXPECT_EQ(Meter->PeakBarR().Rect(), (TRect{20, 51, 420, 58}));
}

TEST(LevelMeterLayout, WaitsForTheFirstChangeOfBounds) {
  QWidget window;
  window.show();
  TStillMeter meter(&window);  // a child of a shown window starts hidden
  EXPECT_EQ(meter.size(), QSize(450, 63));
  EXPECT_TRUE(meter.Bitmap().isNull());
  EXPECT_EQ(meter.LevelBarL().Rect(), TRect{});
  meter.DrawLevels(0, 0, 0, 0);  // nothing to draw into yet
  EXPECT_TRUE(meter.Bitmap().isNull());
  meter.show();
  EXPECT_EQ(meter.Bitmap().size(), QSize(450, 63));
  EXPECT_EQ(meter.LevelBarL().Rect(), (TRect{20, 15, 420, 28}));
}

TEST_F(LevelMeterGUI, DrawsRailsAndTicksOfTheScale) {
  Meter->DrawLevels(-963, -963, -963, -963);
  struct TCase {
    int x, y;
    QRgb colour;
  };
  const TCase cases[] = {
      // rails: grey up to the 0 dB tick, red from it to the +9 dB end
      {21, 5, kRailLow}, {369, 5, kRailLow}, {370, 5, kRailHigh}, {403, 5, kRailHigh},
      {404, 5, kBlack}, {21, 58, kRailLow}, {369, 58, kRailLow}, {370, 58, kRailHigh},
      {403, 58, kRailHigh}, {404, 58, kBlack},
      // ticks span rows 6..19 and 44..57, the end point of each line left out
      {403, 6, kRailHigh}, {403, 19, kRailHigh}, {403, 20, kBlack}, {403, 44, kRailHigh},
      {403, 57, kRailHigh}, {403, 43, kBlack}, {370, 12, kWhite}, {370, 50, kWhite},
      {337, 12, kTick}, {304, 12, kTick}, {260, 12, kTick}, {224, 12, kTick},
      {187, 12, kTick}, {151, 12, kTick}, {113, 12, kTick}, {73, 12, kTick},
      {73, 50, kTick}, {74, 12, kBlack}, {72, 12, kBlack},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(Pixel(c.x, c.y), c.colour) << c.x << "," << c.y;
  }
}

TEST(BarLength, MapsReadingsOntoA384PixelBar) {
  struct TCase {
    int32_t level;
    int32_t pixels;
  };
  const TCase cases[] = {{90, 384}, {0, 351}, {-180, 285}, {-963, 0}, {-1000, -13}};
  for (const TCase& c : cases) EXPECT_EQ(BarLength(384, c.level), c.pixels) << c.level;
}

// The colour expected at column x of a bright bar that ends at barEnd:
// green to the -18 dB mark (x 305), yellow to the 0 dB mark (371), red
// beyond it after a one-pixel gap, but red only for readings of 0 or more.
QRgb ExpectedLevelColour(int x, int barEnd, int32_t level) {
  if (x >= barEnd) return x == 20 && barEnd == 20 ? kGreen : kBlack;
  if (x < 305) return kGreen;
  if (level < 0) return kYellow;
  if (x < 371) return kYellow;
  return x == 371 ? kBlack : kRed;
}

TEST_F(LevelMeterGUI, LevelBarsShowTheirPartsInBrightColours) {
  const int32_t levels[] = {90, 30, 0, -1, -100, -180, -500, -962, -963};
  for (int32_t level : levels) {
    Meter->DrawLevels(-963, -963, level, level);
    const int barEnd = 20 + BarLength(384, level);
    for (int y : {20, 40}) {  // rows of the left and the right level bar
      for (int x = 20; x < 410; ++x) {
        ASSERT_EQ(Pixel(x, y), ExpectedLevelColour(x, barEnd, level))
            << "level " << level << " at " << x << "," << y;
      }
    }
  }
}

TEST_F(LevelMeterGUI, BarOfSilenceIsAOnePixelStrip) {
  Meter->DrawLevels(-963, -963, -963, -963);
  EXPECT_EQ(Pixel(20, 20), kGreen);
  EXPECT_EQ(Pixel(21, 20), kBlack);
  EXPECT_EQ(Pixel(20, 8), kDimGreen);
  EXPECT_EQ(Pixel(21, 8), kBlack);
  Meter->DrawLevels(-964, -964, -964, -964);
  EXPECT_EQ(Pixel(20, 20), kBlack);
  EXPECT_EQ(Pixel(20, 8), kBlack);
}

TEST_F(LevelMeterGUI, PeakBarsUseTheDimColours) {
  Meter->DrawLevels(90, 90, -963, -963);
  for (int y : {8, 54}) {
    EXPECT_EQ(Pixel(100, y), kDimGreen) << y;
    EXPECT_EQ(Pixel(350, y), kDimYellow) << y;
    EXPECT_EQ(Pixel(390, y), kDimRed) << y;
  }
}

TEST_F(LevelMeterGUI, EvenThicknessIsMadeOdd) {
  Meter->resize(450, 64);
  EXPECT_EQ(Meter->size(), QSize(450, 65));
  EXPECT_EQ(Meter->Bitmap().size(), QSize(450, 65));
  Meter->SetOrientation(true);
  Meter->resize(64, 450);
  EXPECT_EQ(Meter->size(), QSize(65, 450));
  EXPECT_EQ(Meter->Bitmap().size(), QSize(65, 450));
}

TEST_F(LevelMeterGUI, TooSmallForAScaleKeepsTheLastScale) {
  const std::array<int32_t, 10> scale = Meter->Scale();
  Meter->resize(60, 63);
  EXPECT_EQ(Meter->ScaleLength(), -7);
  EXPECT_EQ(Meter->Scale(), scale);
  Meter->DrawLevels(0, 0, 0, 0);  // draws without a fault
}

TEST_F(LevelMeterGUI, OrientationSwapsTheSidesAndTurnsTheBars) {
  Meter->SetOrientation(false);  // unchanged: nothing happens
  EXPECT_EQ(Meter->size(), QSize(450, 63));

  Meter->SetOrientation(true);
  EXPECT_EQ(Meter->size(), QSize(63, 450));
  EXPECT_TRUE(Meter->LevelBarL().Vertical());
  EXPECT_TRUE(Meter->PeakBarR().Vertical());
  EXPECT_EQ(Meter->ScaleLength(), 384);
  EXPECT_EQ(Meter->PeakBarL().Rect(), (TRect{6, 36, 12, 420}));
  EXPECT_EQ(Meter->LevelBarL().Rect(), (TRect{15, 36, 28, 420}));
  EXPECT_EQ(Meter->LevelBarR().Rect(), (TRect{36, 36, 48, 420}));
  EXPECT_EQ(Meter->PeakBarR().Rect(), (TRect{51, 36, 58, 420}));

  Meter->SetOrientation(false);
  EXPECT_EQ(Meter->size(), QSize(450, 63));
  EXPECT_FALSE(Meter->LevelBarL().Vertical());
  EXPECT_EQ(Meter->ScaleLength(), 383);
}

TEST_F(LevelMeterGUI, UprightBarsGrowFromTheBottom) {
  Meter->SetOrientation(true);
  Meter->DrawLevels(-963, -963, 90, 90);
  // bottom at 420: green 285 rows, yellow to row 69, red from the top
  // (overlapping the yellow by a row)
  struct TCase {
    int y;
    QRgb colour;
  };
  const TCase cases[] = {{420, kBlack}, {419, kGreen}, {135, kGreen}, {134, kYellow},
                         {70, kYellow}, {69, kRed},    {36, kRed},    {35, kBlack}};
  for (const TCase& c : cases) EXPECT_EQ(Pixel(21, c.y), c.colour) << c.y;

  Meter->DrawLevels(-963, -963, -963, -963);
  EXPECT_EQ(Pixel(21, 419), kBlack);  // silence shows nothing upright
  EXPECT_EQ(Pixel(8, 419), kBlack);
}

TEST(TenthsToStr, OneDecimalWithADecimalComma) {
  struct TCase {
    int32_t value;
    const char* text;
  };
  const TCase cases[] = {{-963, "-96,3"}, {-5, "-0,5"}, {5, "0,5"},   {-10, "-1,0"},
                         {0, "0,0"},      {-1, "-0,1"}, {30, "3,0"},  {90, "9,0"},
                         {-9, "-0,9"},    {-600, "-60,0"}};
  for (const TCase& c : cases) EXPECT_EQ(TAudioLevelMeterGUI::TenthsToStr(c.value), c.text);
}

// Rightmost column with ink in rows top..bottom, right of the bars.
int RightmostInk(const QImage& bitmap, int top, int bottom) {
  int rightmost = -1;
  for (int y = top; y <= bottom; ++y) {
    for (int x = 410; x < bitmap.width(); ++x) {
      if (bitmap.pixel(x, y) != kBlack) rightmost = std::max(rightmost, x);
    }
  }
  return rightmost;
}

TEST_F(LevelMeterGUI, OnlyPeakReadingsAboveZeroGetAPlus) {
  // The peak readings stand in rows 2..11 and 47..56, the levels in rows
  // 17..26 and 32..41, all from x 414 on.
  Meter->DrawLevels(30, 30, 30, 30);
  const int peakEnd = RightmostInk(Meter->Bitmap(), 2, 11);
  const int levelEnd = RightmostInk(Meter->Bitmap(), 17, 26);
  EXPECT_GE(peakEnd - levelEnd, 3) << "+3,0 is wider than 3,0";
  EXPECT_EQ(RightmostInk(Meter->Bitmap(), 47, 56), peakEnd);

  Meter->DrawLevels(-30, -30, -30, -30);
  EXPECT_EQ(RightmostInk(Meter->Bitmap(), 2, 11), RightmostInk(Meter->Bitmap(), 17, 26));
}

class TPaintCounter : public QObject {
 public:
  int Paints = 0;
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++Paints;
    return false;
  }
};

// Does the repaints of widget asked for so far: once its window is on the
// screen, Qt asks for them with posted update requests, and paints while it
// handles them.
void ProcessPending(const QWidget& widget) {
  const QWindow* window = widget.window()->windowHandle();
  EXPECT_TRUE(test::WaitUntil([&] { return window != nullptr && window->isExposed(); }, std::chrono::seconds(20)));
  QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
}

TEST_F(LevelMeterGUI, UnchangedReadingsRepaintNothing) {
  TPaintCounter counter;
  Meter->installEventFilter(&counter);
  Meter->DrawLevels(-100, -100, -200, -200);
  ProcessPending(*Meter);
  const int paints = counter.Paints;
  EXPECT_GE(paints, 1);
  Meter->DrawLevels(-100, -100, -200, -200);
  ProcessPending(*Meter);
  EXPECT_EQ(counter.Paints, paints);
  Meter->DrawLevels(-100, -100, -200, -201);
  ProcessPending(*Meter);
  EXPECT_GT(counter.Paints, paints);
}

// A tick redraws only what changed since the last one: whatever was drawn
// before, a meter shows the pixels of a meter that draws these readings
// first.
TEST(LevelMeterRedraw, EarlierReadingsLeaveNoTrace) {
  using TReadings = std::array<int32_t, 4>;  // peak L, peak R, level L, level R
  struct TCase {
    const char* name;
    bool upright;
    QSize size;
    std::vector<TReadings> before;
    TReadings last;
  };
  const TCase cases[] = {
      {"silence after full bars", false, {450, 63}, {{90, 90, 0, 0}, {-963, -963, -963, -963}},
       {-963, -963, -963, -963}},
      {"full bars after silence", false, {450, 63}, {{-963, -963, -963, -963}}, {90, 90, 0, 0}},
      {"bars moving under the labels", false, {450, 63},
       {{-600, -300, -900, -10}, {-10, -600, -300, -900}, {-300, -10, -600, -450}},
       {-450, -200, -700, -120}},
      {"the same readings again", false, {450, 63}, {{-120, -120, -240, -240}, {-963, 0, 0, -963}},
       {-120, -120, -240, -240}},
      {"upright", true, {450, 63}, {{90, 90, 0, 0}, {-500, -400, -700, -650}}, {-963, -963, -963, -963}},
      {"upright full bars", true, {450, 63}, {{-963, -963, -963, -963}}, {90, 90, 0, 0}},
      {"a wider meter", false, {600, 81}, {{90, 90, 0, 0}, {-300, -250, -400, -380}}, {-963, -10, -963, -20}},
  };
  QWidget window;
  window.resize(800, 800);
  window.show();
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    const auto meter = [&] {
      auto* m = new TStillMeter(&window);
      m->SetOrientation(c.upright);
      m->resize(c.upright ? c.size.transposed() : c.size);
      m->show();
      return m;
    };
    TStillMeter* used = meter();
    for (const TReadings& r : c.before) used->DrawLevels(r[0], r[1], r[2], r[3]);
    used->DrawLevels(c.last[0], c.last[1], c.last[2], c.last[3]);
    TStillMeter* fresh = meter();
    fresh->DrawLevels(c.last[0], c.last[1], c.last[2], c.last[3]);
    EXPECT_EQ(used->Bitmap(), fresh->Bitmap());
    delete used;
    delete fresh;
  }
}

// A new size lays the meter out again: the texts move with the scale.
TEST(LevelMeterRedraw, FollowsTheLayout) {
  QWidget window;
  window.resize(800, 800);
  window.show();
  TStillMeter used(&window);
  used.show();
  used.DrawLevels(-100, -100, -200, -200);
  used.resize(520, 71);
  used.DrawLevels(-100, -100, -200, -200);
  TStillMeter fresh(&window);
  fresh.resize(520, 71);
  fresh.show();
  fresh.DrawLevels(-100, -100, -200, -200);
  EXPECT_EQ(used.Bitmap(), fresh.Bitmap());
}

// A reading anywhere on the scale, often at the marks where the bars change
// colour and at the ends, and now and then a jump.
int32_t RandomReading(std::mt19937& random, int32_t was) {
  const auto uniform = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
  constexpr int32_t kMarks[] = {-964, -963, -962, -181, -180, -179, -1, 0, 1, 89, 90, 91};
  switch (uniform(0, 5)) {
    case 0: return kMarks[uniform(0, static_cast<int>(std::size(kMarks)) - 1)];
    case 1: return uniform(-1200, 150);
    default: return std::clamp(was + uniform(-25, 25), -1000, 120);  // music moves a little per tick
  }
}

// What the window's backing store holds where meter sits, once the repaints
// asked for are done.
QImage OnScreen(const QWidget& meter) {
  ProcessPending(meter);
  const QWidget* window = meter.window();
  const QPoint at = meter.mapTo(window, QPoint(0, 0));
  return window->screen()
      ->grabWindow(window->winId(), at.x(), at.y(), meter.width(), meter.height())
      .toImage()
      .convertToFormat(QImage::Format_RGB32);
}

// After every tick of a long seeded run, upright and lying, the bitmap and
// the screen show what a drawing of the same readings from scratch shows.
TEST(LevelMeterRedraw, EveryTickShowsWhatAFreshDrawingWould) {
  for (const bool upright : {false, true}) {
    SCOPED_TRACE(upright ? "upright" : "lying");
    QWidget window;
    window.resize(800, 800);
    window.show();
    TStillMeter used(&window);
    TStillMeter fresh(&window);
    used.move(20, 20);
    fresh.move(500, 20);  // apart: each has its own pixels on the screen
    for (TStillMeter* m : {&used, &fresh}) {
      m->SetOrientation(upright);
      m->show();
    }
    std::mt19937 random(upright ? 1963 : 2026);
    std::array<int32_t, 4> r{-963, -963, -963, -963};
    for (int tick = 0; tick < 600 && !testing::Test::HasFailure(); ++tick) {
      for (int32_t& reading : r) {
        if (random() % 3 != 0) reading = RandomReading(random, reading);
      }
      SCOPED_TRACE(testing::Message() << "tick " << tick << ": " << r[0] << " " << r[1] << " " << r[2] << " " << r[3]);
      used.DrawLevels(r[0], r[1], r[2], r[3]);
      fresh.Forget();
      fresh.DrawLevels(r[0], r[1], r[2], r[3]);
      ASSERT_TRUE(used.Bitmap() == fresh.Bitmap()) << "the bitmap";
      ASSERT_TRUE(OnScreen(used) == fresh.Bitmap()) << "the screen";
    }
  }
}

TEST(LevelMeterIdle, FlickersLowOnItsOwn) {
  QWidget window;
  window.show();
  TAudioLevelMeterGUI meter(&window);
  meter.show();
  for (int tick = 0; tick < 100; ++tick) {
    meter.UpdateMeter(nullptr);
    // levels -94.0 .. -91.9 dB, peaks -92.0 .. -89.3 dB
    ASSERT_GE(meter.LevelBarL().BarLen(), BarLength(384, -940));
    ASSERT_LE(meter.LevelBarL().BarLen(), BarLength(384, -919));
    ASSERT_GE(meter.PeakBarR().BarLen(), BarLength(384, -920));
    ASSERT_LE(meter.PeakBarR().BarLen(), BarLength(384, -893));
  }
  EXPECT_EQ(meter.Bitmap().pixel(20, 20), kGreen);
}

}  // namespace
}  // namespace dizide
