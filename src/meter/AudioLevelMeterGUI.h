// SPDX-License-Identifier: MIT
// TAudioLevelMeterGUI: the painted stereo level meter. It is handed four
// readings in tenths of a dB (0 = full scale, -963 = silence) and draws the
// level and peak bars, the dB scale, the readings and, upright, the mode
// caption into an off-screen bitmap. Its bitmap cache tells it which pixels
// new readings change: only those are redrawn, and only those reach the
// screen. It knows nothing of audio; on its own it idles with a low flicker.
#pragma once

#include <QFont>
#include <QImage>
#include <QRegion>
#include <QStaticText>
#include <QTimer>
#include <QWidget>
#include <array>
#include <cstdint>
#include <random>
#include <string>

#include "meter/AudioLevelMeterBar.h"
#include "meter/MeterBitmapCache.h"
#include "meter/MeterLayout.h"
#include "meter/TextInk.h"
#include "meter/StaticTextCache.h"

namespace dizide {

class TAudioLevelMeterGUI : public QWidget {
  Q_OBJECT

 public:
  // Sized 450 x 63 for horizontal bars; the first change of bounds lays it
  // out. The timer ticks every 40 ms from here on.
  explicit TAudioLevelMeterGUI(QWidget* AOwner);

  // True: upright bars; false (the default): bars to the right. A change
  // swaps width and height.
  bool Orientation() const { return FOrientation; }
  void SetOrientation(bool Value);

  // Paints the four readings (tenths of a dB) into the bitmap and shows it;
  // when nothing shown would change, it does nothing.
  void DrawLevels(int32_t PeakL, int32_t PeakR, int32_t LevelL, int32_t LevelR);

  // Timer handler: the idle animation here, the measured readings in the
  // metered display.
  virtual void UpdateMeter(QObject* Sender);

  // A reading as text with one decimal and a decimal comma: -963 "-96,3".
  static std::string TenthsToStr(int32_t Value);

  // Read-only views for the tests.
  const QImage& Bitmap() const { return FCache.Bitmap(); }
  const TMeterScale& Scale() const { return FLayout.Scale; }
  int32_t ScaleLength() const { return FLayout.ScaleLength; }
  const TAudioLevelMeterBar& LevelBarL() const { return FLevelBarL; }
  const TAudioLevelMeterBar& LevelBarR() const { return FLevelBarR; }
  const TAudioLevelMeterBar& PeakBarL() const { return FPeakBarL; }
  const TAudioLevelMeterBar& PeakBarR() const { return FPeakBarR; }
  const std::string& ModeText() const { return FModeText; }

 signals:
  // A left click on the meter.
  void Click();

 protected:
  void resizeEvent(QResizeEvent* Event) override;
  void moveEvent(QMoveEvent* Event) override;
  void paintEvent(QPaintEvent* Event) override;
  void mouseReleaseEvent(QMouseEvent* Event) override;

  // Marks the control for repainting; the bars and size limits follow the
  // orientation first.
  void Invalidate();
  // The caption drawn under upright bars.
  void SetModeText(const std::string& Text);
  QTimer& Timer() { return FTimer; }
  const QTimer& Timer() const { return FTimer; }

 private:
  void UpdateLayout();
  // The fonts' sizes as a canvas on Bitmap reports them, which some places
  // follow; asked once per bitmap, not on every drawing.
  void MeasureFonts(QImage& Bitmap);
  void ApplyOrientation();
  // PeakL, PeakR, LevelL, LevelR: tenths of a dB.
  using TReadings = std::array<int32_t, 4>;
  // The whole drawing of Picture within Clip, the canvas's clip: what
  // falls outside it is left out.
  void Paint(QPainter& Canvas, const TMeterPicture& Picture, const QRegion& Clip);
  // What a drawing of Readings puts in the bitmap where ticks differ.
  TMeterPicture Plan(const TReadings& Readings);
  void DrawTexts(QPainter& Canvas, const std::array<std::string, 4>& Texts, const QRegion& Clip);
  static std::array<std::string, 4> ReadingStrings(const TReadings& Readings);
  void DrawScale(QPainter& Canvas) const;
  void DrawScaleLabels(QPainter& Canvas, const QRegion& Clip);

  bool FOrientation = false;
  // Where everything is drawn, from the last layout.
  TMeterLayout FLayout;
  // The back buffer, client-sized after the first layout, and what it shows.
  TMeterBitmapCache FCache;
  int32_t FIdleA = 0;  // idle peak level, tenths above -92 dB
  int32_t FIdleB = 0;  // idle level, tenths above -94 dB
  std::minstd_rand FRandom;
  QTimer FTimer;
  std::string FModeText;
  TAudioLevelMeterBar FLevelBarL;
  TAudioLevelMeterBar FLevelBarR;
  TAudioLevelMeterBar FPeakBarL;
  TAudioLevelMeterBar FPeakBarR;
  QFont FReadingFont;  // letters and readings
  QFont FCaptionFont;  // mode caption
  QFont FLabelFont;    // scale labels
  // The mode caption, laid out once.
  QStaticText FCaptionText;
  TMeterFontSizes FFontSizes;  // in the bitmap
  // The letters and readings drawn so far, and the scale labels.
  TTextInk FReadingInk;
  TTextInk FLabelInk;
};

}  // namespace dizide
