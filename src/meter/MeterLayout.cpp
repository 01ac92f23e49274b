// SPDX-License-Identifier: MIT
#include "meter/MeterLayout.h"

#include "meter/RoundToInt.h"
#include "meter/TextInk.h"

namespace dizide {
namespace {

constexpr int32_t kScaleStartPx = 36;  // upright: top of the bars and of the scale
constexpr int32_t kBarLeftPx = 20;     // lying: left end of the bars and of the scale

// Tick positions as shares of the scale length for ticks 1..9 (0 dB
// first); entry 0 stands for the length itself.
constexpr std::array<double, kMeterScaleTicks> kTicksUpright{
    0, 0.086, 0.172, 0.257, 0.372, 0.468, 0.562, 0.657, 0.755, 0.859};
constexpr std::array<double, kMeterScaleTicks> kTicksLying{
    0, 0.914, 0.828, 0.742, 0.627, 0.532, 0.437, 0.343, 0.244, 0.138};

// A scale label at a tick (0: the +9 dB end) with its fine-tuning factors:
// A upright x (+9 only), B upright y, C lying x.
struct TScaleLabel {
  const char* Text;
  int Tick;
  double A;
  double B;
  double C;
};
constexpr std::array<TScaleLabel, kMeterScaleLabelCount> kScaleLabels{{
    {" +9", 0, 0.98, 1.02, 0.99},
    {"  0", 1, 1, 1.01, 1},
    {" -9", 2, 1, 1.005, 1},
    {"-18", 3, 1, 1.005, 0.99},
    {"-30", 4, 1, 1.001, 0.995},
    {"-40", 5, 1, 1.001, 0.99},
    {"-50", 6, 1, 1.001, 0.99},
    {"-60", 7, 1, 1.001, 0.99},
}};

// From and To across the bars (exclusive To) for a meter Thickness pixels
// thick: the peak bars outside, the level bars inside.
struct TSpan {
  int32_t From;
  int32_t To;
};
struct TBarSpans {
  TSpan PeakL, PeakR, LevelL, LevelR;
};
TBarSpans BarSpans(int32_t Thickness) {
  const double t = Thickness;
  const int32_t peakInner = RoundToInt(t / 11) + 6;
  TBarSpans s{};
  s.PeakL = {6, peakInner};
  s.PeakR = {Thickness - peakInner, Thickness - 5};
  s.LevelL = {s.PeakL.To + 3, RoundToInt(3 * t / 7 + 1)};
  s.LevelR = {RoundToInt(t - 3 * t / 7), s.PeakR.From - 3};
  return s;
}

// Size with an odd thickness across the bars, one pixel more if need be.
QSize OddAcross(QSize Size, bool Upright) {
  int& thickness = Upright ? Size.rwidth() : Size.rheight();
  if (thickness % 2 == 0) ++thickness;
  return Size;
}

void LayOutBars(TMeterLayout& L, bool Upright) {
  const int32_t w = L.Size.width();
  const int32_t h = L.Size.height();
  const TBarSpans s = BarSpans(Upright ? w : h);
  const auto rect = [&](TSpan span) {
    return Upright ? TRect{span.From, kScaleStartPx, span.To, h - 30} : TRect{kBarLeftPx, span.From, w - 30, span.To};
  };
  L.PeakL = rect(s.PeakL);
  L.PeakR = rect(s.PeakR);
  L.LevelL = rect(s.LevelL);
  L.LevelR = rect(s.LevelR);
}

void LayOutScale(TMeterLayout& L, bool Upright) {
  const int32_t length = Upright ? L.Size.height() - 66 : L.Size.width() - 67;
  L.ScaleLength = length;
  if (length <= 0) return;
  const std::array<double, kMeterScaleTicks>& shares = Upright ? kTicksUpright : kTicksLying;
  L.Scale[0] = length;
  for (std::size_t k = 1; k < kMeterScaleTicks; ++k) L.Scale[k] = RoundToInt(length * shares[k]);
}

// The rails run down both sides of upright bars, from the top to 30 pixels
// above the bottom, each tick 14 pixels long just inside its rail.
void UprightScaleLines(TMeterLayout& L) {
  const int32_t w = L.Size.width();
  const int32_t bottom = L.Size.height() - 30;
  const int32_t y0dB = kScaleStartPx + L.Scale[1];
  L.RailsBelow0dB = {{{{5, y0dB}, {5, bottom}}, {{w - 5, y0dB}, {w - 5, bottom}}}};
  L.RailsAbove0dB = {{{{5, kScaleStartPx}, {5, y0dB}}, {{w - 5, kScaleStartPx}, {w - 5, y0dB}}}};
  for (std::size_t k = 0; k < kMeterScaleTicks; ++k) {
    const int32_t y = k == 0 ? kScaleStartPx : kScaleStartPx + L.Scale[k];
    L.Ticks[k] = {{{{6, y}, {20, y}}, {{w - 6, y}, {w - 20, y}}}};
  }
}

// The rails run above and below lying bars to 46 pixels from the right
// edge, each tick 14 pixels long just inside its rail. The lower rail below
// 0 dB runs the whole way: the rail above 0 dB covers the rest of it.
void LyingScaleLines(TMeterLayout& L) {
  const int32_t h = L.Size.height();
  const int32_t end = L.Size.width() - 46;
  const int32_t x0dB = kBarLeftPx + L.Scale[1];
  L.RailsBelow0dB = {{{{kBarLeftPx, 5}, {x0dB, 5}}, {{kBarLeftPx, h - 5}, {end, h - 5}}}};
  L.RailsAbove0dB = {{{{x0dB, 5}, {end, 5}}, {{x0dB, h - 5}, {end, h - 5}}}};
  for (std::size_t k = 0; k < kMeterScaleTicks; ++k) {
    const int32_t x = kBarLeftPx + L.Scale[k];
    L.Ticks[k] = {{{{x, 6}, {x, 20}}, {{x, h - 6}, {x, h - 20}}}};
  }
}

// Letters stand below upright bars, readings above them.
void UprightTexts(TMeterLayout& L) {
  const int32_t w = L.Size.width();
  const int32_t h = L.Size.height();
  const int32_t fs = kMeterReadingPointSize;
  L.Letters = {QPoint((w * 3) / 9 - (fs * 3) / 4, h - 29), QPoint((w * 5) / 6 - (fs * 5) / 4, h - 29)};
  const int32_t leftX = w / 10 - fs / 4;
  const int32_t rightX = RoundToInt(3.0 * w / 4 - 1.5 * fs);
  L.Readings = {QPoint(leftX, 4), QPoint(rightX, 4), QPoint(leftX, 16), QPoint(rightX, 16)};
}

// Letters stand left of lying bars, readings right of them.
void LyingTexts(TMeterLayout& L, const TMeterFontSizes& Fonts) {
  const int32_t w = L.Size.width();
  const int32_t h = L.Size.height();
  const int32_t fs = kMeterReadingPointSize;
  const double fh = Fonts.ReadingPx;
  L.Letters = {QPoint(6, RoundToInt(h / 4.0 - 3 * fh / 11)), QPoint(6, RoundToInt(3.0 * h / 4 - fh))};
  const int32_t peakY = h / 20 - fs / 4;
  const int32_t levelY = (h * 3) / 10 - fs / 4;
  L.Readings = {QPoint(w - 36, peakY), QPoint(w - 36, h - 2 * fs - peakY), QPoint(w - 36, levelY),
                QPoint(w - 36, h - 2 * fs - levelY)};
}

void LayOutReadingBoxes(TMeterLayout& L, const TMeterFontSizes& Fonts) {
  for (std::size_t i = 0; i < L.Readings.size(); ++i) {
    const QPoint at = L.Readings[i];
    L.ReadingBoxes[i] = QRect(at.x() - kTextInkMarginPx, at.y() - kTextInkMarginPx, L.Size.width() - at.x() + 2 * kTextInkMarginPx,
                              Fonts.ReadingLinePx + 2 * kTextInkMarginPx);
  }
}

// The labels stand in the middle, between the ticks on either side.
void LayOutLabels(TMeterLayout& L, bool Upright, const TMeterFontSizes& Fonts) {
  const int32_t fs = kMeterLabelPointSize;
  const double fh = Fonts.LabelPx;
  const int32_t x0 = RoundToInt(L.Size.width() / 2.0 - fh);
  for (std::size_t i = 0; i < kScaleLabels.size(); ++i) {
    const TScaleLabel& label = kScaleLabels[i];
    QPoint at;
    if (Upright) {
      const int32_t y = label.Tick == 0 ? kScaleStartPx : kScaleStartPx + L.Scale[label.Tick];
      const int32_t x = label.Tick == 0 ? RoundToInt(x0 * label.A) : x0 + (label.Tick == 1);
      at = QPoint(x, RoundToInt((y - 2 * fh / 3) * label.B));
    } else {
      const int32_t x = kBarLeftPx + L.Scale[label.Tick];
      at = QPoint(RoundToInt((x - fs) * label.C), L.Size.height() / 2 - fs + 1);
    }
    L.Labels[i] = {label.Text, at};
  }
}

}  // namespace

TMeterLayout LayOutMeter(QSize Size, bool Upright, const TMeterFontSizes& Fonts, const TMeterScale& LastScale) {
  TMeterLayout L;
  L.Size = OddAcross(Size, Upright);
  L.Scale = LastScale;
  LayOutBars(L, Upright);
  LayOutScale(L, Upright);
  if (Upright) {
    UprightScaleLines(L);
    UprightTexts(L);
  } else {
    LyingScaleLines(L);
    LyingTexts(L, Fonts);
  }
  LayOutReadingBoxes(L, Fonts);
  LayOutLabels(L, Upright, Fonts);
  return L;
}

QPoint MeterCaptionPlace(QSize Size, const TMeterFontSizes& Fonts, int CaptionWidthPx) {
  return QPoint(RoundToInt((Size.width() - CaptionWidthPx) / 1.7), RoundToInt(Size.height() - 1.5 * Fonts.CaptionPx));
}

}  // namespace dizide
