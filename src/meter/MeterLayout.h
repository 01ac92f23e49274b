// SPDX-License-Identifier: MIT
// The level meter's geometry: from the control's size, its orientation and
// the pixel sizes of its fonts to the place of everything it draws (bars,
// scale, letters, readings, scale labels and mode caption). It draws
// nothing and knows no widget: the meter asks it once per layout, and for
// the caption's place when it draws the caption, and draws where it says.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <array>
#include <cstddef>
#include <cstdint>

#include "meter/AudioLevelMeterBar.h"

namespace dizide {

// The point sizes of the meter's fonts; some places follow them as pixels.
constexpr int kMeterReadingPointSize = 7;  // letters and readings
constexpr int kMeterCaptionPointSize = 8;  // mode caption
constexpr int kMeterLabelPointSize = 6;    // scale labels

constexpr std::size_t kMeterScaleTicks = 10;
constexpr std::size_t kMeterScaleLabelCount = 8;  // +9 dB down to -60 dB

// Scale length, then the tick positions along the scale in pixels.
using TMeterScale = std::array<int32_t, kMeterScaleTicks>;

// What the layout needs of the fonts, as a canvas on the meter's bitmap
// reports them.
struct TMeterFontSizes {
  int ReadingPx = 0;       // pixel size of the readings' font
  int ReadingLinePx = 0;   // height of a line in it
  int CaptionPx = 0;       // pixel size of the caption's font
  int LabelPx = 0;         // pixel size of the scale labels' font
};

// A one-pixel line from From towards To, To itself not drawn.
struct TMeterLine {
  QPoint From;
  QPoint To;
  bool operator==(const TMeterLine&) const = default;
};

// A scale label, its text padded to line up with the others, at its top
// left corner.
struct TMeterLabel {
  const char* Text;
  QPoint At;
};

struct TMeterLayout {
  // The size laid out: the one asked for, made odd across the bars so that
  // they sit symmetrically about the middle line.
  QSize Size;
  // The bars' rectangles, Right and Bottom exclusive.
  TRect PeakL, PeakR, LevelL, LevelR;
  // Pixels from the scale's start to its +9 dB end; 0 or less when the
  // size has no room for a scale, which then keeps the last one.
  int32_t ScaleLength = 0;
  TMeterScale Scale{383, 350, 317, 284, 241, 204, 168, 132, 110, 90};
  // The rails along both sides of the bars, below and above 0 dB, and
  // the ticks across them: +9 dB, 0 dB, then down the scale.
  std::array<TMeterLine, 2> RailsBelow0dB;
  std::array<TMeterLine, 2> RailsAbove0dB;
  std::array<std::array<TMeterLine, 2>, kMeterScaleTicks> Ticks;
  // Top left corners of the letters "L" and "R".
  std::array<QPoint, 2> Letters;
  // Top left corners of the readings' texts: PeakL, PeakR, LevelL, LevelR.
  std::array<QPoint, 4> Readings;
  // The boxes the readings' texts' ink stays within, in the same order: a
  // line high with the ink's margin, and on to the right edge, as nothing
  // stands right of a reading.
  std::array<QRect, 4> ReadingBoxes;
  // The scale labels, +9 dB first.
  std::array<TMeterLabel, kMeterScaleLabelCount> Labels;
};

// The meter laid out for Size, upright or lying, with fonts of Fonts.
// LastScale is kept when Size has no room for a scale.
TMeterLayout LayOutMeter(QSize Size, bool Upright, const TMeterFontSizes& Fonts,
                         const TMeterScale& LastScale);

// Top left corner of the mode caption under upright bars in a meter of
// Size, for a caption CaptionWidthPx wide in the control's own font, by
// which it is centred. Apart from the layout, as the caption and the
// control's font change on their own.
QPoint MeterCaptionPlace(QSize Size, const TMeterFontSizes& Fonts, int CaptionWidthPx);

}  // namespace dizide
