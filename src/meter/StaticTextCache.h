// SPDX-License-Identifier: MIT
// TStaticTextCache: texts laid out once and drawn many times. A laid-out
// text draws the same pixels as the string drawn afresh, without shaping it
// again on every tick. The cache holds at most a given number of texts and
// starts again from empty when it is full.
#pragma once

#include <QFont>
#include <QStaticText>
#include <cstddef>
#include <optional>
#include <string>
#include <unordered_map>

namespace dizide {

// Text laid out as plain text (no rich-text markup).
QStaticText StaticText(const std::string& Text);

class TStaticTextCache {
 public:
  // Holds at most ACapacity texts. Until PrepareIn, a text is laid out the
  // first time a painter draws it, in that painter's font.
  explicit TStaticTextCache(std::size_t ACapacity) : FCapacity(ACapacity) {}

  // Text laid out. The reference holds until the next call, which may
  // empty the cache; until the cache is emptied, a text gets the same object.
  const QStaticText& Text(const std::string& Text);
  std::size_t Size() const { return FTexts.size(); }

  // From now on texts are laid out at once in Font, for drawing in it, so
  // that each one's size is known before it is drawn. The texts laid out
  // so far go.
  void PrepareIn(const QFont& Font);

 private:
  std::size_t FCapacity;
  std::optional<QFont> FFont;
  std::unordered_map<std::string, QStaticText> FTexts;
};

}  // namespace dizide
