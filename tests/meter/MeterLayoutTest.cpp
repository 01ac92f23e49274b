// SPDX-License-Identifier: MIT
// The meter's geometry on its own: from size, orientation and font sizes to
// the places of bars, scale, letters, readings, labels and caption. The
// font sizes are those of the default font on the test screen (readings 9
// pixels with 10-pixel lines, caption 11, labels 8) and, for the wider
// meter, bigger ones.
#include <gtest/gtest.h>

#include <QPoint>
#include <QRect>
#include <QSize>
#include <array>

#include "meter/MeterLayout.h"

namespace dizide {
namespace {

constexpr TMeterFontSizes kFonts{9, 10, 11, 8};
constexpr TMeterScale kLyingScale{383, 350, 317, 284, 240, 204, 167, 131, 93, 53};
constexpr TMeterScale kUprightScale{384, 33, 66, 99, 143, 180, 216, 252, 290, 330};

TEST(MeterLayout, PlacesEveryPartForSizeOrientationAndFonts) {
  struct TCase {
    const char* name;
    QSize size;
    bool upright;
    TMeterFontSizes fonts;
    TMeterScale last;
    QSize laidOut;
    std::array<TRect, 4> bars;  // PeakL, LevelL, LevelR, PeakR
    int32_t length;
    TMeterScale scale;
    std::array<QPoint, 2> letters;
    std::array<QPoint, 4> readings;  // PeakL, PeakR, LevelL, LevelR
    std::array<QPoint, 8> labels;    // +9 dB down to -60 dB
  };
  const TCase cases[] = {
      {"the default lying meter", {450, 63}, false, kFonts, kUprightScale, {450, 63},
       {{{20, 6, 420, 12}, {20, 15, 420, 28}, {20, 36, 420, 48}, {20, 51, 420, 58}}}, 383, kLyingScale,
       {{{6, 13}, {6, 38}}}, {{{414, 2}, {414, 47}, {414, 17}, {414, 32}}},
       {{{393, 26}, {364, 26}, {331, 26}, {295, 26}, {253, 26}, {216, 26}, {179, 26}, {144, 26}}}},
      {"upright", {63, 450}, true, kFonts, kLyingScale, {63, 450},
       {{{6, 36, 12, 420}, {15, 36, 28, 420}, {36, 36, 48, 420}, {51, 36, 58, 420}}}, 384, kUprightScale,
       {{{16, 421}, {44, 421}}}, {{{5, 4}, {37, 4}, {5, 16}, {37, 16}}},
       {{{24, 31}, {25, 64}, {24, 97}, {24, 130}, {24, 174}, {24, 211}, {24, 247}, {24, 283}}}},
      {"an even thickness made odd", {450, 64}, false, kFonts, kLyingScale, {450, 65},
       {{{20, 6, 420, 12}, {20, 15, 420, 29}, {20, 37, 420, 50}, {20, 53, 420, 60}}}, 383, kLyingScale,
       {{{6, 14}, {6, 40}}}, {{{414, 2}, {414, 49}, {414, 18}, {414, 33}}},
       {{{393, 27}, {364, 27}, {331, 27}, {295, 27}, {253, 27}, {216, 27}, {179, 27}, {144, 27}}}},
      {"an even thickness made odd, upright", {64, 450}, true, kFonts, kUprightScale, {65, 450},
       {{{6, 36, 12, 420}, {15, 36, 29, 420}, {37, 36, 50, 420}, {53, 36, 60, 420}}}, 384, kUprightScale,
       {{{16, 421}, {46, 421}}}, {{{5, 4}, {38, 4}, {5, 16}, {38, 16}}},
       {{{24, 31}, {25, 64}, {24, 97}, {24, 130}, {24, 174}, {24, 211}, {24, 247}, {24, 283}}}},
      // No room for a scale: the last one stays, and the labels with it.
      {"too small for a scale", {60, 63}, false, kFonts, kLyingScale, {60, 63},
       {{{20, 6, 30, 12}, {20, 15, 30, 28}, {20, 36, 30, 48}, {20, 51, 30, 58}}}, -7, kLyingScale,
       {{{6, 13}, {6, 38}}}, {{{24, 2}, {24, 47}, {24, 17}, {24, 32}}},
       {{{393, 26}, {364, 26}, {331, 26}, {295, 26}, {253, 26}, {216, 26}, {179, 26}, {144, 26}}}},
      {"too small for a scale, upright", {63, 60}, true, kFonts, kUprightScale, {63, 60},
       {{{6, 36, 12, 30}, {15, 36, 28, 30}, {36, 36, 48, 30}, {51, 36, 58, 30}}}, -6, kUprightScale,
       {{{16, 31}, {44, 31}}}, {{{5, 4}, {37, 4}, {5, 16}, {37, 16}}},
       {{{24, 31}, {25, 64}, {24, 97}, {24, 130}, {24, 174}, {24, 211}, {24, 247}, {24, 283}}}},
      {"a wider meter with bigger fonts", {600, 81}, false, {12, 14, 15, 11}, kLyingScale, {600, 81},
       {{{20, 6, 570, 13}, {20, 16, 570, 36}, {20, 46, 570, 65}, {20, 68, 570, 76}}}, 533,
       {533, 487, 441, 395, 334, 284, 233, 183, 130, 74}, {{{6, 17}, {6, 49}}},
       {{{564, 3}, {564, 64}, {564, 23}, {564, 44}}},
       {{{542, 35}, {501, 35}, {455, 35}, {405, 35}, {346, 35}, {295, 35}, {245, 35}, {195, 35}}}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    const TMeterLayout layout = LayOutMeter(c.size, c.upright, c.fonts, c.last);
    EXPECT_EQ(layout.Size, c.laidOut);
    EXPECT_EQ(layout.PeakL, c.bars[0]);
    EXPECT_EQ(layout.LevelL, c.bars[1]);
    EXPECT_EQ(layout.LevelR, c.bars[2]);
    EXPECT_EQ(layout.PeakR, c.bars[3]);
    EXPECT_EQ(layout.ScaleLength, c.length);
    EXPECT_EQ(layout.Scale, c.scale);
    EXPECT_EQ(layout.Letters, c.letters);
    EXPECT_EQ(layout.Readings, c.readings);
    for (std::size_t i = 0; i < c.labels.size(); ++i) EXPECT_EQ(layout.Labels[i].At, c.labels[i]) << i;
  }
}

TEST(MeterLayout, LabelsAreThePaddedDecibelsDownTheScale) {
  const TMeterLayout layout = LayOutMeter({450, 63}, false, kFonts, kLyingScale);
  const char* texts[] = {" +9", "  0", " -9", "-18", "-30", "-40", "-50", "-60"};
  for (std::size_t i = 0; i < std::size(texts); ++i) EXPECT_STREQ(layout.Labels[i].Text, texts[i]);
}

// Rails along both sides of the bars, grey up to the 0 dB tick and red
// beyond it, and ticks 14 pixels long across them.
TEST(MeterLayout, RailsAndTicksOfTheDefaultMeters) {
  const TMeterLayout lying = LayOutMeter({450, 63}, false, kFonts, kLyingScale);
  EXPECT_EQ(lying.RailsBelow0dB, (std::array<TMeterLine, 2>{{{{20, 5}, {370, 5}}, {{20, 58}, {404, 58}}}}));
  EXPECT_EQ(lying.RailsAbove0dB, (std::array<TMeterLine, 2>{{{{370, 5}, {404, 5}}, {{370, 58}, {404, 58}}}}));
  const int lyingX[] = {403, 370, 337, 304, 260, 224, 187, 151, 113, 73};
  for (std::size_t k = 0; k < kMeterScaleTicks; ++k) {
    const int x = lyingX[k];
    EXPECT_EQ(lying.Ticks[k], (std::array<TMeterLine, 2>{{{{x, 6}, {x, 20}}, {{x, 57}, {x, 43}}}})) << k;
  }

  const TMeterLayout upright = LayOutMeter({63, 450}, true, kFonts, kUprightScale);
  EXPECT_EQ(upright.RailsBelow0dB, (std::array<TMeterLine, 2>{{{{5, 69}, {5, 420}}, {{58, 69}, {58, 420}}}}));
  EXPECT_EQ(upright.RailsAbove0dB, (std::array<TMeterLine, 2>{{{{5, 36}, {5, 69}}, {{58, 36}, {58, 69}}}}));
  const int uprightY[] = {36, 69, 102, 135, 179, 216, 252, 288, 326, 366};
  for (std::size_t k = 0; k < kMeterScaleTicks; ++k) {
    const int y = uprightY[k];
    EXPECT_EQ(upright.Ticks[k], (std::array<TMeterLine, 2>{{{{6, y}, {20, y}}, {{57, y}, {43, y}}}})) << k;
  }
}

// A reading's box starts 3 pixels up and left of its text, is a line high
// with 3 pixels above and below, and reaches 3 pixels past the right edge.
TEST(MeterLayout, ReadingBoxesHoldALineOfInkOnToTheRightEdge) {
  const TMeterLayout lying = LayOutMeter({450, 63}, false, kFonts, kLyingScale);
  EXPECT_EQ(lying.ReadingBoxes, (std::array<QRect, 4>{QRect(411, -1, 42, 16), QRect(411, 44, 42, 16),
                                                      QRect(411, 14, 42, 16), QRect(411, 29, 42, 16)}));
  const TMeterLayout upright = LayOutMeter({63, 450}, true, {9, 14, 11, 8}, kUprightScale);
  EXPECT_EQ(upright.ReadingBoxes, (std::array<QRect, 4>{QRect(2, 1, 64, 20), QRect(34, 1, 32, 20),
                                                        QRect(2, 13, 64, 20), QRect(34, 13, 32, 20)}));
}

TEST(MeterLayout, CaptionIsCentredByItsWidthUnderTheBars) {
  struct TCase {
    QSize size;
    int captionPx;
    int width;
    QPoint at;
  };
  const TCase cases[] = {
      {{63, 450}, 11, 28, {21, 434}},  // "Peak"
      {{63, 450}, 11, 34, {17, 434}},  // "QPPM"
      {{65, 450}, 11, 0, {38, 434}},   // no caption
      {{63, 600}, 15, 28, {21, 578}},
  };
  for (const TCase& c : cases) {
    const TMeterFontSizes fonts{9, 10, c.captionPx, 8};
    EXPECT_EQ(MeterCaptionPlace(c.size, fonts, c.width), c.at) << c.width;
  }
}

}  // namespace
}  // namespace dizide
