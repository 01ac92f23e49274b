// SPDX-License-Identifier: MIT
// TMeterBitmapCache: the meter's off-screen bitmap kept from one tick to the
// next, with a record of what it shows: the readings, the bars' fills and
// the readings' texts. Against that record it works out which pixels a new
// drawing changes, so that the meter redraws and repaints only those, and
// nothing for readings it already shows. Beyond the black of a new bitmap
// it draws nothing itself.
#pragma once

#include <QImage>
#include <QRect>
#include <QRegion>
#include <QSize>
#include <array>
#include <cstdint>
#include <string>

#include "meter/AudioLevelMeterBar.h"

namespace dizide {

// What a drawing of one set of readings puts where it changes from tick to
// tick, each array in the order PeakL, PeakR, LevelL, LevelR.
struct TMeterPicture {
  std::array<int32_t, 4> Readings{};  // tenths of a dB
  std::array<TBarFills, 4> Bars{};
  std::array<std::string, 4> Texts;
};

class TMeterBitmapCache {
 public:
  const QImage& Bitmap() const { return FBitmap; }
  QImage& Bitmap() { return FBitmap; }

  // Makes the bitmap black and Size big unless it is that size already;
  // either way the record is forgotten. True when the bitmap is new.
  bool Fit(QSize Size);
  // The next drawing is a whole one: after a new layout or look.
  void Forget() { FRecorded = false; }

  // True when the bitmap shows exactly these readings.
  bool Shows(const std::array<int32_t, 4>& Readings) const {
    return FRecorded && Readings == FShown.Readings;
  }
  // The pixels of the bitmap in which a drawing of Picture differs from what
  // it shows; all of them when nothing is recorded. TextBoxes holds, per
  // reading, the box its text's ink stays within.
  QRegion ChangedArea(const TMeterPicture& Picture, const std::array<QRect, 4>& TextBoxes) const;
  // Picture is now what the bitmap shows.
  void Record(const TMeterPicture& Picture);
  bool Recorded() const { return FRecorded; }

  // Keeps the bitmap's pixels in Area, before a drawing there.
  void KeepPixels(const QRegion& Area);
  // Of Area, where the bitmap's pixels now differ from those kept: around
  // each of Area's rectangles, the least rectangle that holds its changes.
  QRegion ChangedSinceKept(const QRegion& Area) const;

 private:
  QImage FBitmap;
  QImage FKept;  // pixels of the bitmap kept before a drawing, where it drew
  bool FRecorded = false;
  TMeterPicture FShown;
};

}  // namespace dizide
