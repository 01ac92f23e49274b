// SPDX-License-Identifier: MIT
#include "platform/TickCount.h"

#include <ctime>

namespace dizide {

// Rounds down: 1999999 ns is 1 ms.
uint64_t GetTickCount64() { return static_cast<uint64_t>(MonotonicNs()) / 1000000u; }

int64_t MonotonicNs() noexcept {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  // Widened before multiplying, so the product is computed in 64 bits.
  return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

}  // namespace dizide
