// SPDX-License-Identifier: MIT
// The readings shown from their kept ink: pixel for pixel what drawing the
// text there sets, within the clip, with something beneath, and after a
// change of font.
#include <gtest/gtest.h>

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QRegion>
#include <string>

#include "meter/TextInk.h"
#include "meter/StaticTextCache.h"

namespace dizide {
namespace {

constexpr QRgb kBlack = qRgb(0, 0, 0);

QImage BlackBitmap() {
  QImage bitmap(120, 40, QImage::Format_RGB32);
  bitmap.fill(kBlack);
  return bitmap;
}

QFont ReadingFont(int pointSize) {
  QFont font(QStringLiteral("Arial"));
  font.setPointSize(pointSize);
  return font;
}

// Text at At in Font and white, clipped to Clip, onto Bitmap: by the ink
// (ink set) or by QPainter itself.
void Show(QImage& Bitmap, const QFont& Font, const QRegion& Clip, QPoint At, const std::string& Text,
          TTextInk* Ink) {
  QPainter canvas(&Bitmap);
  canvas.setClipRegion(Clip);
  canvas.setFont(Font);
  canvas.setPen(QColor(Qt::white));
  if (Ink != nullptr) {
    Ink->Show(canvas, Bitmap, Clip, At, Text);
  } else {
    canvas.drawStaticText(At, StaticText(Text));
  }
}

struct TShowCase {
  const char* What;
  std::string Text;
  QPoint At;
  QRect Clip;
  bool Beneath;  // a grey bar across the text's place first
};

TEST(TextInk, SetsThePixelsADrawingWould) {
  const TShowCase cases[] = {
      {"a reading", "-12,3", {10, 5}, {0, 0, 120, 40}, false},
      {"with a plus", "+8,9", {31, 17}, {0, 0, 120, 40}, false},
      {"silence", "-96,3", {0, 0}, {0, 0, 120, 40}, false},
      {"clipped to half", "-45,6", {10, 5}, {0, 0, 24, 40}, false},
      {"past the right edge", "-7,1", {100, 5}, {0, 0, 120, 40}, false},
      {"outside the clip", "-7,1", {10, 5}, {60, 0, 60, 40}, false},
      {"over a bar", "-3,0", {10, 5}, {0, 0, 120, 40}, true},
  };
  TTextInk ink(16);
  for (const TShowCase& c : cases) {
    SCOPED_TRACE(c.What);
    QImage shown = BlackBitmap();
    QImage drawn = BlackBitmap();
    if (c.Beneath) {
      for (QImage* bitmap : {&shown, &drawn}) bitmap->fill(kBlack), QPainter(bitmap).fillRect(0, 8, 120, 4, Qt::gray);
    }
    // Twice: once as the ink is made, once from the ink kept.
    for (int pass = 0; pass < 2; ++pass) {
      Show(shown, ReadingFont(7), c.Clip, c.At, c.Text, &ink);
      Show(drawn, ReadingFont(7), c.Clip, c.At, c.Text, nullptr);
      EXPECT_TRUE(shown == drawn) << "pass " << pass;
    }
  }
}

TEST(TextInk, ANewFontDrawsTheTextsAfresh) {
  TTextInk ink(16);
  QImage shown = BlackBitmap();
  Show(shown, ReadingFont(7), QRect(0, 0, 120, 40), {10, 5}, "-12,3", &ink);
  shown.fill(kBlack);
  QImage drawn = BlackBitmap();
  Show(shown, ReadingFont(14), QRect(0, 0, 120, 40), {10, 5}, "-12,3", &ink);
  Show(drawn, ReadingFont(14), QRect(0, 0, 120, 40), {10, 5}, "-12,3", nullptr);
  EXPECT_TRUE(shown == drawn);
}

}  // namespace
}  // namespace dizide
