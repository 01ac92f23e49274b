// SPDX-License-Identifier: MIT
// Counts the frames that reach an X server: every drawing into a window is
// reported by the X DAMAGE extension on the root window, and reports closer
// together than a few milliseconds belong to one frame (a program's flush of
// its changed rectangles). For the program benchmark, one program per
// X server.
//
//   xdamage_frames SECONDS   prints "FRAMES SECONDS" after that long
#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

// Reports at most this far apart (server time, ms) are one frame: a flush
// draws all its rectangles within a millisecond or two, and 60 frames a
// second are 16 ms apart.
enum { kFrameGapMs = 4 };

static double Now(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec + t.tv_nsec / 1e9;
}

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? atof(argv[1]) : 0;
  if (seconds <= 0) {
    fprintf(stderr, "usage: xdamage_frames SECONDS\n");
    return 2;
  }
  Display* display = XOpenDisplay(NULL);
  if (display == NULL) {
    fprintf(stderr, "xdamage_frames: cannot open the display\n");
    return 1;
  }
  int eventBase = 0;
  int errorBase = 0;
  if (!XDamageQueryExtension(display, &eventBase, &errorBase)) {
    fprintf(stderr, "xdamage_frames: the X server has no DAMAGE extension\n");
    return 1;
  }
  // Drawing into any window on the screen damages the root window's view
  // of it, children included.
  XDamageCreate(display, DefaultRootWindow(display), XDamageReportRawRectangles);
  XFlush(display);

  long frames = 0;
  int seen = 0;
  Time last = 0;
  const double end = Now() + seconds;
  struct pollfd fd = {ConnectionNumber(display), POLLIN, 0};
  for (double now = Now(); now < end; now = Now()) {
    while (XPending(display) > 0) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type != eventBase + XDamageNotify) continue;
      const Time at = ((XDamageNotifyEvent*)&event)->timestamp;
      if (!seen || at - last > kFrameGapMs) ++frames;
      seen = 1;
      last = at;
    }
    poll(&fd, 1, (int)((end - now) * 1000) + 1);
  }
  printf("%ld %.3f\n", frames, seconds);
  XCloseDisplay(display);
  return 0;
}
