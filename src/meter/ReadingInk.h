// SPDX-License-Identifier: MIT
// TReadingInk: the meter's reading texts, each drawn once onto black and
// kept as the ink it left. A reading is then shown by copying its ink into
// the bitmap, which sets the very pixels a drawing of the text there would
// wherever the bitmap beneath the ink is black, as the readings' place is;
// where it is not, the text is drawn after all. The copy costs a fraction
// of a drawing, and the meter shows new readings at every frame.
#pragma once

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPoint>
#include <QRegion>
#include <cstddef>
#include <string>
#include <unordered_map>

#include "meter/StaticTextCache.h"

namespace dizide {

class TReadingInk {
 public:
  explicit TReadingInk(std::size_t Capacity);

  // Shows Text with its top left corner at At in Canvas's bitmap, in
  // Canvas's font and pen, within Clip (the canvas's clip, in the bitmap's
  // pixels). The ink kept holds for one font, pen and bitmap resolution:
  // a change of any of them draws the texts afresh.
  void Show(QPainter& Canvas, QImage& Bitmap, const QRegion& Clip, QPoint At, const std::string& Text);

 private:
  struct TInk {
    QImage Image;   // the least rectangle holding the text's ink, on black
    QPoint Offset;  // of that rectangle from the text's top left corner
  };
  struct TLook {
    QFont Font;
    QRgb Colour = 0;
    int DotsPerMeterX = 0;
    int DotsPerMeterY = 0;
    bool operator==(const TLook&) const = default;
  };
  const TInk& InkOf(const std::string& Text);
  static bool BlackBeneath(const QImage& Bitmap, const TInk& Ink, QPoint Corner, const QRegion& Area);
  static void CopyInk(QImage& Bitmap, const TInk& Ink, QPoint Corner, const QRegion& Area);

  std::size_t FCapacity;
  TLook FLook;
  TStaticTextCache FTexts;
  std::unordered_map<std::string, TInk> FInks;
};

}  // namespace dizide
