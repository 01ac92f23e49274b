// SPDX-License-Identifier: MIT
#include "meter/MeterBitmapCache.h"

#include <algorithm>
#include <utility>

#include "meter/ImageChanges.h"

namespace dizide {
namespace {

QRegion Box(int32_t Left, int32_t Top, int32_t Right, int32_t Bottom) {
  // QRect takes a width and a height, so exclusive edges subtract without a correction; equal
  // edges give an empty region.
  return QRegion(QRect(Left, Top, Right - Left, Bottom - Top));
}

// The pixels in which two fills of a bar differ: where only one edge moved,
// the strip between its two places, else both fills whole.
QRegion FillChange(const TBarFill& Was, const TBarFill& Is) {
  if (Was == Is) return {};
  const TRect& a = Was.Rect;
  const TRect& b = Is.Rect;
  if (Was.Colour == Is.Colour) {
    const bool rows = a.Top == b.Top && a.Bottom == b.Bottom;
    const bool columns = a.Left == b.Left && a.Right == b.Right;
    // With the left edge fixed, a right edge falling from 50 to 42 yields only columns 42 to 49;
    // the three cases below do the same for the other edges.
    if (rows && a.Left == b.Left) return Box(std::min(a.Right, b.Right), a.Top, std::max(a.Right, b.Right), a.Bottom);
    if (rows && a.Right == b.Right) return Box(std::min(a.Left, b.Left), a.Top, std::max(a.Left, b.Left), a.Bottom);
    if (columns && a.Bottom == b.Bottom) return Box(a.Left, std::min(a.Top, b.Top), a.Right, std::max(a.Top, b.Top));
    if (columns && a.Top == b.Top) return Box(a.Left, std::min(a.Bottom, b.Bottom), a.Right, std::max(a.Bottom, b.Bottom));
  }
  return Box(a.Left, a.Top, a.Right, a.Bottom) + Box(b.Left, b.Top, b.Right, b.Bottom);
}

QRegion BarChange(const TBarFills& Was, const TBarFills& Is) {
  QRegion changed;
  for (int i = 0; i < std::max(Was.Count, Is.Count); ++i) {
    // A fill present in only one of the two pictures appears or vanishes whole.
    if (i >= Was.Count || i >= Is.Count) {
      const TRect& r = (i < Was.Count ? Was : Is).Fill[i].Rect;
      changed += Box(r.Left, r.Top, r.Right, r.Bottom);
    } else {
      changed += FillChange(Was.Fill[i], Is.Fill[i]);
    }
  }
  return changed;
}

}  // namespace

void TMeterBitmapCache::KeepPixels(const QRegion& Area) {
  // Pixels outside the areas kept so far are uninitialised or left from earlier drawings, so
  // ChangedSinceKept is meaningful only within the Area last kept.
  if (FKept.size() != FBitmap.size() || FKept.format() != FBitmap.format()) {
    FKept = QImage(FBitmap.size(), FBitmap.format());
  }
  for (const QRect& r : Area) {
    for (int y = r.top(); y <= r.bottom(); ++y) {
      std::copy_n(PixelRow(std::as_const(FBitmap), y) + r.left(), r.width(), PixelRow(FKept, y) + r.left());
    }
  }
}

QRegion TMeterBitmapCache::ChangedSinceKept(const QRegion& Area) const {
  QRegion changed;
  for (const QRect& r : Area) {
    const QRect differing = ChangedWithin(FKept, FBitmap, r);
    if (differing.isValid()) changed += differing;
  }
  return changed;
}

bool TMeterBitmapCache::Fit(QSize Size) {
  // Forgotten even when the size stays, so the next ChangedArea returns the whole bitmap.
  FRecorded = false;
  if (FBitmap.size() == Size) return false;
  FBitmap = QImage(Size, QImage::Format_RGB32);
  FBitmap.fill(qRgb(0, 0, 0));
  return true;
}

QRegion TMeterBitmapCache::ChangedArea(const TMeterPicture& Picture,
                                       const std::array<QRect, 4>& TextBoxes) const {
  if (!FRecorded) return QRegion(FBitmap.rect());
  QRegion changed;
  for (std::size_t i = 0; i < Picture.Bars.size(); ++i) {
    changed += BarChange(FShown.Bars[i], Picture.Bars[i]);
    // The whole box counts, as it holds the ink of both the old text and the new.
    if (Picture.Texts[i] != FShown.Texts[i]) changed += TextBoxes[i];
  }
  // The reading boxes of LayOutMeter run past the right edge by the ink margin, and KeepPixels
  // copies rows without clipping, so the region must end at the bitmap.
  return changed & FBitmap.rect();
}

void TMeterBitmapCache::Record(const TMeterPicture& Picture) {
  FShown = Picture;
  FRecorded = true;
}

}  // namespace dizide
