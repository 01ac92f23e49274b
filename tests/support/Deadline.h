// SPDX-License-Identifier: MIT
// Bounded waits for the tests and the rig: every wait runs against a
// deadline and ends there, so a condition that never comes shows as a
// failure instead of a test that spins or hangs until ctest's timeout.
#pragma once

#include <chrono>
#include <functional>

namespace dizide::test {

class TDeadline {
 public:
  using TClock = std::chrono::steady_clock;

  explicit TDeadline(std::chrono::milliseconds timeout) : FEnd(TClock::now() + timeout) {}

  bool Passed() const { return TClock::now() >= FEnd; }

  // The time left, at most cap; zero once the deadline has passed.
  std::chrono::milliseconds Left(std::chrono::milliseconds cap) const;

 private:
  TClock::time_point FEnd;
};

// Calls done, then again after each pause, until it returns true (true) or
// the timeout has passed (false). done runs at least once, and the last
// time at the deadline, so a condition that holds by then is not missed.
bool PollUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout,
               std::chrono::milliseconds pause = std::chrono::milliseconds(1));

}  // namespace dizide::test
