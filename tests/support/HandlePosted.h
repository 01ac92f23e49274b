// SPDX-License-Identifier: MIT
// A bounded wait for what has been posted to the GUI thread: window
// messages, queued calls and queued slot calls. It waits for the event
// itself, not for a while that is usually long enough.
#pragma once

#include <chrono>

namespace dizide::test {

// GUI thread: posts a sentinel through the dispatcher and then through Qt's
// own queue of posted events, and runs the event loop (idle handlers
// included, as in the program) until the sentinel has been handled, or
// timeout has passed. Both queues are FIFO, so once the sentinel has run,
// everything posted before it has been handled; what that posts in turn may
// still wait. True when the
// sentinel ran; false at the timeout or when there is no dispatcher.
bool HandlePosted(std::chrono::milliseconds timeout = std::chrono::seconds(20));

}  // namespace dizide::test
