// SPDX-License-Identifier: MIT
#include "meter/ImageChanges.h"

#include <algorithm>

namespace dizide {

// Narrows each row of Area from both ends and joins what still differs into one box.
QRect ChangedWithin(const QImage& Before, const QImage& After, const QRect& Area) {
  // The bounds start inside out, so the first differing row sets all four and no difference leaves
  // the rectangle empty.
  int left = Area.right() + 1;
  int right = Area.left() - 1;
  int top = Area.bottom() + 1;
  int bottom = Area.top() - 1;
  for (int y = Area.top(); y <= Area.bottom(); ++y) {
    const QRgb* a = PixelRow(Before, y);
    const QRgb* b = PixelRow(After, y);
    int x = Area.left();
    while (x <= Area.right() && a[x] == b[x]) ++x;
    if (x > Area.right()) continue;
    // Needs no bounds check, as the pixel at x differs and stops the walk.
    int last = Area.right();
    while (a[last] == b[last]) --last;
    left = std::min(left, x);
    right = std::max(right, last);
    top = std::min(top, y);
    bottom = y;
  }
  return QRect(QPoint(left, top), QPoint(right, bottom));
}

}  // namespace dizide
