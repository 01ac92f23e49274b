// SPDX-License-Identifier: MIT
#include "meter/AudioLevelMeterGUI.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QRect>
#include <QString>
#include <cstdlib>

#include "meter/MeterCanvas.h"

namespace dizide {
namespace {

// Qt lays out in device-independent pixels (96 per inch) and scales to the
// screen itself, so the 96-dpi size is the size.
constexpr int kDefaultWidthPx = 450;
constexpr int kDefaultHeightPx = 63;
constexpr int kIdleTimerMs = 40;

constexpr QRgb kBlack = qRgb(0, 0, 0);
constexpr QRgb kWhite = qRgb(255, 255, 255);
constexpr QRgb kRailBelow0dB = qRgb(64, 64, 64);
constexpr QRgb kRailAbove0dB = qRgb(255, 85, 85);  // and the +9 dB tick
constexpr QRgb kTick = qRgb(192, 192, 192);
constexpr QRgb kPlus9Label = qRgb(255, 119, 119);

// Texts kept drawn; the readings of real audio need about 1000.
constexpr std::size_t kMaxTexts = 4096;

std::string PeakText(int32_t Value) {
  const std::string text = TAudioLevelMeterGUI::TenthsToStr(Value);
  return Value > 0 ? "+" + text : text;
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
      FLabelInk(kMeterScaleLabelCount) {
  resize(kDefaultWidthPx, kDefaultHeightPx);
  // paintEvent covers every pixel itself; Qt need not paint what lies below.
  setAttribute(Qt::WA_OpaquePaintEvent);
  FReadingFont.setPointSize(kMeterReadingPointSize);
  FCaptionFont.setPointSize(kMeterCaptionPointSize);
  FLabelFont.setPointSize(kMeterLabelPointSize);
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
  if (FCache.Fit(size())) MeasureFonts(FCache.Bitmap());
  FLayout = LayOutMeter(size(), FOrientation, FFontSizes, FLayout.Scale);
  FPeakBarL.SetRect(FLayout.PeakL);
  FPeakBarR.SetRect(FLayout.PeakR);
  FLevelBarL.SetRect(FLayout.LevelL);
  FLevelBarR.SetRect(FLayout.LevelR);
  // The resize lays the meter out again at once, as it was just laid out.
  if (FLayout.Size != size()) resize(FLayout.Size);
}

void TAudioLevelMeterGUI::MeasureFonts(QImage& Bitmap) {
  FFontSizes.ReadingLinePx = QFontMetrics(FReadingFont, &Bitmap).height();
  QPainter canvas(&Bitmap);
  const auto pixelSize = [&](const QFont& font) {
    canvas.setFont(font);
    return canvas.fontInfo().pixelSize();
  };
  FFontSizes.ReadingPx = pixelSize(FReadingFont);
  FFontSizes.CaptionPx = pixelSize(FCaptionFont);
  FFontSizes.LabelPx = pixelSize(FLabelFont);
}

void TAudioLevelMeterGUI::DrawLevels(int32_t PeakL, int32_t PeakR, int32_t LevelL,
                                     int32_t LevelR) {
  if (FCache.Bitmap().isNull()) return;  // not laid out yet, or no room at all
  const TReadings readings{PeakL, PeakR, LevelL, LevelR};
  if (FCache.Shows(readings)) return;
  // A drawing clipped to what changed leaves every pixel as the whole
  // drawing would.
  const TMeterPicture picture = Plan(readings);
  const QRegion changed = FCache.ChangedArea(picture, FLayout.ReadingBoxes);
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
  // paintEvent copies them to the screen, at the window's frame where one
  // holds the request.
  repaint(partial ? FCache.ChangedSinceKept(changed) : changed);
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

void TAudioLevelMeterGUI::DrawTexts(QPainter& Canvas, const std::array<std::string, 4>& Texts,
                                    const QRegion& Clip) {
  QImage& bitmap = FCache.Bitmap();
  Canvas.setFont(FReadingFont);
  Canvas.setPen(QColor(kWhite));
  FReadingInk.Show(Canvas, bitmap, Clip, FLayout.Letters[0], "L");
  FReadingInk.Show(Canvas, bitmap, Clip, FLayout.Letters[1], "R");
  // PeakL, LevelL, LevelR, PeakR
  for (const std::size_t i : {0u, 2u, 3u, 1u}) {
    FReadingInk.Show(Canvas, bitmap, Clip, FLayout.Readings[i], Texts[i]);
  }
  if (FOrientation) {
    Canvas.setFont(FCaptionFont);
    const int captionWidth = fontMetrics().horizontalAdvance(QString::fromStdString(FModeText));
    Canvas.drawStaticText(MeterCaptionPlace(FLayout.Size, FFontSizes, captionWidth), FCaptionText);
  }
}

void TAudioLevelMeterGUI::DrawScale(QPainter& Canvas) const {
  const auto draw = [&](const TMeterLine& line, QRgb colour) {
    DrawLine(Canvas, line.From.x(), line.From.y(), line.To.x(), line.To.y(), colour);
  };
  for (const TMeterLine& rail : FLayout.RailsBelow0dB) draw(rail, kRailBelow0dB);
  for (const TMeterLine& rail : FLayout.RailsAbove0dB) draw(rail, kRailAbove0dB);
  for (std::size_t k = 0; k < FLayout.Ticks.size(); ++k) {
    const QRgb colour = k == 0 ? kRailAbove0dB : k == 1 ? kWhite : kTick;
    for (const TMeterLine& tick : FLayout.Ticks[k]) draw(tick, colour);
  }
}

void TAudioLevelMeterGUI::DrawScaleLabels(QPainter& Canvas, const QRegion& Clip) {
  Canvas.setFont(FLabelFont);
  for (std::size_t i = 0; i < FLayout.Labels.size(); ++i) {
    const TMeterLabel& label = FLayout.Labels[i];
    Canvas.setPen(QColor(i == 0 ? kPlus9Label : kWhite));
    FLabelInk.Show(Canvas, FCache.Bitmap(), Clip, label.At, label.Text);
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
