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

bool TCaption::DigitsStandAlone() {
  if (FDigitsChecked) return FDigitsStandAlone;
  FDigitsChecked = true;
  FDigitsStandAlone = true;
  for (char a = '0'; a <= '9' && FDigitsStandAlone; ++a) {
    for (char b = '0'; b <= '9' && FDigitsStandAlone; ++b) {
      QStaticText pair(QString(QChar(a)) + QChar(b));
      pair.setTextFormat(Qt::PlainText);
      pair.prepare(QTransform(), font());
      FDigitsStandAlone = pair.size().width() == LaidOut(QString(QChar(a))).Width + LaidOut(QString(QChar(b))).Width;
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
    FTexts.clear();
    FDigitsChecked = false;
  }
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
  const bool number = std::all_of(shown.begin(), shown.end(), [](QChar c) { return c >= '0' && c <= '9'; });
  if (!number || !DigitsStandAlone()) {
    const TLaidOut& laidOut = LaidOut(shown);
    painter.drawStaticText(LineStart(laidOut.Width), laidOut.Text);
    return;
  }
  // A number, digit by digit: in a font that neither kerns nor joins two
  // digits each stands where the whole line would put it, and a number
  // never seen before (every buffer of a long file) needs no layout.
  qreal width = 0;
  for (const QChar digit : shown) width += LaidOut(QString(digit)).Width;
  QPointF at = LineStart(width);
  for (const QChar digit : shown) {
    const TLaidOut& laidOut = LaidOut(QString(digit));
    painter.drawStaticText(at, laidOut.Text);
    at.rx() += laidOut.Width;
  }
}

}  // namespace dizide
