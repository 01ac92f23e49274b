// SPDX-License-Identifier: MIT
#include "app/WaveformView.h"

#include <QPaintEvent>
#include <QPainter>
#include <QRegion>
#include <algorithm>

namespace dizide {

TWaveformView::TWaveformView(QWidget* parent) : QWidget(parent) {
  // paintEvent covers every pixel: Qt need not paint the window beneath.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

QImage& TWaveformView::BlankBitmap(int Width, int Height) {
  if (FBitmap.width() != Width || FBitmap.height() != Height) {
    FBitmap = QImage(Width, Height, QImage::Format_RGB32);
    // A new bitmap is undefined throughout, and what it leaves of the
    // control changes with it.
    FInked = QRegion(rect() | FBitmap.rect());
  }
  for (const QRect& clear : FInked & FBitmap.rect()) {
    for (int y = clear.top(); y <= clear.bottom(); ++y) {
      auto* row = reinterpret_cast<QRgb*>(FBitmap.scanLine(y));
      std::fill_n(row + clear.left(), clear.width(), qRgb(0, 0, 0));
    }
  }
  FCleared = FInked;
  FInked = QRegion();
  return FBitmap;
}

void TWaveformView::Changed(const QPoint* Points, int Count) {
  // Qt's lines can set a pixel a row or a column beyond their end points:
  // the margins take in twice that.
  constexpr int kMargin = 2;
  // The ink band by band of a few columns: a drawing of music spans few
  // rows of most bands, so far fewer pixels change than in all the rows the
  // whole drawing spans.
  constexpr int kBandPoints = 32;
  FInked = QRegion();
  for (int first = 0; first < Count; first += kBandPoints) {
    // A band's last segment ends at the next band's first point.
    const int last = std::min(first + kBandPoints, Count - 1);
    QRect band(Points[first], Points[first]);
    for (int i = first + 1; i <= last; ++i) band |= QRect(Points[i], Points[i]);
    FInked += band.adjusted(-kMargin, -kMargin, kMargin, kMargin);
  }
  FInked &= FBitmap.rect();
  update(FCleared + FInked);
}

void TWaveformView::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  // Rectangle by rectangle: only what changed is copied, and a copy this
  // small is not handed to Qt's worker threads.
  const QRegion covered = event->region() & QRect(QPoint(0, 0), FBitmap.size());
  for (const QRect& r : covered) painter.drawImage(r.topLeft(), FBitmap, r);
  const QRegion uncovered = event->region() - QRect(QPoint(0, 0), FBitmap.size());
  for (const QRect& r : uncovered) painter.fillRect(r, palette().window());
}

}  // namespace dizide
