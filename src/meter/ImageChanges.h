// SPDX-License-Identifier: MIT
// Where two pictures of one size differ: what a drawing changed in a
// bitmap, or where a text drawn onto black left ink.
#pragma once

#include <QImage>
#include <QRect>

namespace dizide {

// The least rectangle within Area that holds every pixel in which Before
// and After, 32-bit images of one size, differ; empty when none does.
QRect ChangedWithin(const QImage& Before, const QImage& After, const QRect& Area);

}  // namespace dizide
