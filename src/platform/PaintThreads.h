// SPDX-License-Identifier: MIT
// The threads Qt paints with. Qt's raster painting splits a large fill or
// image conversion into parts, hands them to its global thread pool and
// waits for all of them. A part whose thread cannot start (no memory left
// for its stack) is never done, and the paint, and with it the window,
// waits forever. So the pool's threads are started once, at start-up while
// memory is there, and kept: they never expire, and as the pool has all the
// threads it may have, no paint ever needs a thread started.
#pragma once

namespace dizide {

// GUI thread, once at the program's start, after the application is made.
// Returns once every thread of the pool runs, or, when not all of them
// start within a few seconds, says so on stderr and goes on with those
// that did.
void StartPaintThreads();

}  // namespace dizide
