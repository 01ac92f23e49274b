// SPDX-License-Identifier: MIT
#include "platform/Dispatcher.h"

#include <QCoreApplication>
#include <atomic>
#include <cstdint>

namespace dizide {
namespace {

// Written on the GUI thread when the dispatcher is made or destroyed; read by
// any thread that posts.
std::atomic<TMainThreadDispatcher*> gDispatcher{nullptr};

// Counts the events handed over. Qt's event queue is locked inside Qt,
// where ThreadSanitizer does not see it; this release by the poster and
// acquire by the receiver state the same hand-over where it does, so that
// an event written on one thread and read on the other is not taken for a
// data race. Lock-free, so posting from the audio thread stays wait-free
// here.
std::atomic<uint64_t> gHandedOver{0};

}  // namespace

TMainThreadDispatcher::TDispatchedEvent::TDispatchedEvent() : QEvent(EventType()) {}

QEvent::Type TMainThreadDispatcher::EventType() {
  static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
  return type;
}

TMainThreadDispatcher::TMainThreadDispatcher() : QObject(QCoreApplication::instance()) {}

TMainThreadDispatcher::~TMainThreadDispatcher() {
  gDispatcher.store(nullptr, std::memory_order_release);
}

void TMainThreadDispatcher::Create() {
  if (gDispatcher.load(std::memory_order_acquire) != nullptr) return;
  if (QCoreApplication::instance() == nullptr) return;
  EventType();  // register before any other thread can race for it
  gDispatcher.store(new TMainThreadDispatcher(), std::memory_order_release);
}

bool TMainThreadDispatcher::Post(TDispatchedEvent* event) {
  TMainThreadDispatcher* dispatcher = gDispatcher.load(std::memory_order_acquire);
  if (dispatcher == nullptr) {
    delete event;
    return false;
  }
  gHandedOver.fetch_add(1, std::memory_order_release);
  QCoreApplication::postEvent(dispatcher, event);
  return true;
}

bool TMainThreadDispatcher::event(QEvent* e) {
  gHandedOver.load(std::memory_order_acquire);
  if (e->type() != EventType()) return QObject::event(e);
  static_cast<TDispatchedEvent*>(e)->Dispatch();
  return true;
}

}  // namespace dizide
