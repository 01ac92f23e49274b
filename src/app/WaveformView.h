// SPDX-License-Identifier: MIT
// The waveform view's two controls.
//
// TWaveformView: the window's waveform image. It holds one bitmap, shown at
// its top left corner; whatever the bitmap leaves of the control shows the
// window's background. It paints every pixel itself, so a new bitmap
// repaints this control alone and nothing beneath it.
#pragma once

#include <QImage>
#include <QPixmap>
#include <QRect>
#include <QScrollBar>
#include <QSize>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QWidget>

namespace dizide {

class TWaveformView : public QWidget {
 public:
  explicit TWaveformView(QWidget* parent);

  // The bitmap, Width x Height pixels, all black, to draw into; Changed()
  // shows it. Only what the last drawing inked is cleared again: a drawing
  // of one buffer spans a few rows of the view.
  QImage& BlankBitmap(int Width, int Height);
  // Shows the bitmap, into which the drawing since BlankBitmap inked only
  // the rows of Inked (empty: nothing); only those and the rows cleared are
  // repainted, the rest stays black.
  void Changed(const QRect& Inked);

  // The bitmap as a picture, as an image control hands it out.
  QPixmap pixmap() const { return QPixmap::fromImage(FBitmap); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QImage FBitmap;
  QRect FInked;    // what the last drawing changed: the rows it inked
  QRect FCleared;  // what BlankBitmap cleared for this drawing
};

// TBufferScrollBar: the horizontal scroll bar that picks a buffer. It moves
// on every buffer played, but its slider moves by a pixel only every few
// buffers of a long file: a new position repaints it only when its look
// changes, when the slider moves or the position reaches or leaves either
// end. At rest (the mouse away, nothing pressed) the groove, most of the
// style's work, comes from an image painted once on the window's
// background, and the style paints the slider and arrows over it: the
// pixels of the style's whole paint.
class TBufferScrollBar : public QScrollBar {
 public:
  explicit TBufferScrollBar(QWidget* parent);

 protected:
  void sliderChange(SliderChange change) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  // What of the bar's look depends on its position.
  struct TLook {
    QRect Slider;
    bool AtMinimum = false;
    bool AtMaximum = false;
    bool operator==(const TLook&) const = default;
  };
  TLook Look() const;
  // The style's option for a paint with the mouse away and nothing pressed.
  QStyleOptionSlider RestingOption() const;
  const QImage& Groove(const QStyleOptionSlider& option);

  // What the groove image depends on.
  struct TGrooveKey {
    QSize Size;
    QStyle::State State;
    qint64 Palette = 0;
    const QStyle* Style = nullptr;
    bool operator==(const TGrooveKey&) const = default;
  };

  TLook FPainted;  // the look of the last paint
  TGrooveKey FGrooveKey;
  QImage FGroove;
};

}  // namespace dizide
