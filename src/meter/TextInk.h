// SPDX-License-Identifier: MIT
// TTextInk: the meter's texts, each drawn once onto black and kept as the
// ink it left. A text is then shown by copying its ink into the bitmap,
// which sets the very pixels a drawing of the text there would wherever
// the bitmap beneath the ink is black, as beneath the readings it is;
// where it is not, the text is drawn after all. The copy costs a fraction
// of a drawing, the meter shows new readings at every frame, and a text
// whose ink lies outside the clip costs nothing at all.
#pragma once

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPoint>
#include <QRect>
#include <QRegion>
#include <QSize>
#include <cstddef>
#include <string>
#include <unordered_map>

#include "meter/StaticTextCache.h"

namespace dizide {

// A text's ink stays within its laid-out line, give or take this much
// antialiasing.
constexpr int kTextInkMarginPx = 3;

class TTextInk {
 public:
  explicit TTextInk(std::size_t Capacity);

  // Shows Text with its top left corner at At in Canvas's bitmap, in
  // Canvas's font and pen colour, within Clip (the canvas's clip, in the
  // bitmap's pixels). The ink is kept per text and colour, for one font and
  // bitmap resolution: a new font or resolution draws the texts afresh, so
  // each font the meter uses has its ink of its own.
  void Show(QPainter& Canvas, QImage& Bitmap, const QRegion& Clip, QPoint At, const std::string& Text);

 private:
  struct TInk {
    QImage Image;   // the least rectangle holding the text's ink, on black
    QPoint Offset;  // of that rectangle from the text's top left corner
  };
  const TInk& InkOf(const std::string& Text, QRgb Colour);
  // A black image at the resolution of the ink kept.
  QImage BlackImage(int Width, int Height) const;
  // Where a text of Chars characters at At may leave ink: the drawing a
  // text's ink is taken from has this size.
  QRect Room(QPoint At, int Chars) const;
  static bool BlackBeneath(const QImage& Bitmap, const TInk& Ink, QPoint Corner, const QRegion& Area);
  static void CopyInk(QImage& Bitmap, const TInk& Ink, QPoint Corner, const QRegion& Area);

  std::size_t FCapacity;
  QFont FFont;          // the font and resolution the ink kept was drawn in
  QSize FDotsPerMeter;
  int FLineHeight = 0;  // of the font, at that resolution
  TStaticTextCache FTexts;
  std::unordered_map<std::string, TInk> FInks;  // by text and colour
};

}  // namespace dizide
