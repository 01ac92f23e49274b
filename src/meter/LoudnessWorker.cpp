// SPDX-License-Identifier: MIT
#include "meter/LoudnessWorker.h"

#include <utility>

namespace dizide {

TLoudnessWorker::~TLoudnessWorker() { Cancel(); }

void TLoudnessWorker::Cancel() {
  // The number moves on even when the thread has already finished, because its result may still
  // wait in the GUI queue and is dropped there once the numbers differ.
  ++FMeasurement;
  if (!FThread.joinable()) return;
  FCancel.store(true);
  FThread.join();
  // Cleared only after the join, so the old thread cannot miss the request and the next one does
  // not start out cancelled.
  FCancel.store(false);
}

void TLoudnessWorker::Start(TSharedBlock block, uint64_t frames, uint32_t sampleRate, TDone done) {
  Cancel();
  // The number is copied here on the GUI thread, so the measuring thread never reads FMeasurement,
  // which is not atomic.
  FThread = std::thread([this, block = std::move(block), frames, sampleRate, measurement = FMeasurement,
                         done = std::move(done)]() mutable { Measure(block, frames, sampleRate, measurement, done); });
}

void TLoudnessWorker::Measure(const TSharedBlock& block, uint64_t frames, uint32_t sampleRate, uint64_t measurement,
                              TDone& done) {
  const TLoudnessResult result = MeasureLoudness(block.get(), frames, sampleRate, FCancel);
  if (result.Status == TLoudnessStatus::Cancelled) return;
  QMetaObject::invokeMethod(
      &FContext,
      [this, measurement, result, done = std::move(done)] {
        if (measurement == FMeasurement) done(result);
      },
      Qt::QueuedConnection);
}

}  // namespace dizide
