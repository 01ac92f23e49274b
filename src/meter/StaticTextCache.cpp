// SPDX-License-Identifier: MIT
#include "meter/StaticTextCache.h"

#include <QString>

namespace dizide {

QStaticText StaticText(const std::string& Text) {
  QStaticText text(QString::fromStdString(Text));
  text.setTextFormat(Qt::PlainText);
  return text;
}

const QStaticText& TStaticTextCache::Text(const std::string& Text) {
  auto found = FTexts.find(Text);
  if (found != FTexts.end()) return found->second;
  if (FTexts.size() >= FCapacity) FTexts.clear();
  return FTexts.emplace(Text, StaticText(Text)).first->second;
}

}  // namespace dizide
