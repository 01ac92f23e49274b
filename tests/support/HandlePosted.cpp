// SPDX-License-Identifier: MIT
#include "support/HandlePosted.h"

#include <QEventLoop>
#include <QMetaObject>
#include <QPointer>
#include <QTimer>
#include <cstdint>

#include "platform/Application.h"

namespace dizide::test {
namespace {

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

}  // namespace

bool HandlePosted(std::chrono::milliseconds timeout) {
  QEventLoop loop;
  auto* waiting = new TWaitingLoop(&loop);
  if (!Application::QueueAsyncCall(&EndWait, reinterpret_cast<intptr_t>(waiting), &DiscardWait)) return false;
  QTimer::singleShot(timeout, &loop, [&loop] { loop.exit(kTimedOut); });
  return loop.exec() == kHandled;
}

}  // namespace dizide::test
