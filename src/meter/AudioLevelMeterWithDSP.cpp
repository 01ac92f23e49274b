// SPDX-License-Identifier: MIT
#include "meter/AudioLevelMeterWithDSP.h"

#include <algorithm>
#include <array>

#include "platform/TickCount.h"

namespace dizide {
namespace {

constexpr int64_t kNsPerMs = 1000000;
// Ten seconds of ticks: beyond the second or so a resting window sleeps,
// and the measurement of a quiet input is fixed long before.
constexpr int64_t kMaxCatchUpNs = 10000000000;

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
  Unsettle();  // the fallback's speed changes with it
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

bool TAudioLevelMeterEx::Settled() {
  if (!ParentShown()) return true;
  // A short pause in the music is not worth looking ahead for.
  if (FQuietOn == TQuiet::None || FQuietTicks < kQuietTicksBeforeLookAhead) return false;
  if (!FLookedAhead) LookAhead();
  return FNextTickNs >= FSettledFromNs;
}

void TAudioLevelMeterEx::Tick(const TSentBlock* Block) {
  const TQuiet input = Block == nullptr ? TQuiet::NoBlock : Block->Silent ? TQuiet::Silence : TQuiet::None;
  if (input != FQuietOn) {
    FQuietOn = input;
    FQuietTicks = 0;
    FLookedAhead = false;
  }
  if (FQuietTicks < kQuietTicksBeforeLookAhead) ++FQuietTicks;
  const int16_t* samples = Block != nullptr ? Block->Samples.data() : nullptr;
  if (input == TQuiet::None) {
    FFixedOn = TQuiet::None;
    FMeasurement.Measure(FMode, FTickMs, samples, FReadings);
    return;
  }
  if (FFixedOn == input) return;
  const TAudioMeasurement before = FMeasurement;
  FMeasurement.Measure(FMode, FTickMs, samples, FReadings);
  FFixedOn = FMeasurement == before ? input : TQuiet::None;
}

// Feeds a copy of the measurement the ticks to come on the same quiet
// input until it is fixed (at most kMaxLookAheadTicks, some 45 s), and
// notes the moment after the last of them that changes a reading.
void TAudioLevelMeterEx::LookAhead() {
  static const std::array<int16_t, kSamplesPerBuffer> kSilence{};
  const int16_t* samples = FQuietOn == TQuiet::Silence ? kSilence.data() : nullptr;
  TAudioMeasurement measurement = FMeasurement;
  TLevelReadings readings = FReadings;
  int lastChange = 0;
  for (int k = 1; k <= kMaxLookAheadTicks; ++k) {
    const TAudioMeasurement before = measurement;
    const TLevelReadings shown = readings;
    measurement.Measure(FMode, FTickMs, samples, readings);
    if (readings != shown) lastChange = k;
    if (measurement == before) break;
  }
  FSettledFromNs = FNextTickNs + lastChange * int64_t{FTickMs} * kNsPerMs;
  FLookedAhead = true;
}

void TAudioLevelMeterEx::Unsettle() {
  FFixedOn = TQuiet::None;
  FLookedAhead = false;
}

void TAudioLevelMeterEx::Draw() { DrawLevels(FReadings.PeakL, FReadings.PeakR, FReadings.LevelL, FReadings.LevelR); }

void TAudioLevelMeterEx::ToggleMode(QObject* /*Sender*/) {
  FMode = FMode == mmPeak ? mmQPPM : mmPeak;
  Unsettle();
  SetModeText(ModeCaption(FMode));
  Invalidate();
}

}  // namespace dizide
