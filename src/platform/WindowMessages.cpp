// SPDX-License-Identifier: MIT
#include "platform/WindowMessages.h"

#include <QPointer>
#include <unordered_map>

#include "platform/Dispatcher.h"

namespace dizide {
namespace {

// GUI thread only: the windows that have handles.
std::unordered_map<WindowHandle, QPointer<QObject>>& Windows() {
  static std::unordered_map<WindowHandle, QPointer<QObject>> windows;
  return windows;
}

}  // namespace

TWindowMessageEvent::TWindowMessageEvent(uint32_t msg, WPARAM wParam, LPARAM lParam)
    : QEvent(EventType()), Msg(msg), WParam(wParam), LParam(lParam) {}

QEvent::Type TWindowMessageEvent::EventType() {
  // Registered once, on the first call; each later event shares the number, so receivers can
  // compare against it.
  static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
  return type;
}

WindowHandle AllocateWindowHandle(QObject* window) {
  static WindowHandle next = 0;
  TMainThreadDispatcher::Create();
  TWindowMessageEvent::EventType();
  // Incremented before use, so the first handle is 1 and 0 stays free to mean no window.
  const WindowHandle handle = ++next;
  // The QPointer turns null when the window is destroyed, so an entry not yet released yields
  // nullptr in WindowOf.
  Windows()[handle] = window;
  return handle;
}

void ReleaseWindowHandle(WindowHandle handle) { Windows().erase(handle); }

QObject* WindowOf(WindowHandle handle) {
  const auto it = Windows().find(handle);
  return it == Windows().end() ? nullptr : it->second.data();
}

bool PostMessage(WindowHandle handle, uint32_t msg, WPARAM wParam, LPARAM lParam) {
  // Only 0 is refused here. The map belongs to the GUI thread, so a released handle cannot be
  // looked up from the posting thread.
  if (handle == 0) return false;
  return TMainThreadDispatcher::Post(TRoutedMessage{handle, msg, wParam, lParam});
}

}  // namespace dizide
