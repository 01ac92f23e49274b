// SPDX-License-Identifier: MIT
// TFrameClock: paints a window at most once per frame of its screen. A widget
// that changes asks its window for a repaint at once (Qt's update request);
// the clock holds those requests back and passes one on per frame, so that
// everything that changed within a frame reaches the screen in one paint and
// one flush. A frame falls due a frame period after the last one and is
// made when the event loop next goes idle, on a wake that something else
// (the meter's tick, mostly) makes anyway; a timer a period later stands in
// when nothing else wakes the loop. While nothing changes it does not tick.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <cstdint>

class QWidget;

namespace dizide {

class TFrameClock : public QObject {
  Q_OBJECT

 public:
  // Paces window's repaints from now on; a child of window.
  explicit TFrameClock(QWidget* window);

  // Asks for a frame even when no widget has changed yet: BeforeFrame is
  // emitted at the next frame.
  void RequestFrame();

  // Frames ticked so far: each paints the window once, or not at all when
  // nothing had changed.
  uint64_t Ticks() const { return FTicks; }
  // Whether a frame is wanted, for a repaint or for BeforeFrame.
  bool Pending() const { return FRepaintHeld || FFrameAsked; }
  // The screen's frame period, nanoseconds.
  int64_t IntervalNs() const;

 signals:
  // At each frame, just before the window repaints: the moment to bring
  // what it shows up to date.
  void BeforeFrame();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Schedule();
  void TickIfDue();
  void Tick();

  QWidget* FWindow;
  QTimer FTimer;               // single shot, a period after the next frame is due
  QElapsedTimer FSinceTick;    // invalid until the first tick
  bool FRepaintHeld = false;   // an update request of the window waits for the frame
  bool FFrameAsked = false;    // RequestFrame asked for a frame
  bool FInTick = false;        // BeforeFrame runs: its changes go into this frame
  bool FPassing = false;       // the clock's own update request is on its way
  uint64_t FTicks = 0;
};

}  // namespace dizide
