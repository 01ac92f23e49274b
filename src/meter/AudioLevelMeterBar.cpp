// SPDX-License-Identifier: MIT
#include "meter/AudioLevelMeterBar.h"

#include <algorithm>

#include "meter/MeterCanvas.h"

namespace dizide {
namespace {

constexpr int32_t kFloorTenths = -963;          // the reading of silence
constexpr double kFullLengthTenths = 963 * 1.094;  // +9 dB just fills the bar
constexpr double kMark18dB = 0.742;              // share of the length at -18 dB
constexpr double kMark0dB = 0.915;               // share of the length at 0 dB
constexpr int32_t kVerticalBottomMargin = 30;    // pixels below a vertical bar
constexpr int32_t kHorizontalRightMargin = 46;   // pixels right of a horizontal bar

struct TBarColours {
  QRgb Green;   // up to the -18 dB mark
  QRgb Yellow;  // -18 dB to 0 dB
  QRgb Red;     // above 0 dB
};
constexpr TBarColours kBright{qRgb(163, 212, 5), qRgb(240, 240, 21), qRgb(255, 64, 64)};
constexpr TBarColours kDim{qRgb(112, 164, 3), qRgb(170, 192, 5), qRgb(255, 32, 32)};

}  // namespace

int32_t BarLength(int32_t Length, int32_t Level) {
  const double pixels = Length * (static_cast<double>(Level) - kFloorTenths) / kFullLengthTenths;
  // A reading far off the scale still gets a bar (the bitmap clips it); the
  // clamp only keeps the conversion to an integer defined.
  constexpr double kMaxPixels = 1 << 24;
  return RoundToInt(std::clamp(pixels, -kMaxPixels, kMaxPixels));
}

TAudioLevelMeterBar::TAudioLevelMeterBar(const QImage* ABitmap, bool ABright)
    : FBitmap(ABitmap), FBright(ABright) {}

void TAudioLevelMeterBar::DrawBar(QPainter& Canvas, int32_t Level) {
  const TBarFills& fills = PlanBar(Level);
  for (int i = 0; i < fills.Count; ++i) {
    const TRect& r = fills.Fill[i].Rect;
    FillRect(Canvas, r.Left, r.Top, r.Right, r.Bottom, fills.Fill[i].Colour);
  }
}

const TBarFills& TAudioLevelMeterBar::PlanBar(int32_t Level) {
  FFills = TBarFills{};
  // Pixels of a full-scale bar, from the bitmap's size as it is now.
  const int32_t length = FVertical ? FBitmap->height() - FRect.Top - kVerticalBottomMargin
                                   : FBitmap->width() - FRect.Left - kHorizontalRightMargin;
  const int32_t y742 = RoundToInt(length * kMark18dB);
  const int32_t y915 = RoundToInt(length * kMark0dB);
  FBarLen = BarLength(length, Level);
  if (Level < kFloorTenths) return FFills;
  if (FVertical) {
    PlanVertical(Level, y742, y915);
  } else {
    PlanHorizontal(Level, y742, y915);
  }
  return FFills;
}

void TAudioLevelMeterBar::AddFill(int32_t Left, int32_t Top, int32_t Right, int32_t Bottom,
                                  QRgb Colour) {
  if (Right <= Left || Bottom <= Top) return;
  FFills.Fill[FFills.Count++] = {{Left, Top, Right, Bottom}, Colour};
}

void TAudioLevelMeterBar::PlanVertical(int32_t Level, int32_t Y742, int32_t Y915) {
  const TBarColours& c = FBright ? kBright : kDim;
  FRect.Bottom = FBitmap->height() - kVerticalBottomMargin;
  if (FRect.Bottom == FRect.Top) FRect.Top = FRect.Bottom - 1;
  const int32_t l = FRect.Left;
  const int32_t r = FRect.Right;
  const int32_t b = FRect.Bottom;
  if (FBarLen <= Y742) {
    AddFill(l, b - FBarLen, r, b, c.Green);
    return;
  }
  AddFill(l, b - Y742, r, b, c.Green);
  if (Level < 0) {
    AddFill(l, b - FBarLen, r, b - Y742 + 1, c.Yellow);
  } else {
    AddFill(l, b - Y915, r, b - Y742, c.Yellow);
    AddFill(l, b - FBarLen, r, b - Y915 + 1, c.Red);
  }
}

void TAudioLevelMeterBar::PlanHorizontal(int32_t Level, int32_t Y742, int32_t Y915) {
  const TBarColours& c = FBright ? kBright : kDim;
  // Even a reading of silence shows a one-pixel strip.
  FRect.Right = FRect.Left + FBarLen;
  if (FRect.Right == FRect.Left) FRect.Right = FRect.Left + 1;
  const int32_t l = FRect.Left;
  const int32_t t = FRect.Top;
  const int32_t b = FRect.Bottom;
  if (FBarLen <= Y742) {
    AddFill(l, t, FRect.Right, b, c.Green);
    return;
  }
  AddFill(l, t, l + Y742, b, c.Green);
  if (Level < 0) {
    AddFill(l + Y742, t, l + FBarLen, b, c.Yellow);
  } else {
    AddFill(l + Y742, t, l + Y915, b, c.Yellow);
    AddFill(l + Y915 + 1, t, l + FBarLen, b, c.Red);
  }
}

}  // namespace dizide
