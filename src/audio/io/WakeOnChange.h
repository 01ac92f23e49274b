// SPDX-License-Identifier: MIT
// TWakeOnChange lets the GUI thread sleep while the stream gives it nothing
// new to show. The GUI thread arms it with the CPU load and stream time its
// captions show; the stream callback then asks for one wake-up as soon as a
// block it sends is not silent or the captions would read differently, and
// that disarms it. Lock-free, allocates nothing.
#pragma once

#include <atomic>
#include <cstdint>

namespace dizide {

class TWakeOnChange {
 public:
  // GUI thread: cpuLoadTenths (of a percent) and seconds as the captions show them.
  void Arm(int64_t cpuLoadTenths, uint32_t seconds) noexcept;
  void Disarm() noexcept { FArmed.store(false, std::memory_order_relaxed); }

  // Audio thread: true, once after each Arm, when block (one buffer) is not
  // silent or the values differ from those armed with.
  bool Due(const int16_t* block, int64_t cpuLoadTenths, uint32_t seconds) noexcept;

 private:
  std::atomic<bool> FArmed{false};
  std::atomic<int64_t> FCpuLoadTenths{0};
  std::atomic<uint32_t> FSeconds{0};
};

// The player's: armed by the window, checked by the stream callback.
extern TWakeOnChange StreamWake;

}  // namespace dizide
