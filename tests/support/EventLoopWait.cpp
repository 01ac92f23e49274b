// SPDX-License-Identifier: MIT
#include "support/EventLoopWait.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QMetaObject>
#include <QPointer>
#include <QTimer>
#include <cstdint>

#include "platform/Application.h"
#include "platform/Dispatcher.h"
#include "support/Deadline.h"

namespace dizide::test {
namespace {

constexpr auto kPoll = std::chrono::milliseconds(5);  // how often a wait looks at its condition

constexpr int kHandled = 0;   // exit code of the wait's loop: the sentinel ran
constexpr int kTimedOut = 1;  // ... the timeout passed first

// The sentinel's data: the wait's loop, null once a wait that timed out has
// returned.
using TWaitingLoop = QPointer<QEventLoop>;

// When the dispatcher reaches the sentinel, its second half goes behind
// the events posted through Qt's own queue (queued slot calls, deferred
// deletes) and ends the wait's event loop.
void EndWait(intptr_t data) {
  const auto* waiting = reinterpret_cast<TWaitingLoop*>(data);
  if (QEventLoop* loop = *waiting) {
    QMetaObject::invokeMethod(loop, [loop] { loop->exit(kHandled); }, Qt::QueuedConnection);
  }
  delete waiting;
}

void DiscardWait(intptr_t data) { delete reinterpret_cast<TWaitingLoop*>(data); }

// Posts the sentinel of loop, delivering what waits while the queue is
// full; false when there is no dispatcher (a refusal that drops nothing)
// or the deadline has passed.
bool PostSentinel(QEventLoop& loop, const TDeadline& deadline) {
  for (;;) {
    const uint64_t dropped = TMainThreadDispatcher::Dropped();
    if (Application::QueueAsyncCall(&EndWait, reinterpret_cast<intptr_t>(new TWaitingLoop(&loop)), &DiscardWait)) {
      return true;
    }
    if (TMainThreadDispatcher::Dropped() == dropped || deadline.Passed()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, static_cast<int>(kPoll.count()));
  }
}

}  // namespace

bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const TDeadline deadline(timeout);
  QEventLoop loop;
  // The answer is the one seen when the wait ended: a condition that held
  // then may have passed again by the time the loop has returned (a frame
  // asked for anew, say), and asking once more would call a met wait failed.
  bool met = done();
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    met = done();
    if (met || deadline.Passed()) loop.quit();
  });
  poll.start(kPoll);
  if (!met) loop.exec();
  return met;
}

void RunEventLoop(std::chrono::milliseconds duration) {
  WaitUntil([] { return false; }, duration);
}

bool HandlePosted(std::chrono::milliseconds timeout) {
  const TDeadline deadline(timeout);
  QEventLoop loop;
  if (!PostSentinel(loop, deadline)) return false;
  QTimer::singleShot(deadline.Left(timeout), &loop, [&loop] { loop.exit(kTimedOut); });
  return loop.exec() == kHandled;
}

}  // namespace dizide::test
