// SPDX-License-Identifier: MIT
// TLoadProgressDialog: the modal dialog of a long load. A load runs on the
// GUI thread and reports its progress between chunks of work. Once it has
// run longer than ShowAfterMs, the dialog shows what the load does and its
// percentage, with a Cancel button, and from then on every report runs the
// pending events: the window makes its frames, at which the meter ticks.
// The dialog is application-modal, so the user's input reaches only the
// dialog; and the window's own posted messages (LM_AUTOSTART, LM_ENDOFDATA,
// ...) wait until the load is over, so that nothing starts playback or a
// second load in the middle of this one. Before the dialog shows, no event
// runs at all.
#pragma once

#include <QDialog>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "audio/file/LoadProgress.h"
#include "platform/WindowMessages.h"

namespace dizide {

class TLoadProgressDialog;

// When the window's load dialog shows, and a test's hand on it.
struct TLoadProgressOptions {
  std::function<uint64_t()> Clock;  // milliseconds; empty: the system's tick count
  uint64_t ShowAfterMs = 300;       // a load that has run longer shows the dialog
  // Test seam: runs after each report the shown dialog displays, with its
  // percentage; a test may press CancelButton here.
  std::function<void(TLoadProgressDialog& dialog, int percent)> OnProgress;
};

class TLoadProgressDialog : public QDialog {
  Q_OBJECT

 public:
  // window: the main window, whose messages wait while the dialog shows;
  // handle: its handle. The clock starts here, just before the load.
  TLoadProgressDialog(QWidget* window, WindowHandle handle, const std::string& fileName,
                      TLoadProgressOptions options);
  // Posts the messages that waited to the window again, in their order:
  // they rejoin the application's one queue behind what is queued already,
  // ahead of what comes later, log lines included.
  ~TLoadProgressDialog() override;

  // The load's progress sink: Progress.
  TLoadProgressSink Sink();
  // One report of the load. False once the user has cancelled.
  bool Progress(const std::string& stage, int percent);

  QLabel* Label;
  QProgressBar* Bar;  // 0..100, shows the percentage
  QPushButton* CancelButton;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  // Escape and the title bar's close button cancel the load; the dialog
  // stays until the load has stopped.
  void reject() override;

 private:
  void Open();
  void Cancel();

  QWidget* FWindow;
  WindowHandle FWindowHandle;
  TLoadProgressOptions FOptions;
  uint64_t FStartMs;
  bool FCancelled = false;
  struct TWaitingMessage {
    uint32_t Msg;
    WPARAM WParam;
    LPARAM LParam;
  };
  std::vector<TWaitingMessage> FWaiting;  // the window's messages while the dialog shows
};

}  // namespace dizide
