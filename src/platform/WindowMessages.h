// SPDX-License-Identifier: MIT
// Numbered window messages (msg, wParam, lParam) posted to a window handle
// from any thread and delivered on the GUI thread in posting order. A window
// receives them as TWindowMessageEvent in its event() and dispatches by
// number. A message for a window that no longer exists is dropped.
#pragma once

#include <QEvent>
#include <QObject>
#include <cstdint>

namespace dizide {

using WindowHandle = std::uintptr_t;  // 0 is no window
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;

class TWindowMessageEvent : public QEvent {
 public:
  TWindowMessageEvent(uint32_t msg, WPARAM wParam, LPARAM lParam);
  static QEvent::Type EventType();

  uint32_t Msg;
  WPARAM WParam;
  LPARAM LParam;
};

// GUI thread: gives window a handle for PostMessage. The handle is never
// reused and stops delivering when the window is destroyed.
WindowHandle AllocateWindowHandle(QObject* window);

// GUI thread: the handle no longer delivers.
void ReleaseWindowHandle(WindowHandle handle);

// GUI thread: the window of handle; nullptr when there is none or it is gone.
QObject* WindowOf(WindowHandle handle);

// Any thread, the audio thread too: queues the message for the window and
// returns at once (never sent); it takes no lock and allocates nothing.
// False when nothing can receive it (no application) or the queue of the
// GUI thread is full.
bool PostMessage(WindowHandle handle, uint32_t msg, WPARAM wParam, LPARAM lParam);

}  // namespace dizide
