// SPDX-License-Identifier: MIT
// Bounded waits on the GUI thread that run its event loop (idle handlers
// included, as in the program) until what they wait for has happened, or
// their timeout has passed: for a condition, or for what has been posted to
// the GUI thread. They wait for the event itself, not for a while that is
// usually long enough. Waits without the event loop are in Deadline.h.
#pragma once

#include <chrono>
#include <functional>

namespace dizide::test {

// Runs the event loop until done() holds or timeout passes; the result of
// done() when the wait ended.
bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout);

// Runs the event loop for duration: for a test that watches what happens
// in a while (frames, paints), not for one that waits for something.
void RunEventLoop(std::chrono::milliseconds duration);

// Posts a sentinel through the dispatcher and then through Qt's own queue
// of posted events, and runs the event loop until the sentinel has been
// handled, or timeout has passed. Both queues are FIFO, so once the
// sentinel has run, everything posted before it has been handled; what that
// posts in turn may still wait. A full dispatcher queue takes the sentinel
// once the loop has made room. True when the sentinel ran; false at the
// timeout or when there is no dispatcher.
bool HandlePosted(std::chrono::milliseconds timeout = std::chrono::seconds(20));

}  // namespace dizide::test
