// SPDX-License-Identifier: MIT
// TBufferScrollBar: the horizontal scroll bar that picks a buffer. It moves
// on every buffer played, but its slider moves by a pixel only every few
// buffers of a long file: a new position repaints it only when its look
// changes, when the slider moves or the position reaches or leaves either
// end, and finds that out without asking the style, from the slider's
// travel worked out once for the bar's size and range. At rest (the mouse
// away, nothing pressed) the bar is painted from an image of the style's
// whole paint of it, made once per look of its ends, in which the slider is
// moved along its travel: the pixels of the style's own paint. A slider
// that only moved repaints where it was and where it is.
//
// A click in the trough moves by a step of its own, set apart from the page
// step: the page step also sizes the slider, which stays as small as a page
// of one buffer makes it.
#pragma once

#include <QImage>
#include <QRect>
#include <QScrollBar>
#include <QSize>
#include <QStyle>
#include <QStyleOptionSlider>

namespace dizide {

class TBufferScrollBar : public QScrollBar {
 public:
  explicit TBufferScrollBar(QWidget* parent);

  // The buffers a click in the trough moves by; 1 until set.
  void SetTroughStep(int buffers) { FTroughStep = buffers; }
  int TroughStep() const { return FTroughStep; }

 protected:
  bool event(QEvent* event) override;
  void sliderChange(SliderChange change) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  // What the slider's travel depends on.
  struct TTravelKey {
    QSize Size;
    int Minimum = 0;
    int Maximum = 0;
    int PageStep = 0;
    const QStyle* Style = nullptr;
    bool operator==(const TTravelKey&) const = default;
  };
  // What of the bar's look depends on its position.
  struct TLook {
    TTravelKey Travel;
    int SliderPx = 0;  // the slider's offset from its place at the minimum
    bool AtMinimum = false;
    bool AtMaximum = false;
    bool operator==(const TLook&) const = default;
  };
  void MoveByTroughStep(int action);
  TLook Look();
  // Within a few pixels of either end the slider meets the arrows' edges:
  // there the style paints each place of its own.
  static constexpr int kEndPx = 3;
  bool NearEnd(int sliderPx) const;
  // What the slider at sliderPx covers; the style draws its outline a
  // pixel beyond its rectangle.
  static constexpr int kOutlinePx = 1;
  QRect SliderArea(int sliderPx) const;
  // The style's option for a paint with the mouse away and nothing pressed.
  QStyleOptionSlider RestingOption() const;
  QRect SliderRect(const QStyleOptionSlider& option) const;
  const QImage& Groove(const QStyleOptionSlider& option);
  void PaintResting(QPainter& painter, const TLook& look);

  // What the groove image depends on.
  struct TGrooveKey {
    QSize Size;
    QStyle::State State;
    qint64 Palette = 0;
    const QStyle* Style = nullptr;
    bool operator==(const TGrooveKey&) const = default;
  };
  // What the image of the resting bar depends on, beside the slider's place.
  struct TRestingKey {
    TGrooveKey Groove;
    TTravelKey Travel;
    bool AtMinimum = false;
    bool AtMaximum = false;
    int EndSliderPx = -1;  // the slider's place near an end, else -1
    bool operator==(const TRestingKey&) const = default;
  };

  int FTroughStep = 1;
  TLook FPainted;  // the look of the last paint
  TTravelKey FTravelKey;
  int FTravelPx = 0;         // the slider's way from the minimum to the maximum
  QRect FSliderAtMinimum;    // the slider's place at the minimum
  TGrooveKey FGrooveKey;
  QImage FGroove;
  TRestingKey FRestingKey;
  QImage FResting;           // the style's paint of the resting bar
  int FRestingSliderPx = 0;  // and where its slider is
};

}  // namespace dizide
