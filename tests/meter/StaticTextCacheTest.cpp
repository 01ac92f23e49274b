// SPDX-License-Identifier: MIT
// The laid-out texts: one layout per text, plain text, and a bounded size.
#include <gtest/gtest.h>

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

}  // namespace
}  // namespace dizide
