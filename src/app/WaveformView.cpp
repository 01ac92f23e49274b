// SPDX-License-Identifier: MIT
#include "app/WaveformView.h"

#include <QPaintEvent>
#include <QPainter>
#include <QRegion>
#include <QStyle>
#include <QStyleOptionSlider>

namespace dizide {

TWaveformView::TWaveformView(QWidget* parent) : QWidget(parent) {
  // paintEvent covers every pixel: Qt need not paint the window beneath.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

QImage& TWaveformView::Bitmap(int Width, int Height) {
  if (FBitmap.width() != Width || FBitmap.height() != Height) {
    FBitmap = QImage(Width, Height, QImage::Format_RGB32);
  }
  return FBitmap;
}

void TWaveformView::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  painter.drawImage(0, 0, FBitmap);
  const QRegion uncovered = event->region() - QRect(QPoint(0, 0), FBitmap.size());
  for (const QRect& r : uncovered) painter.fillRect(r, palette().window());
}

void TBufferScrollBar::sliderChange(SliderChange change) {
  // A position change that leaves the look as painted needs no repaint; a
  // repaint already asked for shows the new position anyway.
  if (change == SliderValueChange && Look() == FPainted) return;
  QScrollBar::sliderChange(change);
}

void TBufferScrollBar::paintEvent(QPaintEvent* event) {
  FPainted = Look();
  QScrollBar::paintEvent(event);
}

TBufferScrollBar::TLook TBufferScrollBar::Look() const {
  QStyleOptionSlider option;
  initStyleOption(&option);
  const QRect slider = style()->subControlRect(QStyle::CC_ScrollBar, &option,
                                               QStyle::SC_ScrollBarSlider, this);
  return {slider, value() == minimum(), value() == maximum()};
}

}  // namespace dizide
