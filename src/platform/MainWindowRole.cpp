// SPDX-License-Identifier: MIT
#include "platform/MainWindowRole.h"

#include <utility>

#include "platform/Application.h"
#include "platform/Dispatcher.h"

namespace dizide {

// Ties a window's handle and the log receiver to this object's lifetime; the handle becomes the
// main form's only through Publish.
TMainWindowRole::TMainWindowRole(QObject* window, TLogLineReceiver receiver)
    : FHandle(AllocateWindowHandle(window)) {
  TMainThreadDispatcher::SetLogLineReceiver(std::move(receiver));
}

TMainWindowRole::~TMainWindowRole() {
  // Withdrawn before its release below, so that MainFormHandle no longer returns a released
  // handle.
  Application::SetMainFormHandle(0);
  TMainThreadDispatcher::SetLogLineReceiver({});
  ReleaseWindowHandle(FHandle);
}

void TMainWindowRole::Publish() const { Application::SetMainFormHandle(FHandle); }

}  // namespace dizide
