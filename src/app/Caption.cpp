// SPDX-License-Identifier: MIT
#include "app/Caption.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QStyleOption>

namespace dizide {
namespace {

constexpr std::size_t kMaxTexts = 4096;

}  // namespace

TCaption::TCaption(const QString& text, QWidget* parent) : QLabel(text, parent) {
  setTextFormat(Qt::PlainText);
  // paintEvent paints the window's background beneath itself: Qt need not
  // paint the window there first.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

const TCaption::TLaidOut& TCaption::LaidOut(const QString& text) {
  auto found = FTexts.find(text);
  if (found != FTexts.end()) return found->second;
  if (FTexts.size() >= kMaxTexts) FTexts.clear();
  QStaticText laidOut(text);
  laidOut.setTextFormat(Qt::PlainText);
  laidOut.setPerformanceHint(QStaticText::AggressiveCaching);
  laidOut.prepare(QTransform(), font());
  const qreal width = laidOut.size().width();
  return FTexts.emplace(text, TLaidOut{laidOut, width}).first->second;
}

void TCaption::changeEvent(QEvent* event) {
  // The texts were laid out in the old font.
  if (event->type() == QEvent::FontChange) FTexts.clear();
  QLabel::changeEvent(event);
}

void TCaption::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  painter.fillRect(rect(), parentWidget()->palette().window());
  drawFrame(&painter);
  const QString shown = text();
  if (shown.isEmpty()) return;
  QStyleOption option;
  option.initFrom(this);
  painter.setPen(QPen(option.palette.brush(foregroundRole()), painter.pen().widthF()));
  // Where QLabel's aligned line of text starts: the line's natural width
  // and its height placed in the contents by the alignment.
  const TLaidOut& laidOut = LaidOut(shown);
  const QFontMetricsF metrics(font());
  const QSizeF size(laidOut.Width, metrics.ascent() + metrics.descent());
  const QRectF area = contentsRect();
  QPointF at = area.topLeft();
  const Qt::Alignment align = alignment();
  if (align & Qt::AlignHCenter) at.rx() += (area.width() - size.width()) / 2;
  if (align & Qt::AlignRight) at.rx() += area.width() - size.width();
  if (align & Qt::AlignVCenter) at.ry() += (area.height() - size.height()) / 2;
  if (align & Qt::AlignBottom) at.ry() += area.height() - size.height();
  painter.drawStaticText(at, laidOut.Text);
}

}  // namespace dizide
