// SPDX-License-Identifier: MIT
// The meter's bitmap cache: what a new drawing changes against the one it
// records, for the fills of lying and upright bars and for the readings'
// texts, and when it forgets.
#include <gtest/gtest.h>

#include <QRect>
#include <QRegion>
#include <QSize>
#include <vector>

#include "meter/MeterBitmapCache.h"

namespace dizide {
namespace {

constexpr QRgb kGreen = qRgb(163, 212, 5);
constexpr QRgb kYellow = qRgb(240, 240, 21);

// List order becomes index order, and Count is both the next free slot and the final number of
// fills.
TBarFills Fills(std::vector<TBarFill> Fill) {
  TBarFills fills;
  for (const TBarFill& f : Fill) fills.Fill[fills.Count++] = f;
  return fills;
}

// A picture with only the first bar (PeakL) drawn, and every text "-10,0".
TMeterPicture Picture(const TBarFills& Bar, const std::string& LastText = "-10,0") {
  TMeterPicture picture;
  // The readings are the same in each picture, so a difference between two of them comes only from
  // the first bar or the fourth text.
  picture.Readings = {-100, -100, -100, -100};
  picture.Bars[0] = Bar;
  picture.Texts = {"-10,0", "-10,0", "-10,0", LastText};
  return picture;
}

// The last box runs from x 410 to 470, 20 pixels past the right edge of the 450-pixel bitmap, so
// that a changed fourth text also tests the cut at the edge.
const std::array<QRect, 4> kTextBoxes{QRect(410, 0, 40, 16), QRect(410, 47, 40, 16),
                                      QRect(410, 16, 40, 16), QRect(410, 31, 60, 16)};

class MeterBitmapCache : public ::testing::Test {
 protected:
  // Fit returns true only when it makes a new bitmap, so each test starts with a fresh 450 by 63
  // bitmap and no recorded drawing.
  void SetUp() override { ASSERT_TRUE(Cache.Fit(QSize(450, 63))); }
  TMeterBitmapCache Cache;
};

TEST_F(MeterBitmapCache, FitMakesABlackBitmapOnlyForANewSize) {
  EXPECT_EQ(Cache.Bitmap().size(), QSize(450, 63));
  EXPECT_EQ(Cache.Bitmap().pixel(449, 62), qRgb(0, 0, 0));
  // The green pixel is a marker: it survives a Fit to the same size and is gone once a new size
  // brings a new bitmap.
  Cache.Bitmap().setPixel(3, 3, kGreen);
  EXPECT_FALSE(Cache.Fit(QSize(450, 63)));
  EXPECT_EQ(Cache.Bitmap().pixel(3, 3), kGreen);
  EXPECT_TRUE(Cache.Fit(QSize(520, 71)));
  EXPECT_EQ(Cache.Bitmap().size(), QSize(520, 71));
  EXPECT_EQ(Cache.Bitmap().pixel(3, 3), qRgb(0, 0, 0));
}

// Until a drawing is recorded, and again after a new size or Forget, the
// bitmap shows nothing known: all of it changes.
TEST_F(MeterBitmapCache, WithoutARecordEverythingChanges) {
  // A fill is given as left, top, right, bottom, with right and bottom outside it: this one covers
  // x 20 to 199 and y 6 to 10, 180 by 5 pixels.
  const TMeterPicture picture = Picture(Fills({{{20, 6, 200, 11}, kGreen}}));
  const QRegion whole(QRect(0, 0, 450, 63));
  EXPECT_FALSE(Cache.Shows(picture.Readings));
  EXPECT_EQ(Cache.ChangedArea(picture, kTextBoxes), whole);
  Cache.Record(picture);
  EXPECT_TRUE(Cache.Shows(picture.Readings));
  EXPECT_TRUE(Cache.ChangedArea(picture, kTextBoxes).isEmpty());
  Cache.Forget();
  EXPECT_FALSE(Cache.Shows(picture.Readings));
  EXPECT_EQ(Cache.ChangedArea(picture, kTextBoxes), whole);
  Cache.Record(picture);
  Cache.Fit(QSize(450, 63));
  EXPECT_EQ(Cache.ChangedArea(picture, kTextBoxes), whole);
}

TEST_F(MeterBitmapCache, ChangedAreaIsWhatDiffersFromTheRecordedDrawing) {
  struct TCase {
    const char* name;
    TBarFills was;
    TBarFills is;
    std::string text;  // of the last reading
    QRegion changed;
  };
  const TBarFill green{{20, 6, 200, 11}, kGreen};
  // With one colour and one end in place, only the strip between the old and new end changes:
  // growing from 200 to 230 gives 30 pixels at x 200. A new colour, or a fill with both ends
  // moved, takes old and new fill together: 20 to 200 and 30 to 210 give 190 pixels from x 20,
  // including the shared part.
  const TCase cases[] = {
      {"the same drawing", Fills({green}), Fills({green}), "-10,0", {}},
      {"a lying bar grows", Fills({green}), Fills({{{20, 6, 230, 11}, kGreen}}), "-10,0",
       QRegion(200, 6, 30, 5)},
      {"a lying bar shrinks", Fills({green}), Fills({{{20, 6, 150, 11}, kGreen}}), "-10,0",
       QRegion(150, 6, 50, 5)},
      {"an upright bar rises", Fills({{{6, 30, 11, 60}, kGreen}}),
       Fills({{{6, 10, 11, 60}, kGreen}}), "-10,0", QRegion(6, 10, 5, 20)},
      {"an upright bar's lower end", Fills({{{6, 30, 11, 60}, kGreen}}),
       Fills({{{6, 30, 11, 45}, kGreen}}), "-10,0", QRegion(6, 45, 5, 15)},
      {"a new colour takes both fills", Fills({green}), Fills({{{20, 6, 200, 11}, kYellow}}), "-10,0",
       QRegion(20, 6, 180, 5)},
      {"a fill moved whole", Fills({green}), Fills({{{30, 6, 210, 11}, kGreen}}), "-10,0",
       QRegion(20, 6, 190, 5)},
      {"a second fill comes", Fills({green}), Fills({green, {{200, 6, 260, 11}, kYellow}}), "-10,0",
       QRegion(200, 6, 60, 5)},
      {"the second fill goes", Fills({green, {{200, 6, 260, 11}, kYellow}}), Fills({green}), "-10,0",
       QRegion(200, 6, 60, 5)},
      {"a reading's text, cut at the bitmap", Fills({green}), Fills({green}), "-9,9",
       QRegion(410, 31, 40, 16)},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each Record replaces the one before, so the cases don't depend on their order. Nothing is
    // painted here; the area follows from the two pictures and the text boxes.
    Cache.Record(Picture(c.was));
    EXPECT_EQ(Cache.ChangedArea(Picture(c.is, c.text), kTextBoxes), c.changed);
  }
}

}  // namespace
}  // namespace dizide
