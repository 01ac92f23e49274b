// SPDX-License-Identifier: MIT
// TMainWindowRole: what makes a window the application's main window, held
// by the window for as long as it lives. Made, it gives the window its
// handle for posted messages and installs the receiver of the queued log
// lines; Publish() then makes that handle the main form handle, to which
// the other threads post. Destroyed, it undoes each in reverse order: the
// main form handle is 0 again, and the window hears no more log lines nor
// messages, also of those queued before. One main window at a time; GUI
// thread only.
#pragma once

#include <functional>
#include <string_view>

#include "platform/WindowMessages.h"

class QObject;

namespace dizide {

class TMainWindowRole {
 public:
  // Receives each queued log line on the GUI thread, one at a time in
  // queueing order.
  using TLogLineReceiver = std::function<void(std::string_view line)>;

  TMainWindowRole(QObject* window, TLogLineReceiver receiver);
  ~TMainWindowRole();
  TMainWindowRole(const TMainWindowRole&) = delete;
  TMainWindowRole& operator=(const TMainWindowRole&) = delete;

  WindowHandle Handle() const { return FHandle; }
  // From now on Application::MainFormHandle() is the window's handle.
  void Publish() const;

 private:
  const WindowHandle FHandle;
};

}  // namespace dizide
