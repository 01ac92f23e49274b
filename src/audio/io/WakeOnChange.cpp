// SPDX-License-Identifier: MIT
#include "audio/io/WakeOnChange.h"

#include <algorithm>

#include "audio/buffer/BufferFormat.h"

namespace dizide {

// Passes a second between threads behind a flag: Arm stores the second first, and its release
// pairs with Due's acquire, so a Due that sees the flag also sees that second.
TWakeOnChange StreamWake;

void TWakeOnChange::Arm(uint32_t seconds) noexcept {
  FSeconds.store(seconds, std::memory_order_relaxed);
  FArmed.store(true, std::memory_order_release);
}

bool TWakeOnChange::Due(const int16_t* block, uint32_t seconds) noexcept {
  if (!FArmed.load(std::memory_order_acquire)) return false;
  const bool changed = seconds != FSeconds.load(std::memory_order_relaxed) ||
                       std::any_of(block, block + kSamplesPerBuffer, [](int16_t s) { return s != 0; });
  // The exchange yields false if Disarm cleared the flag after the load above.
  return changed && FArmed.exchange(false, std::memory_order_acq_rel);
}

}  // namespace dizide
