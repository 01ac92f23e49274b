// SPDX-License-Identifier: MIT
#include "meter/TextInk.h"

#include <QFontMetrics>
#include <QRect>
#include <QString>

#include "meter/ImageChanges.h"

namespace dizide {
namespace {

// Keeps the ink of each text and colour and shows it by copying. Show settles the font, resolution
// and line height first, because Room and BlackImage compute from them, and leaves early when the
// text's room misses the clip. InkOf draws a text that is not kept yet and stores where its ink
// lies relative to At. A single pixel that is not black beneath the ink sends the whole text to
// drawStaticText.
constexpr QRgb kBlack = qRgb(0, 0, 0);

}  // namespace

TTextInk::TTextInk(std::size_t Capacity) : FCapacity(Capacity), FTexts(Capacity) {}

void TTextInk::Show(QPainter& Canvas, QImage& Bitmap, const QRegion& Clip, QPoint At, const std::string& Text) {
  const QSize dotsPerMeter(Bitmap.dotsPerMeterX(), Bitmap.dotsPerMeterY());
  // FDotsPerMeter starts as the invalid QSize (-1, -1), so the first call measures the line height
  // too. The colour is not compared, as it is part of the key.
  if (dotsPerMeter != FDotsPerMeter || Canvas.font() != FFont) {
    FDotsPerMeter = dotsPerMeter;
    FFont = Canvas.font();
    FInks.clear();
    const QImage probe = BlackImage(1, 1);
    FLineHeight = QFontMetrics(FFont, &probe).height();
  }
  // A text whose room lies outside the clip is not even looked up; a UTF-8
  // text has no more characters than bytes.
  if (!Clip.intersects(Room(At, static_cast<int>(Text.size())))) return;
  const TInk& ink = InkOf(Text, Canvas.pen().color().rgb());
  const QPoint corner = At + ink.Offset;
  const QRegion area = Clip & QRect(corner, ink.Image.size()) & Bitmap.rect();
  if (area.isEmpty()) return;
  if (BlackBeneath(Bitmap, ink, corner, area)) {
    CopyInk(Bitmap, ink, corner, area);
  } else {
    Canvas.drawStaticText(At, FTexts.Text(Text));
  }
}

const TTextInk::TInk& TTextInk::InkOf(const std::string& Text, QRgb Colour) {
  std::string key = Text;
  // The colour adds a fixed number of bytes, so two different pairs of text and colour can't share
  // a key.
  key.append(reinterpret_cast<const char*>(&Colour), sizeof Colour);
  auto found = FInks.find(key);
  if (found != FInks.end()) return found->second;
  if (FInks.size() >= FCapacity) FInks.clear();
  // This counts UTF-16 units where Show counts bytes: a three-byte minus sign and a digit are 4
  // bytes but 2 units, so the room Show tests is never the narrower one.
  const QRect room = Room(QPoint(0, 0), static_cast<int>(QString::fromStdString(Text).size()));
  QImage drawn = BlackImage(room.width(), room.height());
  {
    QPainter painter(&drawn);
    painter.setFont(FFont);
    painter.setPen(QColor(Colour));
    painter.drawStaticText(QPoint(kTextInkMarginPx, kTextInkMarginPx), FTexts.Text(Text));
  }
  const QRect inked = ChangedWithin(BlackImage(drawn.width(), drawn.height()), drawn, drawn.rect());
  // A text without ink (spaces) keeps none and shows nothing.
  TInk ink{inked.isEmpty() ? QImage() : drawn.copy(inked), inked.topLeft() - QPoint(kTextInkMarginPx, kTextInkMarginPx)};
  return FInks.emplace(key, std::move(ink)).first->second;
}

QImage TTextInk::BlackImage(int Width, int Height) const {
  QImage image(Width, Height, QImage::Format_RGB32);
  image.setDotsPerMeterX(FDotsPerMeter.width());
  image.setDotsPerMeterY(FDotsPerMeter.height());
  image.fill(kBlack);
  return image;
}

// No character is wider than a line is high.
QRect TTextInk::Room(QPoint At, int Chars) const {
  const QPoint margin(kTextInkMarginPx, kTextInkMarginPx);
  // At (100, 50), 4 characters and a line height of 20 give the corner (97, 47) and a size of 86
  // by 26.
  return {At - margin, QSize(Chars * FLineHeight, FLineHeight) + QSize(2 * kTextInkMarginPx, 2 * kTextInkMarginPx)};
}

bool TTextInk::BlackBeneath(const QImage& Bitmap, const TInk& Ink, QPoint Corner, const QRegion& Area) {
  for (const QRect& r : Area) {
    for (int y = r.top(); y <= r.bottom(); ++y) {
      // Shifted so that the bitmap's x indexes the ink: with Corner.x() at 40, ink[42] is column
      // 2.
      const QRgb* ink = PixelRow(Ink.Image, y - Corner.y()) - Corner.x();
      const QRgb* beneath = PixelRow(Bitmap, y);
      for (int x = r.left(); x <= r.right(); ++x) {
        if (ink[x] != kBlack && beneath[x] != kBlack) return false;
      }
    }
  }
  return true;
}

void TTextInk::CopyInk(QImage& Bitmap, const TInk& Ink, QPoint Corner, const QRegion& Area) {
  for (const QRect& r : Area) {
    for (int y = r.top(); y <= r.bottom(); ++y) {
      const QRgb* ink = PixelRow(Ink.Image, y - Corner.y()) - Corner.x();
      QRgb* target = PixelRow(Bitmap, y);
      for (int x = r.left(); x <= r.right(); ++x) {
        if (ink[x] != kBlack) target[x] = ink[x];
      }
    }
  }
}

}  // namespace dizide
