// SPDX-License-Identifier: MIT
// TCaption: a label of one line of plain text whose text changes often (the
// buffer number, the stream's time, CPU load and status flags), on the
// window's background. It paints as a QLabel does there, from text laid out
// once per distinct text (a number from its digits) instead of on every
// paint, and paints the background beneath itself, so a new text repaints
// the caption alone.
#pragma once

#include <QLabel>
#include <QPointF>
#include <QString>
#include <string>

#include "meter/StaticTextCache.h"

namespace dizide {

class TCaption : public QLabel {
 public:
  TCaption(const QString& text, QWidget* parent);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  // The width of text's line, laid out.
  qreal Width(const std::string& text);
  // Whether no two digits of the font kern or join, so that a number may be
  // drawn digit by digit; found out once per font.
  bool DigitsStandAlone();
  // Where a line of text width wide starts in the caption.
  QPointF LineStart(qreal width) const;

  // The texts laid out so far, in the caption's font; buffer numbers
  // repeat with every pass of a file, so a few thousand cover a long one.
  TStaticTextCache FTexts;
  bool FDigitsChecked = false;
  bool FDigitsStandAlone = false;
};

}  // namespace dizide
