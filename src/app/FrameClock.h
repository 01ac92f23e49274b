// SPDX-License-Identifier: MIT
// TFrameClock: paces a window's frames on a clock of their own, evenly
// spaced at a chosen rate and never faster than the screen refreshes. At
// each frame it emits BeforeFrame, the moment to bring what the window shows
// up to date, and then lets the window paint once: a widget that changes
// asks its window for a repaint at once (Qt's update request), and the
// clock holds those requests back for the frame, so that everything that
// changed within a frame reaches the screen in one paint and one flush. It
// ticks only while a frame is wanted (RequestFrame, or a held repaint): a
// window with nothing new to show is not woken. A frame wanted after a rest
// is made at once, when the event loop next goes idle.
//
// A widget that repaints at every frame asks with repaint(), not update():
// Qt sends that request at once, to be held here, where update() posts it
// and so wakes the event loop once more after the frame. Once a frame's
// first repaint is held, Qt posts nothing for the updates that follow it.
#pragma once

#include <QObject>
#include <QTimer>
#include <cstdint>

class QWidget;

namespace dizide {

inline constexpr int kDefaultFrameRateHz = 30;
inline constexpr int kMinFrameRateHz = 10;

class TFrameClock : public QObject {
  Q_OBJECT

 public:
  // Paces window's repaints from now on; a child of window.
  explicit TFrameClock(QWidget* window);

  // Frames a second from now on; at least kMinFrameRateHz, and at most the
  // screen's refresh rate when the frames are made.
  void SetRateHz(int hz);

  // Asks for a frame even when no widget has changed: BeforeFrame is
  // emitted at the next frame. Asked during BeforeFrame: at the frame after.
  void RequestFrame();

  // Frames ticked so far: each paints the window once, or not at all when
  // nothing had changed.
  uint64_t Ticks() const { return FTicks; }
  // Whether a frame is wanted, for a repaint or for BeforeFrame.
  bool Pending() const { return FRepaintHeld || FFrameAsked; }
  // The time between frames, nanoseconds: of the rate, or of the screen's
  // refresh when that is slower.
  int64_t IntervalNs() const;

 signals:
  // At each frame, just before the window repaints; nowNs: the frame's
  // moment (MonotonicNs).
  void BeforeFrame(int64_t nowNs);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Schedule();
  void TickIfDue();
  void Tick();

  QWidget* FWindow;
  int FRateHz = kDefaultFrameRateHz;
  QTimer FTimer;               // single shot, at the moment the next frame is due
  int64_t FNextDueNs = 0;      // the next frame's moment on the frames' grid
  bool FRepaintHeld = false;   // an update request of the window waits for the frame
  bool FFrameAsked = false;    // RequestFrame asked for a frame
  bool FInTick = false;        // BeforeFrame runs: its changes go into this frame
  bool FPassing = false;       // the clock's own update request is on its way
  uint64_t FTicks = 0;
};

}  // namespace dizide
