// SPDX-License-Identifier: MIT
// TWaveformView: the window's waveform image. It draws one buffer's left
// channel as a green polyline on black into a bitmap as wide as the buffer
// has frames and a pixel less high than the control, shown at its top left
// corner; whatever the bitmap leaves of the control shows the window's
// background. It paints every pixel itself, so a new drawing repaints this
// control alone and nothing beneath it, and of the control only the pixels
// the drawing changed.
#pragma once

#include <QImage>
#include <QPixmap>
#include <QPoint>
#include <QRegion>
#include <QSize>
#include <QWidget>
#include <cstdint>
#include <vector>

namespace dizide {

class TWaveformView : public QWidget {
 public:
  explicit TWaveformView(QWidget* parent);

  // Shows the polyline (0, y0), (1, y0), (2, y1), ... (frames, y[frames-1])
  // through the left samples of frames interleaved stereo frames, each
  // frame one pixel to the right of its index and the first segment
  // horizontal; nullptr shows a blank view. A drawing that shows what is
  // shown already changes nothing.
  void Draw(const int16_t* samples, int frames);

  // The bitmap's size; empty before the first drawing.
  QSize BitmapSize() const { return FBitmap.size(); }

  // The bitmap as a picture, as an image control hands it out.
  QPixmap pixmap() const { return QPixmap::fromImage(FBitmap); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  // The rows a drawing inked in one column, Top to Bottom; none when
  // Bottom is above Top.
  struct TInk {
    int Top = 0;
    int Bottom = -1;
  };
  // The points of the polyline through samples, into FNextPoints; none
  // for nullptr.
  void PlacePoints(const int16_t* samples, int frames, int height);
  // A black bitmap of a new size: the whole control changes with it.
  QRegion NewBitmap(int width, int height);
  // Clears what the last drawing inked, and keeps where in FCleared.
  void ClearInk();
  // FPoints into the bitmap.
  void DrawPolyline();
  // Where the polyline just drawn set pixels, column by column: near its
  // points, as a line sets no pixel more than one away from its ends.
  void FindInk();
  // Rectangles that cover the ink of columns, few and with little beside.
  static QRegion Cover(const std::vector<TInk>& ink);

  QImage FBitmap;
  std::vector<TInk> FInk;        // per column, what the drawing shown inked
  std::vector<TInk> FCleared;    // per column, what clearing the drawing before it changed
  // The polyline shown, none for a blank view, and the one to show next:
  // both kept to draw without allocating.
  std::vector<QPoint> FPoints;
  std::vector<QPoint> FNextPoints;
};

// Row of sample s in a view height pixels high: full scale spans the whole
// height, positive samples below the middle row.
int WaveformRow(int16_t s, int height);

}  // namespace dizide
