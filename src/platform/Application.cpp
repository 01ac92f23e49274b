// SPDX-License-Identifier: MIT
#include "platform/Application.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QLocale>
#include <QWidget>
#include <algorithm>
#include <atomic>
#include <vector>

#include "platform/Dispatcher.h"

namespace dizide::Application {
namespace {

// Holds the program-wide state behind the application's services. The two atomics may be read from
// any thread, while the list of idle handlers has no lock and belongs to the GUI thread.
// Initialize creates the dispatcher that queued calls and log lines pass through, and ties the
// terminating flag and the idle handlers to Qt's signals.
std::atomic<bool> gTerminated{false};          // written by the GUI thread
std::atomic<WindowHandle> gMainFormHandle{0};  // written by the GUI thread

struct TIdleEntry {
  int Id;
  IdleHandler Handler;
};

// GUI thread only.
std::vector<TIdleEntry>& IdleHandlers() {
  static std::vector<TIdleEntry> handlers;
  return handlers;
}

void RunIdleHandlers() {
  bool allDone = true;
  // Copy: a handler may add or remove handlers.
  const std::vector<TIdleEntry> handlers = IdleHandlers();
  // A handler removed by an earlier one still runs in this pass; one that is added waits for the
  // next.
  for (const TIdleEntry& entry : handlers) {
    // A handler that leaves done alone lets the thread sleep; a single false makes all of them run
    // again.
    bool done = true;
    entry.Handler(done);
    allDone = allDone && done;
  }
  if (!allDone) {
    // Wake the loop so that the handlers run again after this pass.
    QAbstractEventDispatcher::instance()->wakeUp();
  }
}

}  // namespace

void Initialize() {
  static bool initialized = false;
  // A call made before the application object exists leaves initialized false, so a later call can
  // still do the work.
  if (initialized || QCoreApplication::instance() == nullptr) return;
  initialized = true;
  gTerminated.store(false);
  TMainThreadDispatcher::Create();
  QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit,
                   [] { gTerminated.store(true); });
  QObject::connect(QAbstractEventDispatcher::instance(),
                   &QAbstractEventDispatcher::aboutToBlock, &RunIdleHandlers);
}

bool Terminated() { return gTerminated.load(); }

void SetMainFormHandle(WindowHandle handle) { gMainFormHandle.store(handle); }

WindowHandle MainFormHandle() { return gMainFormHandle.load(); }

QWidget* MainForm() { return qobject_cast<QWidget*>(WindowOf(MainFormHandle())); }

int AddOnIdleHandler(IdleHandler handler, bool asLast) {
  // Ids start at 1 and are not reused after a removal.
  static int nextId = 0;
  std::vector<TIdleEntry>& handlers = IdleHandlers();
  TIdleEntry entry{++nextId, std::move(handler)};
  handlers.insert(asLast ? handlers.end() : handlers.begin(), std::move(entry));
  return nextId;
}

void RemoveOnIdleHandler(int id) {
  std::erase_if(IdleHandlers(), [id](const TIdleEntry& e) { return e.Id == id; });
}

bool QueueAsyncCall(TDataEvent call, intptr_t data, TDataEvent discard) {
  // Once queued, data is the dispatcher's to deliver or discard. Otherwise discard runs here, on
  // the calling thread.
  if (TMainThreadDispatcher::Post(TQueuedCall{call, data, discard})) return true;
  if (discard != nullptr) discard(data);
  return false;
}

bool QueueLogLine(std::string_view text) { return TMainThreadDispatcher::Post(TQueuedLogLine(text)); }

std::string LocaleShortDate(const QDate& date) {
  return QLocale::system().toString(date, QLocale::ShortFormat).toStdString();
}

}  // namespace dizide::Application
