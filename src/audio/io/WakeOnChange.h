// SPDX-License-Identifier: MIT
// TWakeOnChange lets the GUI thread sleep while the stream gives it nothing
// new to show. The GUI thread arms it with the stream time its caption
// shows; the stream callback then asks for one wake-up as soon as a block it
// sends is not silent or the time has moved on to another second, and that
// disarms it. The CPU load is not watched: its last digit changes many
// times a second even on an idle stream, and a resting window shows it
// anew with the time, once a second. Lock-free, allocates nothing.
#pragma once

#include <atomic>
#include <cstdint>

namespace dizide {

class TWakeOnChange {
 public:
  // GUI thread: seconds as the time caption shows them.
  void Arm(uint32_t seconds) noexcept;
  void Disarm() noexcept { FArmed.store(false, std::memory_order_relaxed); }

  // Audio thread: true, once after each Arm, when block (one buffer) is not
  // silent or seconds differ from those armed with.
  bool Due(const int16_t* block, uint32_t seconds) noexcept;

 private:
  std::atomic<bool> FArmed{false};
  std::atomic<uint32_t> FSeconds{0};
};

// The player's: armed by the window, checked by the stream callback.
extern TWakeOnChange StreamWake;

}  // namespace dizide
