// SPDX-License-Identifier: MIT
#include "audio/io/LastOutputBuffer.h"

#include <cstring>

namespace dizide {

// Publish and Get each trade their own block index for the one in FMiddle, so the three indices
// stay distinct and neither thread touches the other's block.
TLastOutputBuffer LastOutputBuffer;

void TLastOutputBuffer::Publish(const int16_t* block) noexcept {
  std::memcpy(FBlocks[FBack].data(), block, kBufferBytes);
  const uint8_t previous =
      FMiddle.exchange(static_cast<uint8_t>(FBack | kFresh), std::memory_order_acq_rel);
  // First call: 5 (block 1, fresh) went in, 0 came out.
  FBack = previous & 3;
  FPublishCount.fetch_add(1, std::memory_order_release);
}

const int16_t* TLastOutputBuffer::Get() noexcept {
  if ((FMiddle.load(std::memory_order_acquire) & kFresh) != 0) {
    // Stored without kFresh, so Get keeps this block until another Publish.
    const uint8_t previous = FMiddle.exchange(FFront, std::memory_order_acq_rel);
    FFront = previous & 3;
    FFrontValid = true;
  }
  return FFrontValid ? FBlocks[FFront].data() : nullptr;
}

void TLastOutputBuffer::Clear() noexcept {
  FFrontValid = false;
  FMiddle.fetch_and(static_cast<uint8_t>(~kFresh), std::memory_order_acq_rel);
}

}  // namespace dizide
