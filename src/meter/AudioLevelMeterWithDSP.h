// SPDX-License-Identifier: MIT
// TAudioLevelMeterEx: the level meter the main window shows. On every tick
// of its 11 ms timer it measures the block the player sent to the output
// last and shows the readings (drawn at once, or at the window's next frame
// where the window paces the meter's frames); a click switches between Peak
// and QPPM.
//
// The window places it with
//   LevelMeter = new TAudioLevelMeterEx(this, mmPeak);  // this owns it
//   LevelMeter->move(250, 218);
//   LevelMeter->SetOrientation(false);
//   LevelMeter->show();  // a child added to a shown window starts hidden
#pragma once

#include <cstdint>
#include <string>

#include "meter/AudioLevelMeterGUI.h"
#include "meter/MeasureAudio.h"

namespace dizide {

class TAudioLevelMeterEx : public TAudioLevelMeterGUI {
  Q_OBJECT

 public:
  TAudioLevelMeterEx(QWidget* AOwner, TMeterMode AMode);

  // The timer's interval in ms; written values below 10 become 10.
  uint32_t TimerInterval() const;
  void SetTimerInterval(uint32_t Value);

  // Measures and shows the readings (ShowLevels) while the parent is shown;
  // does nothing otherwise.
  void UpdateMeter(QObject* Sender) override;

  // Click handler: Peak becomes QPPM, anything else Peak, from the next tick.
  void ToggleMode(QObject* Sender);

  TMeterMode Mode() const { return FMode; }

 private:
  static constexpr uint32_t kTimerMs = 11;
  static constexpr uint32_t kMinTimerMs = 10;

  TMeterMode FMode;
  TAudioMeasurement FMeasurement;
};

// The caption of a mode: "Peak", "QPPM", or empty for any other value.
std::string ModeCaption(TMeterMode Mode);

}  // namespace dizide
