// SPDX-License-Identifier: MIT
// TWaveformView: the window's waveform image. It holds one bitmap, shown at
// its top left corner; whatever the bitmap leaves of the control shows the
// window's background. It paints every pixel itself, so a new bitmap
// repaints this control alone and nothing beneath it.
#pragma once

#include <QImage>
#include <QPixmap>
#include <QPoint>
#include <QRect>
#include <QRegion>
#include <QSize>
#include <QWidget>

namespace dizide {

class TWaveformView : public QWidget {
 public:
  explicit TWaveformView(QWidget* parent);

  // The bitmap, Width x Height pixels, all black, to draw into; Changed()
  // shows it. Only what the last drawing inked is cleared again: a drawing
  // of one buffer spans a few rows of each part of the view.
  QImage& BlankBitmap(int Width, int Height);
  // Shows the bitmap, into which the drawing since BlankBitmap drew one
  // polyline through Points (none: nothing); only what it inked and what
  // was cleared are repainted, the rest stays black.
  void Changed(const QPoint* Points, int Count);

  // The bitmap's size; empty before the first drawing.
  QSize BitmapSize() const { return FBitmap.size(); }

  // The bitmap as a picture, as an image control hands it out.
  QPixmap pixmap() const { return QPixmap::fromImage(FBitmap); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QImage FBitmap;
  QRegion FInked;    // what the last drawing changed: the pixels it inked
  QRegion FCleared;  // what BlankBitmap cleared for this drawing
};

}  // namespace dizide
