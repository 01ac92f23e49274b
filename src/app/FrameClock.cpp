// SPDX-License-Identifier: MIT
#include "app/FrameClock.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEvent>
#include <QScreen>
#include <QWidget>
#include <algorithm>

namespace dizide {
namespace {

constexpr double kFallbackRefreshHz = 60;  // a screen that reports no rate
constexpr int64_t kNsPerMs = 1000000;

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

int64_t TFrameClock::IntervalNs() const {
  const QScreen* screen = FWindow->screen();
  const double hz = screen != nullptr && screen->refreshRate() > 0 ? screen->refreshRate() : kFallbackRefreshHz;
  return static_cast<int64_t>(1e9 / hz + 0.5);
}

void TFrameClock::RequestFrame() {
  if (FInTick) return;
  FFrameAsked = true;
  Schedule();
}

bool TFrameClock::eventFilter(QObject* watched, QEvent* event) {
  if (watched != FWindow || event->type() != QEvent::UpdateRequest || FPassing) return false;
  FRepaintHeld = true;
  if (!FInTick) Schedule();
  return true;
}

void TFrameClock::Schedule() {
  if (FTimer.isActive()) return;
  const int64_t dueNs = FSinceTick.isValid() ? IntervalNs() - FSinceTick.nsecsElapsed() : 0;
  // Rounded up: never sooner than a frame after the last one.
  const int64_t waitNs = std::max<int64_t>(0, dueNs) + IntervalNs();
  FTimer.start(static_cast<int>((waitNs + kNsPerMs - 1) / kNsPerMs));
}

void TFrameClock::TickIfDue() {
  if (FInTick || !Pending()) return;
  if (FSinceTick.isValid() && FSinceTick.nsecsElapsed() < IntervalNs()) return;
  Tick();
}

void TFrameClock::Tick() {
  FTimer.stop();
  FFrameAsked = false;
  FSinceTick.start();
  ++FTicks;
  FInTick = true;
  emit BeforeFrame();
  // What BeforeFrame changed has asked for a repaint by a posted request;
  // take it in now, so that it is painted in this frame.
  QCoreApplication::sendPostedEvents(FWindow, QEvent::UpdateRequest);
  FInTick = false;
  if (!FRepaintHeld) return;
  FRepaintHeld = false;
  FPassing = true;
  QEvent request(QEvent::UpdateRequest);
  QCoreApplication::sendEvent(FWindow, &request);
  FPassing = false;
}

}  // namespace dizide
