// SPDX-License-Identifier: MIT
// TLoudnessWorker: measures the loudness of one played block at a time on a
// thread of its own, so that neither playback nor the window waits for it,
// and hands each result to the GUI thread through its event queue.
//
// The thread holds a shared reference to the block it reads: the next load
// may replace the player's block at any time, and the measured one stays
// mapped until the thread lets go of it. Sharing costs nothing where a copy
// would double the memory of a long file for the whole measurement.
#pragma once

#include <QObject>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

#include "meter/LoudnessMeasurement.h"

namespace dizide {

class TLoudnessWorker {
 public:
  using TSharedBlock = std::shared_ptr<const int16_t[]>;
  using TDone = std::function<void(const TLoudnessResult&)>;

  TLoudnessWorker() = default;
  TLoudnessWorker(const TLoudnessWorker&) = delete;
  TLoudnessWorker& operator=(const TLoudnessWorker&) = delete;
  // Cancels the measurement that runs and waits for its thread.
  ~TLoudnessWorker();

  // GUI thread. Cancels the measurement that runs, then measures frames
  // stereo frames of block at sampleRate Hz on a new thread. done runs on
  // the GUI thread with the result (Measured or Failed), unless a Cancel, a
  // later Start or the destructor comes first. Throws std::system_error
  // when no thread can be started; nothing runs then.
  void Start(TSharedBlock block, uint64_t frames, uint32_t sampleRate, TDone done);

  // GUI thread. Stops the running measurement at its next chunk and waits
  // for its thread; its done never runs, not even when its result already
  // waits in the queue.
  void Cancel();

 private:
  // The thread's work: the measurement, then the result queued to the GUI
  // thread tagged with the measurement it belongs to.
  void Measure(const TSharedBlock& block, uint64_t frames, uint32_t sampleRate, uint64_t measurement, TDone& done);

  QObject FContext;                   // lives on the GUI thread: its queue delivers the results
  std::thread FThread;
  std::atomic<bool> FCancel{false};   // written by the GUI thread, read by the measuring thread
  uint64_t FMeasurement = 0;          // GUI thread: the one measurement whose result is still wanted
};

}  // namespace dizide
