// SPDX-License-Identifier: MIT
// The application object's services that the program relies on beyond Qt's
// own: the terminating flag, the main window's handle, idle handlers and the
// queue of asynchronous calls and log lines that any thread may use.
#pragma once

#include <QDate>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/WindowMessages.h"

class QWidget;

namespace dizide::Application {

// GUI thread, once a QApplication exists: prepares the queued calls, the
// idle handlers and the terminating flag. Calling it again does nothing.
void Initialize();

// True once the application has begun to quit.
bool Terminated();

// The main window's handle; 0 while there is none. Read from any thread.
void SetMainFormHandle(WindowHandle handle);
WindowHandle MainFormHandle();
// GUI thread: the main window itself; nullptr while there is none.
QWidget* MainForm();

// An idle handler runs each time the GUI thread has processed all pending
// events and is about to wait. It sets done to false to be called again at
// once; true lets the thread sleep until the next event.
using IdleHandler = std::function<void(bool& done)>;

// Adds handler first in the list (asLast false) or last; returns its id.
int AddOnIdleHandler(IdleHandler handler, bool asLast = false);
void RemoveOnIdleHandler(int id);

// Any thread: queues call(data) for the GUI thread, in queueing order,
// and returns at once, without a lock or an allocation. When the call can
// never run (no application, the queue is full, or the application ends
// first) discard(data) runs instead, so data passed with its ownership is
// released. Returns false when it could not be queued; discard has then
// already run.
using TDataEvent = void (*)(intptr_t data);
bool QueueAsyncCall(TDataEvent call, intptr_t data, TDataEvent discard = nullptr);

// Any thread, the audio thread too: queues text as one line for the log, in
// the same order as the queued calls and posted messages, and returns at
// once. It takes no lock and allocates nothing: the line travels in the
// queue's own entry, cut after 127 bytes. False when it could not be
// queued (no application, or the queue is full).
bool QueueLogLine(std::string_view text);

// date in the short date format of the user's locale, as the system reports it.
std::string LocaleShortDate(const QDate& date);

}  // namespace dizide::Application
