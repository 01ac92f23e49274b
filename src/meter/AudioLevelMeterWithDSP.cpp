// SPDX-License-Identifier: MIT
#include "meter/AudioLevelMeterWithDSP.h"

#include <algorithm>
#include <limits>

namespace dizide {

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
  Timer().setInterval(static_cast<int>(kTimerMs));
}

uint32_t TAudioLevelMeterEx::TimerInterval() const {
  return static_cast<uint32_t>(Timer().interval());
}

void TAudioLevelMeterEx::SetTimerInterval(uint32_t Value) {
  if (Value == TimerInterval()) return;
  // QTimer counts in int: a larger value is as long as it can go.
  const uint32_t longest = std::numeric_limits<int>::max();
  Timer().setInterval(static_cast<int>(std::clamp(Value, kMinTimerMs, longest)));
}

void TAudioLevelMeterEx::UpdateMeter(QObject* /*Sender*/) {
  const QWidget* parent = parentWidget();
  if (parent == nullptr || !parent->isVisible()) return;
  TLevelReadings readings{};
  FMeasurement.Measure(FMode, TimerInterval(), readings);
  ShowLevels(readings.PeakL, readings.PeakR, readings.LevelL, readings.LevelR);
}

void TAudioLevelMeterEx::ToggleMode(QObject* /*Sender*/) {
  FMode = FMode == mmPeak ? mmQPPM : mmPeak;
  SetModeText(ModeCaption(FMode));
  Invalidate();
}

}  // namespace dizide
