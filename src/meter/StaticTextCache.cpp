// SPDX-License-Identifier: MIT
#include "meter/StaticTextCache.h"

#include <QString>
#include <QTransform>
#include <utility>

namespace dizide {

// Lays texts out as QStaticText and keeps them by their string, prepared in advance once PrepareIn
// has set a font.
QStaticText StaticText(const std::string& Text) {
  QStaticText text(QString::fromStdString(Text));
  text.setTextFormat(Qt::PlainText);
  return text;
}

const QStaticText& TStaticTextCache::Text(const std::string& Text) {
  auto found = FTexts.find(Text);
  if (found != FTexts.end()) return found->second;
  if (FTexts.size() >= FCapacity) FTexts.clear();
  QStaticText text = StaticText(Text);
  if (FFont) {
    text.setPerformanceHint(QStaticText::AggressiveCaching);
    text.prepare(QTransform(), *FFont);
  }
  return FTexts.emplace(Text, std::move(text)).first->second;
}

void TStaticTextCache::PrepareIn(const QFont& Font) {
  // Layouts prepared in the former font would give wrong sizes, so they go and Text makes them
  // again on demand.
  FFont = Font;
  FTexts.clear();
}

}  // namespace dizide
