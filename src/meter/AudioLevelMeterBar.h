// SPDX-License-Identifier: MIT
// TAudioLevelMeterBar: one bar of the level meter. It knows its rectangle in
// the meter's off-screen bitmap and paints a reading into it in the three
// colours of its set (green up to -18 dB, yellow to 0 dB, red above).
#pragma once

#include <QImage>
#include <QPainter>
#include <array>
#include <cstdint>

namespace dizide {

// A rectangle in bitmap pixels; Right and Bottom are exclusive.
struct TRect {
  int32_t Left = 0;
  int32_t Top = 0;
  int32_t Right = 0;
  int32_t Bottom = 0;
  bool operator==(const TRect&) const = default;
};

// One solid rectangle of a bar's drawing.
struct TBarFill {
  TRect Rect;
  QRgb Colour = 0;
  bool operator==(const TBarFill&) const = default;
};

// What a bar draws for a reading: up to three fills in drawing order (a
// later one may overlap an earlier one), never an empty one.
struct TBarFills {
  std::array<TBarFill, 3> Fill{};
  int Count = 0;
  bool operator==(const TBarFills&) const = default;
};

// Pixels of a bar of full length Length for a reading in tenths of a dB:
// +9 dB fills almost all of it, 0 dB 91.4 %, -96.3 dB nothing.
int32_t BarLength(int32_t Length, int32_t Level);

class TAudioLevelMeterBar {
 public:
  // ABitmap is the owner's bitmap, not owned; ABright picks the bright
  // colours of the level bars instead of the dim ones of the peak bars.
  TAudioLevelMeterBar(const QImage* ABitmap, bool ABright);

  void SetRect(const TRect& ARect) { FRect = ARect; }
  void SetVertical(bool AVertical) { FVertical = AVertical; }

  // Paints a reading (tenths of a dB, 0 = full scale) with Canvas, which
  // paints on the bitmap. Below -96.3 dB nothing is drawn.
  void DrawBar(QPainter& Canvas, int32_t Level);
  // What DrawBar paints for Level, worked out as DrawBar does it (the bar
  // length and rectangle follow) without painting.
  const TBarFills& PlanBar(int32_t Level);

  bool Vertical() const { return FVertical; }
  const TRect& Rect() const { return FRect; }
  int32_t BarLen() const { return FBarLen; }

 private:
  void PlanVertical(int32_t Level, int32_t Y742, int32_t Y915);
  void PlanHorizontal(int32_t Level, int32_t Y742, int32_t Y915);
  // Adds the fill Left..Right-1 x Top..Bottom-1 unless it is empty.
  void AddFill(int32_t Left, int32_t Top, int32_t Right, int32_t Bottom, QRgb Colour);

  bool FVertical = false;  // grows upwards (true) or to the right
  const QImage* FBitmap;
  TRect FRect;
  bool FBright;
  int32_t FBarLen = 0;  // pixels of the bar for the last reading drawn
  TBarFills FFills;     // and its fills
};

}  // namespace dizide
