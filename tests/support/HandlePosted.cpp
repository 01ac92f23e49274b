// SPDX-License-Identifier: MIT
#include "support/HandlePosted.h"

#include <QEventLoop>
#include <QPointer>
#include <QTimer>

#include "platform/Dispatcher.h"

namespace dizide::test {
namespace {

constexpr int kHandled = 0;   // exit code of the wait's loop: the sentinel ran
constexpr int kTimedOut = 1;  // ... the timeout passed first

// Ends the wait's event loop when the dispatcher reaches it.
class TSentinel : public TMainThreadDispatcher::TDispatchedEvent {
 public:
  explicit TSentinel(QEventLoop* loop) : FLoop(loop) {}
  void Dispatch() override {
    if (FLoop) FLoop->exit(kHandled);
  }

 private:
  QPointer<QEventLoop> FLoop;  // null once a wait that timed out has returned
};

}  // namespace

bool HandlePosted(std::chrono::milliseconds timeout) {
  QEventLoop loop;
  if (!TMainThreadDispatcher::Post(new TSentinel(&loop))) return false;
  QTimer::singleShot(timeout, &loop, [&loop] { loop.exit(kTimedOut); });
  return loop.exec() == kHandled;
}

}  // namespace dizide::test
