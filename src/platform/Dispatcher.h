// SPDX-License-Identifier: MIT
// The one object on the GUI thread that receives everything other threads
// hand over: posted window messages, queued calls and log lines. They all
// travel through one TPostQueue, so they arrive in the order they were
// posted. A poster adds its entry and wakes the GUI thread through an
// eventfd, watched there by a QSocketNotifier: posting takes no lock,
// allocates nothing and never waits, also on the audio thread.
#pragma once

#include <QObject>
#include <cstdint>
#include <functional>
#include <string_view>

#include "platform/PostQueue.h"

class QSocketNotifier;

namespace dizide {

class TMainThreadDispatcher : public QObject {
 public:
  // Receives each queued log line on the GUI thread.
  using TLogLineReceiver = std::function<void(std::string_view line)>;

  // Creates the dispatcher as a child of the application object, on the GUI
  // thread. Does nothing when it exists already.
  static void Create();

  // Any thread: hands entry to the GUI thread. False when there is no
  // dispatcher, or when its queue is full (the entry is dropped and counted).
  static bool Post(const TPosted& entry);

  // GUI thread: who receives the queued log lines from now on (the main
  // window, see TMainWindowRole); the dispatcher keeps the receiver.
  // Without one a line is dropped.
  static void SetLogLineReceiver(TLogLineReceiver receiver);

  // Entries dropped because the queue was full, since the dispatcher was made.
  static uint64_t Dropped();

  // Queued calls still waiting are discarded.
  ~TMainThreadDispatcher() override;

 private:
  explicit TMainThreadDispatcher(int wakeUp);
  // GUI thread: delivers the entries posted so far, oldest first.
  void DeliverPosted();
  void Deliver(const TPosted& entry);
  void WakeUp();
  void ClearWakeUp();

  // Room for six seconds of status flags in every callback (two entries
  // each, 86 callbacks a second) while the GUI thread is held up.
  static constexpr std::size_t kQueueEntries = 1024;
  TPostQueue FQueue{kQueueEntries};
  // The eventfd that wakes the GUI thread: readable while entries wait.
  const int FWakeUp;
  QSocketNotifier* FNotifier;
  TLogLineReceiver FLogLineReceiver;  // GUI thread only
};

}  // namespace dizide
