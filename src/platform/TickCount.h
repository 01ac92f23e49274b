// SPDX-License-Identifier: MIT
// The system's 64-bit millisecond tick count, used to time loads.
#pragma once

#include <cstdint>

namespace dizide {

// Milliseconds of CLOCK_MONOTONIC: never jumps with the wall clock.
uint64_t GetTickCount64();

}  // namespace dizide
