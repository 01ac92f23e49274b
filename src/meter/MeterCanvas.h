// SPDX-License-Identifier: MIT
// The two drawing primitives the meter is made of, with the meter's own
// rectangle and line rules: a rectangle's Right and Bottom are exclusive,
// and a line leaves out its end point; and the rounding of the meter's
// pixel positions.
#pragma once

#include <QColor>
#include <QPainter>
#include <QRect>
#include <cmath>
#include <cstdint>

#include "meter/RoundToInt.h"

namespace dizide {

// Fills Left..Right-1 x Top..Bottom-1 solid; an empty or inverted
// rectangle fills nothing.
inline void FillRect(QPainter& Canvas, int Left, int Top, int Right, int Bottom, QRgb Colour) {
  if (Right <= Left || Bottom <= Top) return;
  Canvas.fillRect(QRect(Left, Top, Right - Left, Bottom - Top), QColor(Colour));
}

// A one-pixel horizontal (Y1 == Y2) or vertical (X1 == X2) line from
// (X1, Y1) towards (X2, Y2), the end point itself not drawn.
inline void DrawLine(QPainter& Canvas, int X1, int Y1, int X2, int Y2, QRgb Colour) {
  const auto span = [](int from, int to, int& low, int& high) {
    low = to >= from ? from : to + 1;
    high = to >= from ? to : from + 1;
  };
  int low = 0;
  int high = 0;
  if (Y1 == Y2) {
    span(X1, X2, low, high);
    FillRect(Canvas, low, Y1, high, Y1 + 1, Colour);
  } else {
    span(Y1, Y2, low, high);
    FillRect(Canvas, X1, low, X1 + 1, high, Colour);
  }
}

}  // namespace dizide
