// SPDX-License-Identifier: MIT
#include "platform/Dispatcher.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QtGlobal>
#include <atomic>
#include <cerrno>
#include <cstring>

namespace dizide {
namespace {

// Written on the GUI thread when the dispatcher is made or destroyed; read by
// any thread that posts.
std::atomic<TMainThreadDispatcher*> gDispatcher{nullptr};

template <typename... F>
struct TOverloaded : F... {
  using F::operator()...;
};
template <typename... F>
TOverloaded(F...) -> TOverloaded<F...>;

}  // namespace

TMainThreadDispatcher::TMainThreadDispatcher(int wakeUp)
    : QObject(QCoreApplication::instance()),
      FWakeUp(wakeUp),
      FNotifier(new QSocketNotifier(wakeUp, QSocketNotifier::Read, this)) {
  connect(FNotifier, &QSocketNotifier::activated, this, [this] { DeliverPosted(); });
}

TMainThreadDispatcher::~TMainThreadDispatcher() {
  gDispatcher.store(nullptr, std::memory_order_release);
  TPosted entry;
  while (FQueue.Pop(entry)) {
    const auto* call = std::get_if<TQueuedCall>(&entry);
    if (call != nullptr && call->Discard != nullptr) call->Discard(call->Data);
  }
  close(FWakeUp);
}

void TMainThreadDispatcher::Create() {
  if (gDispatcher.load(std::memory_order_acquire) != nullptr) return;
  if (QCoreApplication::instance() == nullptr) return;
  const int wakeUp = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (wakeUp < 0) {
    qWarning("No eventfd for the GUI thread's queue: %s", std::strerror(errno));
    return;
  }
  gDispatcher.store(new TMainThreadDispatcher(wakeUp), std::memory_order_release);
}

bool TMainThreadDispatcher::Post(const TPosted& entry) {
  TMainThreadDispatcher* dispatcher = gDispatcher.load(std::memory_order_acquire);
  if (dispatcher == nullptr || !dispatcher->FQueue.Push(entry)) return false;
  dispatcher->WakeUp();
  return true;
}

void TMainThreadDispatcher::SetLogLineReceiver(TLogLineReceiver receiver) {
  Create();
  TMainThreadDispatcher* dispatcher = gDispatcher.load(std::memory_order_acquire);
  if (dispatcher != nullptr) dispatcher->FLogLineReceiver = std::move(receiver);
}

uint64_t TMainThreadDispatcher::Dropped() {
  const TMainThreadDispatcher* dispatcher = gDispatcher.load(std::memory_order_acquire);
  return dispatcher != nullptr ? dispatcher->FQueue.Dropped() : 0;
}

// Every post writes to the eventfd (no coalescing): one non-blocking write
// of 8 bytes, safe on the audio thread. The counter saturates long before it
// could overflow; a refused write leaves it readable, which is all it is for.
void TMainThreadDispatcher::WakeUp() {
  const uint64_t one = 1;
  [[maybe_unused]] const ssize_t written = write(FWakeUp, &one, sizeof one);
}

void TMainThreadDispatcher::ClearWakeUp() {
  uint64_t count = 0;
  [[maybe_unused]] const ssize_t read = ::read(FWakeUp, &count, sizeof count);
}

// The eventfd stays readable while entries wait, so that an event loop run
// by a handler (a modal dialog, a load's progress) delivers the entries
// behind the one it handles, as Qt does with its own posted events. It is
// cleared only once the queue is found empty, and set again when an entry
// came in meanwhile, whose own wake-up the clearing may have taken.
void TMainThreadDispatcher::DeliverPosted() {
  TPosted entry;
  for (;;) {
    if (FQueue.Pop(entry)) {
      Deliver(entry);
      continue;
    }
    ClearWakeUp();
    if (FQueue.Empty()) return;
    WakeUp();
  }
}

void TMainThreadDispatcher::Deliver(const TPosted& entry) {
  std::visit(TOverloaded{
                 [](const TRoutedMessage& m) {
                   QObject* window = WindowOf(m.Handle);
                   if (window == nullptr) return;  // gone: the message is dropped
                   TWindowMessageEvent event(m.Msg, m.WParam, m.LParam);
                   QCoreApplication::sendEvent(window, &event);
                 },
                 [](const TQueuedCall& c) { c.Call(c.Data); },
                 [this](const TQueuedLogLine& l) {
                   if (FLogLineReceiver) FLogLineReceiver(l.Text());
                 },
             },
             entry);
}

}  // namespace dizide
