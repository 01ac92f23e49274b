// SPDX-License-Identifier: MIT
#include "meter/ReadingInk.h"

#include <QFontMetrics>
#include <QRect>
#include <QString>

namespace dizide {
namespace {

// Draws a text once onto a black image, cuts out the rectangle that holds its ink and from then on
// shows it by copying pixels. Show first drops the kept ink when the font, colour or resolution
// differs, then gets the text's ink from InkOf and limits it to the clip and the bitmap.
// BlackBeneath then decides between CopyInk and an ordinary drawing through Canvas.
constexpr QRgb kBlack = qRgb(0, 0, 0);
// A text's ink stays within its laid-out box, give or take this much
// antialiasing.
constexpr int kInkMarginPx = 3;

const QRgb* Row(const QImage& Image, int Y) { return reinterpret_cast<const QRgb*>(Image.constScanLine(Y)); }

// The least rectangle of Image holding a pixel that is not black; empty
// when there is none.
QRect Inked(const QImage& Image) {
  QRect inked;
  for (int y = 0; y < Image.height(); ++y) {
    for (int x = 0; x < Image.width(); ++x) {
      if (Row(Image, y)[x] != kBlack) inked |= QRect(x, y, 1, 1);
    }
  }
  return inked;
}

}  // namespace

TReadingInk::TReadingInk(std::size_t Capacity) : FCapacity(Capacity), FTexts(Capacity) {}

void TReadingInk::Show(QPainter& Canvas, QImage& Bitmap, const QRegion& Clip, QPoint At, const std::string& Text) {
  const TLook look{Canvas.font(), Canvas.pen().color().rgb(), Bitmap.dotsPerMeterX(), Bitmap.dotsPerMeterY()};
  if (!(look == FLook)) {
    FLook = look;
    FInks.clear();
  }
  const TInk& ink = InkOf(Text);
  const QPoint corner = At + ink.Offset;
  // The bitmap's rectangle keeps the rows and columns of both images in range: with corner.x() at
  // -2 the area starts at x = 0, which reads column 2 of the ink.
  const QRegion area = Clip & QRect(corner, ink.Image.size()) & Bitmap.rect();
  if (area.isEmpty()) return;
  if (BlackBeneath(Bitmap, ink, corner, area)) {
    CopyInk(Bitmap, ink, corner, area);
  } else {
    Canvas.drawStaticText(At, FTexts.Text(Text));
  }
}

const TReadingInk::TInk& TReadingInk::InkOf(const std::string& Text) {
  auto found = FInks.find(Text);
  if (found != FInks.end()) return found->second;
  if (FInks.size() >= FCapacity) FInks.clear();
  // No character is wider than a line is high.
  QImage drawn(1, 1, QImage::Format_RGB32);
  drawn.setDotsPerMeterX(FLook.DotsPerMeterX);
  drawn.setDotsPerMeterY(FLook.DotsPerMeterY);
  const int lineHeight = QFontMetrics(FLook.Font, &drawn).height();
  const int chars = static_cast<int>(QString::fromStdString(Text).size());
  // Five characters at a line height of 20 give 106 by 26 pixels, margins included.
  drawn = QImage(chars * lineHeight + 2 * kInkMarginPx, lineHeight + 2 * kInkMarginPx, QImage::Format_RGB32);
  drawn.setDotsPerMeterX(FLook.DotsPerMeterX);
  drawn.setDotsPerMeterY(FLook.DotsPerMeterY);
  drawn.fill(kBlack);
  {
    QPainter painter(&drawn);
    painter.setFont(FLook.Font);
    painter.setPen(QColor(FLook.Colour));
    painter.drawStaticText(QPoint(kInkMarginPx, kInkMarginPx), FTexts.Text(Text));
  }
  const QRect inked = Inked(drawn);
  // Ink that begins at (5, 7) gets the offset (2, 4), since the text was drawn at (3, 3). A blank
  // text leaves a null rectangle, for which copy returns the whole black image; CopyInk then sets
  // nothing.
  TInk ink{drawn.copy(inked), inked.topLeft() - QPoint(kInkMarginPx, kInkMarginPx)};
  return FInks.emplace(Text, std::move(ink)).first->second;
}

bool TReadingInk::BlackBeneath(const QImage& Bitmap, const TInk& Ink, QPoint Corner, const QRegion& Area) {
  for (const QRect& r : Area) {
    for (int y = r.top(); y <= r.bottom(); ++y) {
      const QRgb* ink = Row(Ink.Image, y - Corner.y()) - Corner.x();
      const QRgb* beneath = Row(Bitmap, y);
      for (int x = r.left(); x <= r.right(); ++x) {
        // The ink's soft edges were blended with black, so over another colour a copy would differ
        // from a drawing. What lies under the ink's black pixels doesn't matter, as CopyInk skips
        // them.
        if (ink[x] != kBlack && beneath[x] != kBlack) return false;
      }
    }
  }
  return true;
}

void TReadingInk::CopyInk(QImage& Bitmap, const TInk& Ink, QPoint Corner, const QRegion& Area) {
  for (const QRect& r : Area) {
    for (int y = r.top(); y <= r.bottom(); ++y) {
      const QRgb* ink = Row(Ink.Image, y - Corner.y()) - Corner.x();
      auto* target = reinterpret_cast<QRgb*>(Bitmap.scanLine(y));
      for (int x = r.left(); x <= r.right(); ++x) {
        if (ink[x] != kBlack) target[x] = ink[x];
      }
    }
  }
}

}  // namespace dizide
