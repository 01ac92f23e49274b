// SPDX-License-Identifier: MIT
// Where two pictures of one size differ: what a drawing changed in a
// bitmap, or where a text drawn onto black left ink; and the rows of
// pixels that such work walks.
#pragma once

#include <QImage>
#include <QRect>

namespace dizide {

// Row Y of a 32-bit image, as its pixels.
inline const QRgb* PixelRow(const QImage& Image, int Y) {
  return reinterpret_cast<const QRgb*>(Image.constScanLine(Y));
}
inline QRgb* PixelRow(QImage& Image, int Y) { return reinterpret_cast<QRgb*>(Image.scanLine(Y)); }

// The least rectangle within Area that holds every pixel in which Before
// and After, 32-bit images of one size, differ; empty when none does.
QRect ChangedWithin(const QImage& Before, const QImage& After, const QRect& Area);

}  // namespace dizide
