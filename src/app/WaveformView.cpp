// SPDX-License-Identifier: MIT
#include "app/WaveformView.h"

#include <QPaintEvent>
#include <QPainter>
#include <QPen>
#include <QRect>
#include <algorithm>
#include <utility>

namespace dizide {
namespace {

constexpr QRgb kBlack = qRgb(0, 0, 0);
constexpr QRgb kWaveColour = qRgb(0, 255, 0);
// What one more rectangle costs to send to the screen, as the pixels that
// would cost as much: two columns whose ink lies within this many pixels of
// one rectangle go into one.
constexpr int kRectangleCostPx = 64;
// A line sets pixels up to one row beyond its end points: the search for a
// column's ink looks twice as far.
constexpr int kInkReachPx = 2;

int Area(const QRect& r) { return r.width() * r.height(); }

// A 32-bit bitmap's pixels, row after row, Stride pixels apart.
QRgb* Pixels(QImage& bitmap) { return reinterpret_cast<QRgb*>(bitmap.bits()); }
const QRgb* Pixels(const QImage& bitmap) { return reinterpret_cast<const QRgb*>(bitmap.constBits()); }
int Stride(const QImage& bitmap) { return static_cast<int>(bitmap.bytesPerLine() / sizeof(QRgb)); }

// The row of point i of the polyline: each frame one pixel to the right of
// its index, the first segment horizontal.
int PointRow(const int16_t* samples, int i, int height) {
  return WaveformRow(samples[2 * std::max(i - 1, 0)], height);
}

}  // namespace

TWaveformView::TWaveformView(QWidget* parent) : QWidget(parent) {
  // paintEvent covers every pixel: Qt need not paint the window beneath.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void TWaveformView::Draw(const int16_t* samples, int frames) {
  const int height = this->height() - 1;
  PlacePoints(samples, frames, height);
  const bool sameSize = FBitmap.size() == QSize(frames, height);
  // Silence, or a note whose period divides the buffer, gives the same
  // rows block after block: not a pixel would change.
  if (sameSize && FNextPoints == FPoints) return;
  QRegion changed;
  if (sameSize) {
    ClearInk();
    changed = Cover(FCleared);
  } else {
    changed = NewBitmap(frames, height);
  }
  FPoints.swap(FNextPoints);
  if (FBitmap.isNull()) FPoints.clear();  // no room: nothing shows
  if (!FPoints.empty()) {
    DrawPolyline();
    FindInk();
    changed += Cover(FInk);
  }
  repaint(changed);  // held for the window's frame
}

void TWaveformView::PlacePoints(const int16_t* samples, int frames, int height) {
  FNextPoints.clear();
  if (samples == nullptr) return;
  FNextPoints.resize(static_cast<std::size_t>(frames) + 1);
  for (int i = 0; i <= frames; ++i) FNextPoints[i] = QPoint(i, PointRow(samples, i, height));
}

QRegion TWaveformView::NewBitmap(int width, int height) {
  FBitmap = QImage(width, height, QImage::Format_RGB32);
  FBitmap.fill(kBlack);
  FInk.assign(static_cast<std::size_t>(std::max(width, 0)), TInk{});
  // What the bitmap leaves of the control changes with it.
  return QRegion(rect() | FBitmap.rect());
}

void TWaveformView::ClearInk() {
  FCleared.swap(FInk);
  QRgb* pixels = Pixels(FBitmap);
  const int stride = Stride(FBitmap);
  for (int x = 0; x < static_cast<int>(FCleared.size()); ++x) {
    for (int y = FCleared[x].Top; y <= FCleared[x].Bottom; ++y) pixels[y * stride + x] = kBlack;
  }
  FInk.assign(FCleared.size(), TInk{});
}

void TWaveformView::DrawPolyline() {
  QPainter painter(&FBitmap);
  painter.setPen(QPen(QColor(kWaveColour), 1));
  painter.drawPolyline(FPoints.data(), static_cast<int>(FPoints.size()));
}

void TWaveformView::FindInk() {
  const int width = FBitmap.width();
  const QRgb* pixels = Pixels(std::as_const(FBitmap));
  const int stride = Stride(FBitmap);
  const int last = static_cast<int>(FPoints.size()) - 1;
  for (int x = 0; x < width; ++x) {
    // Column x holds the ends of the segments to its left and right.
    const auto [low, high] =
        std::minmax({FPoints[std::max(x - 1, 0)].y(), FPoints[x].y(), FPoints[std::min(x + 1, last)].y()});
    const int from = std::max(low - kInkReachPx, 0);
    const int to = std::min(high + kInkReachPx, FBitmap.height() - 1);
    TInk& ink = FInk[x];
    for (int y = from; y <= to; ++y) {
      if (pixels[y * stride + x] == kBlack) continue;
      if (ink.Bottom < ink.Top) ink.Top = y;
      ink.Bottom = y;
    }
  }
}

QRegion TWaveformView::Cover(const std::vector<TInk>& ink) {
  QRegion cover;
  QRect current;
  for (int x = 0; x < static_cast<int>(ink.size()); ++x) {
    if (ink[x].Bottom < ink[x].Top) continue;
    const QRect column(x, ink[x].Top, 1, ink[x].Bottom - ink[x].Top + 1);
    const QRect joined = current | column;
    if (!current.isNull() && Area(joined) - Area(current) - Area(column) > kRectangleCostPx) {
      cover += current;
      current = column;
    } else {
      current = joined;
    }
  }
  if (!current.isNull()) cover += current;
  return cover;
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

int WaveformRow(int16_t s, int height) { return height / 2 + (s * height) / 65536; }

}  // namespace dizide
