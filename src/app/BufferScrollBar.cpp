// SPDX-License-Identifier: MIT
#include "app/BufferScrollBar.h"

#include <QEvent>
#include <QPaintEvent>
#include <QPainter>

namespace dizide {

TBufferScrollBar::TBufferScrollBar(QWidget* parent) : QScrollBar(Qt::Horizontal, parent) {
  // paintEvent covers every pixel, the window's background included.
  setAttribute(Qt::WA_OpaquePaintEvent);
  connect(this, &QAbstractSlider::actionTriggered, this, &TBufferScrollBar::MoveByTroughStep);
}

bool TBufferScrollBar::event(QEvent* event) {
  const bool handled = QScrollBar::event(event);
  // The style's polish takes the attribute away again: without it the
  // window would paint its background beneath every repaint of the bar.
  if (event->type() == QEvent::Polish) setAttribute(Qt::WA_OpaquePaintEvent);
  return handled;
}

// Runs after the slider moved by a page step, before the new position is
// taken on: it takes the trough step's place.
void TBufferScrollBar::MoveByTroughStep(int action) {
  if (action == SliderPageStepAdd) setSliderPosition(value() + FTroughStep);
  if (action == SliderPageStepSub) setSliderPosition(value() - FTroughStep);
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
  repaint(SliderArea(was.SliderPx) | SliderArea(look.SliderPx));  // held for the window's frame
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
