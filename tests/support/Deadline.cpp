// SPDX-License-Identifier: MIT
#include "support/Deadline.h"

#include <algorithm>
#include <thread>

namespace dizide::test {

std::chrono::milliseconds TDeadline::Left(std::chrono::milliseconds cap) const {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(FEnd - TClock::now());
  // cap must not be negative: std::clamp needs its lower bound no greater than its upper.
  return std::clamp(left, std::chrono::milliseconds(0), cap);
}

bool PollUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout,
               std::chrono::milliseconds pause) {
  const TDeadline deadline(timeout);
  for (;;) {
    if (done()) return true;
    if (deadline.Passed()) return false;
    // With 3 ms left and a pause of 10, this sleeps for 3, then done is asked again.
    std::this_thread::sleep_for(deadline.Left(pause));
  }
}

}  // namespace dizide::test
