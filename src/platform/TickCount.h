// SPDX-License-Identifier: MIT
// The system's monotonic clock: a 64-bit millisecond tick count, used to
// time loads, and its nanoseconds, on which the stream's blocks and the
// window's frames are timed.
#pragma once

#include <cstdint>

namespace dizide {

// Milliseconds of CLOCK_MONOTONIC: never jumps with the wall clock.
uint64_t GetTickCount64();

// Nanoseconds of CLOCK_MONOTONIC. Reads the clock without a system call, so
// the audio callback may use it.
int64_t MonotonicNs() noexcept;

}  // namespace dizide
