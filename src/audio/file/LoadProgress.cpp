// SPDX-License-Identifier: MIT
#include "audio/file/LoadProgress.h"

#include <algorithm>
#include <utility>

namespace dizide {
namespace {

// Start, Report and Finish each reduce to a percentage for Send, which alone calls the sink and
// remembers its refusal.
constexpr int kBeforeFinishPercent = 99;  // the most a stage shows until it has finished

}  // namespace

std::string ConvertingStage(int32_t sourceRateHz, int32_t destRateHz) {
  return "Converting " + std::to_string(sourceRateHz) + " Hz to " + std::to_string(destRateHz) + " Hz";
}

TLoadProgress::TLoadProgress(TLoadProgressSink sink, std::string stage)
    : FSink(std::move(sink)), FStage(std::move(stage)) {}

bool TLoadProgress::Start() { return Send(0); }

bool TLoadProgress::Report(int64_t done, int64_t total) {
  // A done of 300 with a total of 200 is clamped to 200 and gives 100, sent as 99.
  const int64_t share = total > 0 ? std::clamp<int64_t>(done, 0, total) * kFullPercent / total : 0;
  // An unknown total gives share 0, so the last percentage is sent again.
  return Send(std::max(FPercent, static_cast<int>(std::min<int64_t>(share, kBeforeFinishPercent))));
}

bool TLoadProgress::Finish() { return Send(kFullPercent); }

bool TLoadProgress::Send(int percent) {
  if (FCancelled) return false;
  FPercent = percent;
  // Calling an empty std::function would throw, so it is tested first.
  if (FSink && !FSink(FStage, percent)) FCancelled = true;
  return !FCancelled;
}

}  // namespace dizide
