// SPDX-License-Identifier: MIT
// The laid-out texts: one layout per text, plain text, a bounded size, and
// the size of a text laid out in a given font.
#include <gtest/gtest.h>

#include <QFont>
#include <QTransform>
#include <string>

#include "meter/StaticTextCache.h"

namespace dizide {
namespace {

TEST(StaticTextCache, LaysOutEachTextOnce) {
  TStaticTextCache cache(8);
  const QStaticText* first = &cache.Text("-12,3");
  EXPECT_EQ(first->text(), QString("-12,3"));
  EXPECT_EQ(&cache.Text("-12,4"), &cache.Text("-12,4"));
  EXPECT_EQ(&cache.Text("-12,3"), first);
  EXPECT_EQ(cache.Size(), 2u);
}

TEST(StaticTextCache, KeepsMarkupAsPlainText) {
  TStaticTextCache cache(8);
  EXPECT_EQ(cache.Text("<b>0,0</b>").textFormat(), Qt::PlainText);
  EXPECT_EQ(StaticText("<i>L</i>").textFormat(), Qt::PlainText);
}

TEST(StaticTextCache, StartsAgainWhenFull) {
  TStaticTextCache cache(3);
  for (const char* text : {"a", "b", "c"}) cache.Text(text);
  EXPECT_EQ(cache.Size(), 3u);
  EXPECT_EQ(cache.Text("d").text(), QString("d"));
  EXPECT_EQ(cache.Size(), 1u);
  EXPECT_EQ(cache.Text("a").text(), QString("a"));
  EXPECT_EQ(cache.Size(), 2u);
}

// Laid out at once in a font, a text has its size before it is drawn; a
// new font lays every text out again in it.
TEST(StaticTextCache, PreparedInAFontGivesTheSizeInThatFont) {
  QFont small;
  small.setPixelSize(12);
  QFont large = small;
  large.setPixelSize(24);
  TStaticTextCache cache(8);
  cache.PrepareIn(small);
  QStaticText expected = StaticText("0123");
  expected.prepare(QTransform(), small);
  const qreal smallWidth = cache.Text("0123").size().width();
  EXPECT_GT(smallWidth, 0);
  EXPECT_EQ(smallWidth, expected.size().width());
  cache.PrepareIn(large);
  EXPECT_EQ(cache.Size(), 0u);
  EXPECT_GT(cache.Text("0123").size().width(), 1.5 * smallWidth);
}

}  // namespace
}  // namespace dizide
