// SPDX-License-Identifier: MIT
#include "app/FrameClock.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEvent>
#include <QScreen>
#include <QWidget>
#include <algorithm>

#include "platform/TickCount.h"

namespace dizide {
namespace {

constexpr double kFallbackRefreshHz = 60;  // a screen that reports no rate
constexpr int64_t kNsPerMs = 1000000;
constexpr double kNsPerS = 1e9;

}  // namespace

TFrameClock::TFrameClock(QWidget* window) : QObject(window), FWindow(window) {
  FTimer.setSingleShot(true);
  // A coarse timer may fire a little early: that would be a frame too soon.
  FTimer.setTimerType(Qt::PreciseTimer);
  connect(&FTimer, &QTimer::timeout, this, &TFrameClock::TickIfDue);
  connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, this,
          &TFrameClock::TickIfDue);
  window->installEventFilter(this);
}

void TFrameClock::SetRateHz(int hz) { FRateHz = std::max(hz, kMinFrameRateHz); }

int64_t TFrameClock::IntervalNs() const {
  const QScreen* screen = FWindow->screen();
  const double refreshHz = screen != nullptr && screen->refreshRate() > 0 ? screen->refreshRate() : kFallbackRefreshHz;
  return static_cast<int64_t>(kNsPerS / std::min<double>(FRateHz, refreshHz) + 0.5);
}

void TFrameClock::RequestFrame() {
  FFrameAsked = true;
  if (!FInTick) Schedule();
}

bool TFrameClock::eventFilter(QObject* watched, QEvent* event) {
  if (watched != FWindow || event->type() != QEvent::UpdateRequest || FPassing) return false;
  FRepaintHeld = true;
  if (!FInTick) Schedule();
  return true;
}

void TFrameClock::Schedule() {
  if (FTimer.isActive()) return;
  const int64_t waitNs = std::max<int64_t>(0, FNextDueNs - MonotonicNs());
  // Rounded up: never before the frame is due.
  FTimer.start(static_cast<int>((waitNs + kNsPerMs - 1) / kNsPerMs));
}

void TFrameClock::TickIfDue() {
  if (FInTick || !Pending()) return;
  if (MonotonicNs() < FNextDueNs) {
    Schedule();
    return;
  }
  Tick();
}

void TFrameClock::Tick() {
  const int64_t now = MonotonicNs();
  FTimer.stop();
  FFrameAsked = false;
  // The frames keep their grid while they come; after a rest the grid
  // starts again from this frame.
  const int64_t interval = IntervalNs();
  FNextDueNs = FNextDueNs + interval > now ? FNextDueNs + interval : now + interval;
  ++FTicks;
  FInTick = true;
  emit BeforeFrame(now);
  // What BeforeFrame changed has asked for a repaint by a posted request;
  // take it in now, so that it is painted in this frame.
  QCoreApplication::sendPostedEvents(FWindow, QEvent::UpdateRequest);
  FInTick = false;
  if (FRepaintHeld) {
    FRepaintHeld = false;
    FPassing = true;
    QEvent request(QEvent::UpdateRequest);
    QCoreApplication::sendEvent(FWindow, &request);
    FPassing = false;
  }
  if (Pending()) Schedule();
}

}  // namespace dizide
