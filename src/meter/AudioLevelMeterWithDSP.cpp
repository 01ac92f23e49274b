// SPDX-License-Identifier: MIT
#include "meter/AudioLevelMeterWithDSP.h"

#include <algorithm>

#include "platform/TickCount.h"

namespace dizide {
namespace {

constexpr int64_t kNsPerMs = 1000000;
constexpr int64_t kMaxCatchUpNs = 1000000000;  // a second of ticks

}  // namespace

std::string ModeCaption(TMeterMode Mode) {
  switch (Mode) {
    case mmPeak:
      return "Peak";
    case mmQPPM:
      return "QPPM";
  }
  return "";
}

TAudioLevelMeterEx::TAudioLevelMeterEx(QWidget* AOwner, TMeterMode AMode)
    : TAudioLevelMeterGUI(AOwner), FMode(AMode) {
  connect(this, &TAudioLevelMeterGUI::Click, this, [this] { ToggleMode(this); });
  FMeasurement.AutoFallback = true;
  SetModeText(ModeCaption(FMode));
  // The ticks come with the window's frames, not from the idle timer.
  Timer().stop();
}

void TAudioLevelMeterEx::SetTimerInterval(uint32_t Value) {
  // Kept within an int, as long as a timer's interval can be.
  const uint32_t longest = std::numeric_limits<int>::max();
  const uint32_t interval = std::clamp(Value, kMinTimerMs, longest);
  if (interval == FTickMs) return;
  FTickMs = interval;
  FRest = TRest::None;  // the fallback's speed changes with it
}

bool TAudioLevelMeterEx::ParentShown() const {
  const QWidget* parent = parentWidget();
  return parent != nullptr && parent->isVisible();
}

void TAudioLevelMeterEx::UpdateMeter(QObject* /*Sender*/) {
  if (!ParentShown()) return;
  LastOutputBuffer.Collect(MonotonicNs());
  Tick(LastOutputBuffer.Newest());
  Draw();
}

void TAudioLevelMeterEx::MeasureDueTicks(int64_t UntilNs) {
  const int64_t interval = int64_t{FTickMs} * kNsPerMs;
  if (FNextTickNs == kNoTickYet) FNextTickNs = UntilNs;
  const int64_t behind = UntilNs - FNextTickNs;
  if (behind > kMaxCatchUpNs) FNextTickNs += (behind - kMaxCatchUpNs) / interval * interval;
  if (!ParentShown()) {
    // Hidden, it neither measures nor draws; its ticks go by.
    if (UntilNs >= FNextTickNs) FNextTickNs += ((UntilNs - FNextTickNs) / interval + 1) * interval;
    return;
  }
  for (; FNextTickNs <= UntilNs; FNextTickNs += interval) Tick(LastOutputBuffer.BlockAt(FNextTickNs));
  Draw();
}

bool TAudioLevelMeterEx::Settled() const { return FRest != TRest::None || !ParentShown(); }

void TAudioLevelMeterEx::Tick(const TSentBlock* Block) {
  if (Block != nullptr && !Block->Silent) {
    FRest = TRest::None;
    FMeasurement.Measure(FMode, FTickMs, Block->Samples.data(), FReadings);
    return;
  }
  const TRest on = Block == nullptr ? TRest::OnNoBlock : TRest::OnSilence;
  if (FRest == on) return;
  const TAudioMeasurement before = FMeasurement;
  FMeasurement.Measure(FMode, FTickMs, Block != nullptr ? Block->Samples.data() : nullptr, FReadings);
  FRest = FMeasurement == before ? on : TRest::None;
}

void TAudioLevelMeterEx::Draw() { DrawLevels(FReadings.PeakL, FReadings.PeakR, FReadings.LevelL, FReadings.LevelR); }

void TAudioLevelMeterEx::ToggleMode(QObject* /*Sender*/) {
  FMode = FMode == mmPeak ? mmQPPM : mmPeak;
  FRest = TRest::None;
  SetModeText(ModeCaption(FMode));
  Invalidate();
}

}  // namespace dizide
