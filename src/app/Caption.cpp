// SPDX-License-Identifier: MIT
#include "app/Caption.h"

#include <QEvent>
#include <algorithm>
#include <QFontMetricsF>
#include <QPainter>
#include <QStyleOption>

namespace dizide {
namespace {

constexpr std::size_t kMaxTexts = 4096;

}  // namespace

TCaption::TCaption(const QString& text, QWidget* parent) : QLabel(text, parent), FTexts(kMaxTexts) {
  setTextFormat(Qt::PlainText);
  // paintEvent paints the window's background beneath itself: Qt need not
  // paint the window there first.
  setAttribute(Qt::WA_OpaquePaintEvent);
  FTexts.PrepareIn(font());
}

qreal TCaption::Width(const std::string& text) { return FTexts.Text(text).size().width(); }

bool TCaption::DigitsStandAlone() {
  if (FDigitsChecked) return FDigitsStandAlone;
  FDigitsChecked = true;
  FDigitsStandAlone = true;
  for (char a = '0'; a <= '9' && FDigitsStandAlone; ++a) {
    for (char b = '0'; b <= '9' && FDigitsStandAlone; ++b) {
      QStaticText pair = StaticText({a, b});
      pair.prepare(QTransform(), font());
      FDigitsStandAlone = pair.size().width() == Width({a}) + Width({b});
    }
  }
  return FDigitsStandAlone;
}

QPointF TCaption::LineStart(qreal width) const {
  // Where QLabel's aligned line of text starts: the line's natural width
  // and its height placed in the contents by the alignment.
  const QFontMetricsF metrics(font());
  const QSizeF size(width, metrics.ascent() + metrics.descent());
  const QRectF area = contentsRect();
  QPointF at = area.topLeft();
  const Qt::Alignment align = alignment();
  if (align & Qt::AlignHCenter) at.rx() += (area.width() - size.width()) / 2;
  if (align & Qt::AlignRight) at.rx() += area.width() - size.width();
  if (align & Qt::AlignVCenter) at.ry() += (area.height() - size.height()) / 2;
  if (align & Qt::AlignBottom) at.ry() += area.height() - size.height();
  return at;
}

void TCaption::changeEvent(QEvent* event) {
  // The texts were laid out in the old font.
  if (event->type() == QEvent::FontChange) {
    FTexts.PrepareIn(font());
    FDigitsChecked = false;
  }
  QLabel::changeEvent(event);
}

void TCaption::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  painter.fillRect(rect(), parentWidget()->palette().window());
  drawFrame(&painter);
  const std::string shown = text().toStdString();
  if (shown.empty()) return;
  QStyleOption option;
  option.initFrom(this);
  painter.setPen(QPen(option.palette.brush(foregroundRole()), painter.pen().widthF()));
  const bool number = std::all_of(shown.begin(), shown.end(), [](char c) { return c >= '0' && c <= '9'; });
  if (!number || !DigitsStandAlone()) {
    const QStaticText& laidOut = FTexts.Text(shown);
    painter.drawStaticText(LineStart(laidOut.size().width()), laidOut);
    return;
  }
  // A number, digit by digit: in a font that neither kerns nor joins two
  // digits each stands where the whole line would put it, and a number
  // never seen before (every buffer of a long file) needs no layout.
  qreal width = 0;
  for (const char digit : shown) width += Width({digit});
  QPointF at = LineStart(width);
  for (const char digit : shown) {
    const QStaticText& laidOut = FTexts.Text({digit});
    painter.drawStaticText(at, laidOut);
    at.rx() += laidOut.size().width();
  }
}

}  // namespace dizide
