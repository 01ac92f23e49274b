// SPDX-License-Identifier: MIT
#include "meter/AudioLevelMeterGUI.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QString>
#include <cstdlib>
#include <algorithm>

#include "meter/MeterCanvas.h"

namespace dizide {
namespace {

// Qt lays out in device-independent pixels (96 per inch) and scales to the
// screen itself, so the 96-dpi size is the size.
constexpr int kDefaultWidthPx = 450;
constexpr int kDefaultHeightPx = 63;
constexpr int kIdleTimerMs = 40;

constexpr int32_t kScaleStartPx = 36;  // upright: top of the bars and of the scale
constexpr int32_t kBarLeftPx = 20;     // lying: left end of the bars and of the scale

constexpr QRgb kBlack = qRgb(0, 0, 0);
constexpr QRgb kWhite = qRgb(255, 255, 255);
constexpr QRgb kRailBelow0dB = qRgb(64, 64, 64);
constexpr QRgb kRailAbove0dB = qRgb(255, 85, 85);  // and the +9 dB tick
constexpr QRgb kTick = qRgb(192, 192, 192);
constexpr QRgb kPlus9Label = qRgb(255, 119, 119);

constexpr int kReadingPointSize = 7;
// Texts kept drawn; the readings of real audio need about 1000.
constexpr std::size_t kMaxTexts = 4096;
constexpr int kCaptionPointSize = 8;
constexpr int kLabelPointSize = 6;

// Tick positions as shares of the scale length for ticks 1..9 (0 dB
// first); entry 0 stands for the length itself.
constexpr std::array<double, 10> kTicksUpright{
    0, 0.086, 0.172, 0.257, 0.372, 0.468, 0.562, 0.657, 0.755, 0.859};
constexpr std::array<double, 10> kTicksLying{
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
constexpr std::array<TScaleLabel, TAudioLevelMeterGUI::kScaleLabelCount> kScaleLabels{{
    {" +9", 0, 0.98, 1.02, 0.99},
    {"  0", 1, 1, 1.01, 1},
    {" -9", 2, 1, 1.005, 1},
    {"-18", 3, 1, 1.005, 0.99},
    {"-30", 4, 1, 1.001, 0.995},
    {"-40", 5, 1, 1.001, 0.99},
    {"-50", 6, 1, 1.001, 0.99},
    {"-60", 7, 1, 1.001, 0.99},
}};

// Text with its top left corner at (X, Y), in the canvas's font and pen.
void TextOut(QPainter& Canvas, int X, int Y, const QStaticText& Text) {
  Canvas.drawStaticText(QPoint(X, Y), Text);
}

// A text's ink stays within its line, give or take this much antialiasing.
constexpr int kInkMarginPx = 3;

std::string PeakText(int32_t Value) {
  const std::string text = TAudioLevelMeterGUI::TenthsToStr(Value);
  return Value > 0 ? "+" + text : text;
}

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

}  // namespace

TAudioLevelMeterGUI::TAudioLevelMeterGUI(QWidget* AOwner)
    : QWidget(AOwner),
      FRandom(std::random_device{}()),
      FLevelBarL(&FCache.Bitmap(), true),
      FLevelBarR(&FCache.Bitmap(), true),
      FPeakBarL(&FCache.Bitmap(), false),
      FPeakBarR(&FCache.Bitmap(), false),
      FReadingInk(kMaxTexts),
      FLabelInk(kScaleLabelCount) {
  resize(kDefaultWidthPx, kDefaultHeightPx);
  // paintEvent covers every pixel itself; Qt need not paint what lies below.
  setAttribute(Qt::WA_OpaquePaintEvent);
  FReadingFont.setPointSize(kReadingPointSize);
  FCaptionFont.setPointSize(kCaptionPointSize);
  FLabelFont.setPointSize(kLabelPointSize);
  connect(&FTimer, &QTimer::timeout, this, [this] { UpdateMeter(&FTimer); });
  FTimer.start(kIdleTimerMs);
}

void TAudioLevelMeterGUI::SetOrientation(bool Value) {
  if (Value == FOrientation) return;
  FOrientation = Value;
  resize(height(), width());
  // The bars learn the orientation at once, not at some later repaint.
  Invalidate();
}

void TAudioLevelMeterGUI::Invalidate() {
  ApplyOrientation();
  update();
}

void TAudioLevelMeterGUI::ApplyOrientation() {
  if (FOrientation) {
    setMinimumSize(12, 4);
  } else {
    setMinimumSize(4, 12);
  }
  for (TAudioLevelMeterBar* bar : {&FLevelBarL, &FLevelBarR, &FPeakBarL, &FPeakBarR}) {
    bar->SetVertical(FOrientation);
  }
  FCache.Forget();
}

void TAudioLevelMeterGUI::SetModeText(const std::string& Text) {
  FModeText = Text;
  FCaptionText = StaticText(Text);
  FCache.Forget();
}

void TAudioLevelMeterGUI::resizeEvent(QResizeEvent* Event) {
  UpdateLayout();
  QWidget::resizeEvent(Event);
}

void TAudioLevelMeterGUI::moveEvent(QMoveEvent* Event) {
  UpdateLayout();
  QWidget::moveEvent(Event);
}

void TAudioLevelMeterGUI::UpdateLayout() {
  if (FCache.Fit(size())) {
    QImage* bitmap = &FCache.Bitmap();
    FReadingHeightPx = QFontMetrics(FReadingFont, bitmap).height();
    // The fonts' pixel sizes as a canvas on the bitmap reports them, which
    // some places follow; asked once, not on every drawing.
    QPainter canvas(bitmap);
    const auto pixelSize = [&](const QFont& font) {
      canvas.setFont(font);
      return canvas.fontInfo().pixelSize();
    };
    FReadingFontPx = pixelSize(FReadingFont);
    FCaptionFontPx = pixelSize(FCaptionFont);
    FLabelFontPx = pixelSize(FLabelFont);
  }
  int32_t w = width();
  int32_t h = height();
  // The bars sit symmetrically about the middle line only across an odd
  // thickness. The resize lays the meter out again at once, and the rest
  // below repeats that layout.
  int32_t& thickness = FOrientation ? w : h;
  if (thickness % 2 == 0) {
    ++thickness;
    resize(w, h);
  }
  LayOutBars(w, h);
  LayOutScale(w, h);
}

void TAudioLevelMeterGUI::LayOutBars(int32_t W, int32_t H) {
  const TBarSpans s = BarSpans(FOrientation ? W : H);
  const auto rect = [&](TSpan span) {
    return FOrientation ? TRect{span.From, kScaleStartPx, span.To, H - 30}
                        : TRect{kBarLeftPx, span.From, W - 30, span.To};
  };
  FPeakBarL.SetRect(rect(s.PeakL));
  FPeakBarR.SetRect(rect(s.PeakR));
  FLevelBarL.SetRect(rect(s.LevelL));
  FLevelBarR.SetRect(rect(s.LevelR));
}

void TAudioLevelMeterGUI::LayOutScale(int32_t W, int32_t H) {
  const int32_t length = FOrientation ? H - 66 : W - 67;
  FScaleLength = length;
  // Too small for a scale: keep the last one.
  if (length <= 0) return;
  const std::array<double, 10>& shares = FOrientation ? kTicksUpright : kTicksLying;
  FScale[0] = length;
  for (int k = 1; k < kScaleTicks; ++k) FScale[k] = RoundToInt(length * shares[k]);
}

void TAudioLevelMeterGUI::DrawLevels(int32_t PeakL, int32_t PeakR, int32_t LevelL,
                                     int32_t LevelR) {
  if (FCache.Bitmap().isNull()) return;  // not laid out yet, or no room at all
  const TReadings readings{PeakL, PeakR, LevelL, LevelR};
  if (FCache.Shows(readings)) return;
  // A drawing clipped to what changed leaves every pixel as the whole
  // drawing would.
  const TMeterPicture picture = Plan(readings);
  const QRegion changed = FCache.ChangedArea(picture, ReadingBoxes());
  if (changed.isEmpty()) {
    FCache.Record(picture);
    return;
  }
  // The screen shows the bitmap wherever no repaint is pending: of what
  // the drawing may change, only the pixels it did change need showing.
  const bool partial = FCache.Recorded();
  if (partial) FCache.KeepPixels(changed);
  {
    QPainter canvas(&FCache.Bitmap());
    canvas.setClipRegion(changed);
    Paint(canvas, picture, changed);
  }
  FCache.Record(picture);
  update(partial ? FCache.ChangedSinceKept(changed) : changed);  // paintEvent copies them to the screen
}

void TAudioLevelMeterGUI::Paint(QPainter& Canvas, const TMeterPicture& Picture,
                                const QRegion& Clip) {
  const TReadings& r = Picture.Readings;
  FillRect(Canvas, 0, 0, width(), height(), kBlack);
  FLevelBarL.DrawBar(Canvas, r[2]);
  FLevelBarR.DrawBar(Canvas, r[3]);
  FPeakBarL.DrawBar(Canvas, r[0]);
  FPeakBarR.DrawBar(Canvas, r[1]);
  DrawTexts(Canvas, Picture.Texts, Clip);
  DrawScale(Canvas);
  DrawScaleLabels(Canvas, Clip);
}

TMeterPicture TAudioLevelMeterGUI::Plan(const TReadings& Readings) {
  TMeterPicture picture{Readings, {}, ReadingStrings(Readings)};
  TAudioLevelMeterBar* bars[] = {&FPeakBarL, &FPeakBarR, &FLevelBarL, &FLevelBarR};
  for (std::size_t i = 0; i < std::size(bars); ++i) picture.Bars[i] = bars[i]->PlanBar(Readings[i]);
  return picture;
}

std::array<std::string, 4> TAudioLevelMeterGUI::ReadingStrings(const TReadings& Readings) {
  return {PeakText(Readings[0]), PeakText(Readings[1]), TenthsToStr(Readings[2]), TenthsToStr(Readings[3])};
}

std::array<QPoint, 4> TAudioLevelMeterGUI::ReadingPlaces() const {
  const int32_t cw = FCache.Bitmap().width();
  const int32_t ch = FCache.Bitmap().height();
  const int32_t w = width();
  const int32_t fs = kReadingPointSize;
  if (FOrientation) {
    const int32_t leftX = cw / 10 - fs / 4;
    const int32_t rightX = RoundToInt(3.0 * cw / 4 - 1.5 * fs);
    return {QPoint(leftX, 4), QPoint(rightX, 4), QPoint(leftX, 16), QPoint(rightX, 16)};
  }
  const int32_t peakY = ch / 20 - fs / 4;
  const int32_t levelY = (ch * 3) / 10 - fs / 4;
  return {QPoint(w - 36, peakY), QPoint(w - 36, ch - 2 * fs - peakY), QPoint(w - 36, levelY),
          QPoint(w - 36, ch - 2 * fs - levelY)};
}

std::array<QRect, 4> TAudioLevelMeterGUI::ReadingBoxes() const {
  std::array<QRect, 4> boxes;
  const std::array<QPoint, 4> places = ReadingPlaces();
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    const QPoint at = places[i];
    boxes[i] = QRect(at.x() - kInkMarginPx, at.y() - kInkMarginPx,
                     FCache.Bitmap().width() - at.x() + 2 * kInkMarginPx,
                     FReadingHeightPx + 2 * kInkMarginPx);
  }
  return boxes;
}

void TAudioLevelMeterGUI::DrawTexts(QPainter& Canvas, const std::array<std::string, 4>& Texts,
                                    const QRegion& Clip) {
  const int32_t cw = FCache.Bitmap().width();
  const int32_t ch = FCache.Bitmap().height();
  const int32_t h = height();
  Canvas.setFont(FReadingFont);
  Canvas.setPen(QColor(kWhite));
  const int32_t fs = kReadingPointSize;
  const double fh = FReadingFontPx;
  if (FOrientation) {
    FReadingInk.Show(Canvas, FCache.Bitmap(), Clip, QPoint((cw * 3) / 9 - (fs * 3) / 4, h - 29), "L");
    FReadingInk.Show(Canvas, FCache.Bitmap(), Clip, QPoint((cw * 5) / 6 - (fs * 5) / 4, h - 29), "R");
  } else {
    FReadingInk.Show(Canvas, FCache.Bitmap(), Clip, QPoint(6, RoundToInt(ch / 4.0 - 3 * fh / 11)), "L");
    FReadingInk.Show(Canvas, FCache.Bitmap(), Clip, QPoint(6, RoundToInt(3.0 * ch / 4 - fh)), "R");
  }
  // PeakL, LevelL, LevelR, PeakR
  const std::array<QPoint, 4> places = ReadingPlaces();
  for (const std::size_t i : {0u, 2u, 3u, 1u}) {
    FReadingInk.Show(Canvas, FCache.Bitmap(), Clip, places[i], Texts[i]);
  }
  if (FOrientation) {
    Canvas.setFont(FCaptionFont);
    const double captionHeight = FCaptionFontPx;
    // The caption is centred by the width the control's own font gives it.
    const int32_t t = fontMetrics().horizontalAdvance(QString::fromStdString(FModeText));
    TextOut(Canvas, RoundToInt((cw - t) / 1.7), RoundToInt(h - 1.5 * captionHeight),
            FCaptionText);
  }
}

void TAudioLevelMeterGUI::DrawScale(QPainter& Canvas) const {
  const int32_t w = width();
  const int32_t h = height();
  if (FOrientation) {
    const auto y = [&](int k) { return kScaleStartPx + FScale[k]; };
    const auto tick = [&](int32_t at, QRgb colour) {
      DrawLine(Canvas, 6, at, 20, at, colour);
      DrawLine(Canvas, w - 6, at, w - 20, at, colour);
    };
    DrawLine(Canvas, 5, y(1), 5, h - 30, kRailBelow0dB);
    DrawLine(Canvas, w - 5, y(1), w - 5, h - 30, kRailBelow0dB);
    DrawLine(Canvas, 5, kScaleStartPx, 5, y(1), kRailAbove0dB);
    DrawLine(Canvas, w - 5, kScaleStartPx, w - 5, y(1), kRailAbove0dB);
    tick(kScaleStartPx, kRailAbove0dB);
    tick(y(1), kWhite);
    for (int k = 2; k < kScaleTicks; ++k) tick(y(k), kTick);
  } else {
    const auto x = [&](int k) { return kBarLeftPx + FScale[k]; };
    const auto tick = [&](int32_t at, QRgb colour) {
      DrawLine(Canvas, at, 6, at, 20, colour);
      DrawLine(Canvas, at, h - 6, at, h - 20, colour);
    };
    DrawLine(Canvas, kBarLeftPx, 5, x(1), 5, kRailBelow0dB);
    DrawLine(Canvas, kBarLeftPx, h - 5, w - 46, h - 5, kRailBelow0dB);
    DrawLine(Canvas, x(1), 5, w - 46, 5, kRailAbove0dB);
    DrawLine(Canvas, x(1), h - 5, w - 46, h - 5, kRailAbove0dB);
    tick(x(0), kRailAbove0dB);
    tick(x(1), kWhite);
    for (int k = 2; k < kScaleTicks; ++k) tick(x(k), kTick);
  }
}

void TAudioLevelMeterGUI::DrawScaleLabels(QPainter& Canvas, const QRegion& Clip) {
  const int32_t cw = FCache.Bitmap().width();
  const int32_t ch = FCache.Bitmap().height();
  Canvas.setFont(FLabelFont);
  const int32_t fs = kLabelPointSize;
  const double fh = FLabelFontPx;
  const int32_t x0 = RoundToInt(cw / 2.0 - fh);
  for (std::size_t i = 0; i < kScaleLabels.size(); ++i) {
    const TScaleLabel& label = kScaleLabels[i];
    Canvas.setPen(QColor(label.Tick == 0 ? kPlus9Label : kWhite));
    if (FOrientation) {
      const int32_t at = label.Tick == 0 ? kScaleStartPx : kScaleStartPx + FScale[label.Tick];
      const int32_t x = label.Tick == 0 ? RoundToInt(x0 * label.A) : x0 + (label.Tick == 1);
      FLabelInk.Show(Canvas, FCache.Bitmap(), Clip, QPoint(x, RoundToInt((at - 2 * fh / 3) * label.B)), label.Text);
    } else {
      const int32_t at = kBarLeftPx + FScale[label.Tick];
      FLabelInk.Show(Canvas, FCache.Bitmap(), Clip, QPoint(RoundToInt((at - fs) * label.C), ch / 2 - fs + 1), label.Text);
    }
  }
}

void TAudioLevelMeterGUI::paintEvent(QPaintEvent* Event) {
  QPainter screen(this);
  // Only before the first layout does the bitmap not cover the control.
  const QImage& bitmap = FCache.Bitmap();
  if (bitmap.size() != size()) screen.fillRect(rect(), QColor(kBlack));
  for (const QRect& r : Event->region()) screen.drawImage(r.topLeft(), bitmap, r);
}

void TAudioLevelMeterGUI::mouseReleaseEvent(QMouseEvent* Event) {
  if (Event->button() == Qt::LeftButton && rect().contains(Event->position().toPoint())) {
    emit Click();
  }
  QWidget::mouseReleaseEvent(Event);
}

std::string TAudioLevelMeterGUI::TenthsToStr(int32_t Value) {
  // -0,5 keeps its sign although its whole part is 0.
  std::string text = (Value < 0 && Value > -10) ? "-0" : std::to_string(Value / 10);
  text += ',';
  text += static_cast<char>('0' + std::abs(Value % 10));
  return text;
}

void TAudioLevelMeterGUI::UpdateMeter(QObject* /*Sender*/) {
  std::uniform_int_distribution<int32_t> peakStep(0, 27);
  std::uniform_int_distribution<int32_t> levelStep(0, 21);
  FIdleA = RoundToInt((peakStep(FRandom) + 16.0 * FIdleA) / 17);
  FIdleB = RoundToInt((levelStep(FRandom) + 16.0 * FIdleB) / 17);
  // DrawLevels paints the black background itself.
  DrawLevels(FIdleA - 920, FIdleA - 920, FIdleB - 940, FIdleB - 940);
}

}  // namespace dizide
