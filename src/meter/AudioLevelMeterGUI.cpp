// SPDX-License-Identifier: MIT
#include "meter/AudioLevelMeterGUI.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QString>
#include <cstdlib>
#include <cstring>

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
// Reading texts kept laid out; the readings of real audio need about 1000.
constexpr std::size_t kMaxReadingTexts = 4096;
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

// A text laid out once and drawn many times: the same pixels as drawing the
// string afresh, without shaping it on every tick.
QStaticText StaticText(const std::string& Text) {
  QStaticText text(QString::fromStdString(Text));
  text.setTextFormat(Qt::PlainText);
  return text;
}

// Text with its top left corner at (X, Y), in the canvas's font and pen.
void TextOut(QPainter& Canvas, int X, int Y, const QStaticText& Text) {
  Canvas.drawStaticText(QPoint(X, Y), Text);
}

// The smallest rectangle that holds every pixel of Image other than Background.
QRect InkBox(const QImage& Image, QRgb Background) {
  QRect box;
  for (int y = 0; y < Image.height(); ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(Image.constScanLine(y));
    for (int x = 0; x < Image.width(); ++x) {
      if (row[x] != Background) box |= QRect(x, y, 1, 1);
    }
  }
  return box;
}

// Whether Area of Image holds the pixels of Copy.
bool SameArea(const QImage& Image, const QRect& Area, const QImage& Copy) {
  const auto rowBytes = static_cast<std::size_t>(Area.width()) * sizeof(QRgb);
  for (int y = 0; y < Area.height(); ++y) {
    const uchar* row = Image.constScanLine(Area.top() + y) + Area.left() * sizeof(QRgb);
    if (std::memcmp(row, Copy.constScanLine(y), rowBytes) != 0) return false;
  }
  return true;
}

// Copies Area of Image into Copy, which is Area's size. Image is only read,
// so a painter working on it is not disturbed.
void CopyArea(const QImage& Image, const QRect& Area, QImage& Copy) {
  const auto rowBytes = static_cast<std::size_t>(Area.width()) * sizeof(QRgb);
  for (int y = 0; y < Area.height(); ++y) {
    const uchar* row = Image.constScanLine(Area.top() + y) + Area.left() * sizeof(QRgb);
    std::memcpy(Copy.scanLine(y), row, rowBytes);
  }
}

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
      FLevelBarL(&FBitmap, true),
      FLevelBarR(&FBitmap, true),
      FPeakBarL(&FBitmap, false),
      FPeakBarR(&FBitmap, false),
      FLetterL(StaticText("L")),
      FLetterR(StaticText("R")) {
  resize(kDefaultWidthPx, kDefaultHeightPx);
  // paintEvent covers every pixel itself; Qt need not paint what lies below.
  setAttribute(Qt::WA_OpaquePaintEvent);
  FReadingFont.setPointSize(kReadingPointSize);
  FCaptionFont.setPointSize(kCaptionPointSize);
  FLabelFont.setPointSize(kLabelPointSize);
  for (std::size_t i = 0; i < kScaleLabels.size(); ++i) {
    FLabelTexts[i] = StaticText(kScaleLabels[i].Text);
  }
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
  FBitmapCurrent = false;
}

void TAudioLevelMeterGUI::SetModeText(const std::string& Text) {
  FModeText = Text;
  FCaptionText = StaticText(Text);
  FBitmapCurrent = false;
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
  if (FBitmap.size() != size()) {
    FBitmap = QImage(size(), QImage::Format_RGB32);
    FBitmap.fill(kBlack);
  }
  FBitmapCurrent = false;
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
  if (FBitmap.isNull()) return;  // not laid out yet, or no room at all
  const std::array<int32_t, 4> readings{PeakL, PeakR, LevelL, LevelR};
  if (FBitmapCurrent && readings == FShownReadings) return;
  {
    QPainter canvas(&FBitmap);
    FillRect(canvas, 0, 0, width(), height(), kBlack);
    FLevelBarL.DrawBar(canvas, LevelL);
    FLevelBarR.DrawBar(canvas, LevelR);
    FPeakBarL.DrawBar(canvas, PeakL);
    FPeakBarR.DrawBar(canvas, PeakR);
    DrawTexts(canvas, PeakL, PeakR, LevelL, LevelR);
    DrawScale(canvas);
    DrawScaleLabels(canvas);
  }
  FShownReadings = readings;
  FBitmapCurrent = true;
  update();  // paintEvent copies the bitmap to the screen
}

void TAudioLevelMeterGUI::DrawTexts(QPainter& Canvas, int32_t PeakL, int32_t PeakR,
                                    int32_t LevelL, int32_t LevelR) {
  const int32_t cw = FBitmap.width();
  const int32_t ch = FBitmap.height();
  const int32_t w = width();
  const int32_t h = height();
  Canvas.setFont(FReadingFont);
  Canvas.setPen(QColor(kWhite));
  const int32_t fs = kReadingPointSize;
  const double fh = Canvas.fontInfo().pixelSize();
  if (FOrientation) {
    const int32_t leftX = cw / 10 - fs / 4;
    const int32_t rightX = RoundToInt(3.0 * cw / 4 - 1.5 * fs);
    DrawStamped(Canvas, FLetterStampL, (cw * 3) / 9 - (fs * 3) / 4, h - 29, FLetterL);
    DrawStamped(Canvas, FLetterStampR, (cw * 5) / 6 - (fs * 5) / 4, h - 29, FLetterR);
    TextOut(Canvas, leftX, 4, ReadingText(PeakText(PeakL)));
    TextOut(Canvas, leftX, 16, ReadingText(TenthsToStr(LevelL)));
    TextOut(Canvas, rightX, 16, ReadingText(TenthsToStr(LevelR)));
    TextOut(Canvas, rightX, 4, ReadingText(PeakText(PeakR)));

    Canvas.setFont(FCaptionFont);
    const double captionHeight = Canvas.fontInfo().pixelSize();
    // The caption is centred by the width the control's own font gives it.
    const int32_t t = fontMetrics().horizontalAdvance(QString::fromStdString(FModeText));
    TextOut(Canvas, RoundToInt((cw - t) / 1.7), RoundToInt(h - 1.5 * captionHeight),
            FCaptionText);
  } else {
    const int32_t peakY = ch / 20 - fs / 4;
    const int32_t levelY = (ch * 3) / 10 - fs / 4;
    DrawStamped(Canvas, FLetterStampL, 6, RoundToInt(ch / 4.0 - 3 * fh / 11), FLetterL);
    DrawStamped(Canvas, FLetterStampR, 6, RoundToInt(3.0 * ch / 4 - fh), FLetterR);
    TextOut(Canvas, w - 36, peakY, ReadingText(PeakText(PeakL)));
    TextOut(Canvas, w - 36, levelY, ReadingText(TenthsToStr(LevelL)));
    TextOut(Canvas, w - 36, ch - 2 * fs - levelY, ReadingText(TenthsToStr(LevelR)));
    TextOut(Canvas, w - 36, ch - 2 * fs - peakY, ReadingText(PeakText(PeakR)));
  }
}

const QStaticText& TAudioLevelMeterGUI::ReadingText(const std::string& Text) {
  auto found = FReadingTexts.find(Text);
  if (found != FReadingTexts.end()) return found->second;
  if (FReadingTexts.size() >= kMaxReadingTexts) FReadingTexts.clear();
  return FReadingTexts.emplace(Text, StaticText(Text)).first->second;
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

void TAudioLevelMeterGUI::DrawScaleLabels(QPainter& Canvas) {
  const int32_t cw = FBitmap.width();
  const int32_t ch = FBitmap.height();
  Canvas.setFont(FLabelFont);
  const int32_t fs = kLabelPointSize;
  const double fh = Canvas.fontInfo().pixelSize();
  const int32_t x0 = RoundToInt(cw / 2.0 - fh);
  for (std::size_t i = 0; i < kScaleLabels.size(); ++i) {
    const TScaleLabel& label = kScaleLabels[i];
    Canvas.setPen(QColor(label.Tick == 0 ? kPlus9Label : kWhite));
    if (FOrientation) {
      const int32_t at = label.Tick == 0 ? kScaleStartPx : kScaleStartPx + FScale[label.Tick];
      const int32_t x = label.Tick == 0 ? RoundToInt(x0 * label.A) : x0 + (label.Tick == 1);
      DrawStamped(Canvas, FLabelStamps[i], x, RoundToInt((at - 2 * fh / 3) * label.B),
                  FLabelTexts[i]);
    } else {
      const int32_t at = kBarLeftPx + FScale[label.Tick];
      DrawStamped(Canvas, FLabelStamps[i], RoundToInt((at - fs) * label.C), ch / 2 - fs + 1,
                  FLabelTexts[i]);
    }
  }
}

void TAudioLevelMeterGUI::DrawStamped(QPainter& Canvas, TStamp& Stamp, int32_t X, int32_t Y,
                                      const QStaticText& Text) {
  const QPoint at(X, Y);
  if (Stamp.At != at || Stamp.BitmapSize != FBitmap.size()) MeasureInk(Canvas, Stamp, at, Text);
  if (Stamp.Ink.isEmpty()) return;  // nothing of it falls into the bitmap
  if (!Stamp.Before.isNull() && SameArea(FBitmap, Stamp.Ink, Stamp.Before)) {
    // An opaque image drawn unscaled copies its pixels as they are.
    Canvas.drawImage(Stamp.Ink.topLeft(), Stamp.After);
    return;
  }
  if (Stamp.Before.isNull()) {
    Stamp.Before = QImage(Stamp.Ink.size(), QImage::Format_RGB32);
    Stamp.After = QImage(Stamp.Ink.size(), QImage::Format_RGB32);
  }
  CopyArea(FBitmap, Stamp.Ink, Stamp.Before);
  TextOut(Canvas, X, Y, Text);
  CopyArea(FBitmap, Stamp.Ink, Stamp.After);
}

void TAudioLevelMeterGUI::MeasureInk(const QPainter& Canvas, TStamp& Stamp, QPoint At,
                                     const QStaticText& Text) const {
  // On black, every pixel the text touches at all turns non-black: its
  // colours all have a full channel.
  QImage probe(FBitmap.size(), QImage::Format_RGB32);
  probe.fill(kBlack);
  {
    QPainter painter(&probe);
    painter.setFont(Canvas.font());
    painter.setPen(Canvas.pen());
    TextOut(painter, At.x(), At.y(), Text);
  }
  Stamp.At = At;
  Stamp.BitmapSize = FBitmap.size();
  Stamp.Ink = InkBox(probe, kBlack);
  // Nothing drawn there yet: the next drawing draws.
  Stamp.Before = QImage();
  Stamp.After = QImage();
}

void TAudioLevelMeterGUI::paintEvent(QPaintEvent* /*Event*/) {
  QPainter screen(this);
  // Only before the first layout does the bitmap not cover the control.
  if (FBitmap.size() != size()) screen.fillRect(rect(), QColor(kBlack));
  screen.drawImage(0, 0, FBitmap);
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
