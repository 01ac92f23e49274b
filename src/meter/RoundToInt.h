// SPDX-License-Identifier: MIT
// The meter's one rounding rule, shared by its measurement and its drawing.
#pragma once

#include <cmath>
#include <cstdint>

namespace dizide {

// Nearest integer, ties to even (the default rounding mode). Takes long
// double so that a reading computed in long double is rounded as it is;
// a double widens to long double exactly and rounds as it would alone.
inline int32_t RoundToInt(long double value) { return static_cast<int32_t>(std::nearbyint(value)); }

}  // namespace dizide
