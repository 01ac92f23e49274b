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
  painter.drawImage(0, 0, FBitmap);
  const QRegion uncovered = event->region() - QRect(QPoint(0, 0), FBitmap.size());
  for (const QRect& r : uncovered) painter.fillRect(r, palette().window());
}

TBufferScrollBar::TBufferScrollBar(QWidget* parent) : QScrollBar(Qt::Horizontal, parent) {
  // paintEvent covers every pixel, the window's background included.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void TBufferScrollBar::sliderChange(SliderChange change) {
  if (change != SliderValueChange) {
    QScrollBar::sliderChange(change);
    return;
  }
  // A position change that leaves the look as painted needs no repaint; a
  // repaint already asked for shows the new position anyway.
  const TLook look = Look();
  if (look == FPainted) return;
  // When only the slider moved along the groove at rest, only where it was
  // and where it is change.
  const TLook& was = FPainted;
  const bool sliderOnly = look.Travel == was.Travel && look.AtMinimum == was.AtMinimum &&
                          look.AtMaximum == was.AtMaximum && !NearEnd(look.SliderPx) &&
                          !NearEnd(was.SliderPx) && !underMouse() && !isSliderDown();
  if (!sliderOnly) {
    QScrollBar::sliderChange(change);
    return;
  }
  update(SliderArea(was.SliderPx) | SliderArea(look.SliderPx));
}

bool TBufferScrollBar::NearEnd(int sliderPx) const {
  return sliderPx < kEndPx || sliderPx > FTravelPx - kEndPx;
}

QRect TBufferScrollBar::SliderArea(int sliderPx) const {
  return FSliderAtMinimum.adjusted(-kOutlinePx, 0, kOutlinePx, 0).translated(sliderPx, 0);
}

void TBufferScrollBar::paintEvent(QPaintEvent* event) {
  FPainted = Look();
  QPainter painter(this);
  if (underMouse() || isSliderDown()) {
    // Hovered or pressed parts light up: the style paints the bar whole,
    // on the background that the window would have painted.
    painter.fillRect(rect(), palette().window());
    painter.end();
    QScrollBar::paintEvent(event);
    return;
  }
  PaintResting(painter, FPainted);
}

TBufferScrollBar::TLook TBufferScrollBar::Look() {
  const TTravelKey key{size(), minimum(), maximum(), pageStep(), style()};
  if (key != FTravelKey) {
    FTravelKey = key;
    QStyleOptionSlider option = RestingOption();
    option.sliderPosition = option.sliderValue = maximum();
    const QRect atMaximum = SliderRect(option);
    option.sliderPosition = option.sliderValue = minimum();
    FSliderAtMinimum = SliderRect(option);
    FTravelPx = atMaximum.left() - FSliderAtMinimum.left();
  }
  // The style places the slider along its travel by this same rule.
  const int sliderPx = QStyle::sliderPositionFromValue(minimum(), maximum(), sliderPosition(), FTravelPx);
  return {key, sliderPx, value() == minimum(), value() == maximum()};
}

QStyleOptionSlider TBufferScrollBar::RestingOption() const {
  QStyleOptionSlider option;
  initStyleOption(&option);
  option.subControls = QStyle::SC_All;
  option.activeSubControls = QStyle::SC_None;
  return option;
}

QRect TBufferScrollBar::SliderRect(const QStyleOptionSlider& option) const {
  return style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this);
}

void TBufferScrollBar::PaintResting(QPainter& painter, const TLook& look) {
  QStyleOptionSlider option = RestingOption();
  const QImage& groove = Groove(option);
  const TRestingKey key{FGrooveKey, look.Travel, look.AtMinimum, look.AtMaximum,
                        NearEnd(look.SliderPx) ? look.SliderPx : -1};
  if (key != FRestingKey || FResting.isNull()) {
    FRestingKey = key;
    FRestingSliderPx = look.SliderPx;
    FResting = groove.copy();
    QPainter resting(&FResting);
    option.subControls &= ~QStyle::SC_ScrollBarGroove;
    style()->drawComplexControl(QStyle::CC_ScrollBar, &option, &resting, this);
  }
  painter.drawImage(0, 0, FResting);
  if (look.SliderPx == FRestingSliderPx) return;
  // The slider moved along the groove: the groove where it was, the slider
  // where it is.
  const QRect was = SliderArea(FRestingSliderPx);
  painter.drawImage(was.topLeft(), groove, was);
  painter.drawImage(was.translated(look.SliderPx - FRestingSliderPx, 0).topLeft(), FResting, was);
}

const QImage& TBufferScrollBar::Groove(const QStyleOptionSlider& option) {
  const TGrooveKey key{size(), option.state, palette().cacheKey(), style()};
  if (key == FGrooveKey && !FGroove.isNull()) return FGroove;
  FGrooveKey = key;
  FGroove = QImage(size(), QImage::Format_RGB32);
  FGroove.fill(palette().window().color());
  QPainter painter(&FGroove);
  QStyleOptionSlider groove = option;
  groove.subControls = QStyle::SC_ScrollBarGroove;
  style()->drawComplexControl(QStyle::CC_ScrollBar, &groove, &painter, this);
  return FGroove;
}

}  // namespace dizide
