// SPDX-License-Identifier: MIT
// TAudioLevelMeterEx: the level meter the main window shows. It measures on
// ticks 11 ms apart on the timeline of the audio sent: at each of the
// window's frames MeasureDueTicks measures every tick that fell due since
// the last frame, in order, each with the block the player had sent last at
// that tick's moment (LastOutputBuffer), and draws the readings of the last
// one. Once a tick on silence (or on no block at all) leaves the
// measurement as it was, the readings have settled: further ticks on the
// same are passed over, as they would change nothing. A click switches
// between Peak and QPPM.
//
// The window places it with
//   LevelMeter = new TAudioLevelMeterEx(this, mmPeak);  // this owns it
//   LevelMeter->move(250, 218);
//   LevelMeter->SetOrientation(false);
//   LevelMeter->show();  // a child added to a shown window starts hidden
#pragma once

#include <cstdint>
#include <limits>
#include <string>

#include "audio/io/LastOutputBuffer.h"
#include "meter/AudioLevelMeterGUI.h"
#include "meter/MeasureAudio.h"

namespace dizide {

class TAudioLevelMeterEx : public TAudioLevelMeterGUI {
  Q_OBJECT

 public:
  TAudioLevelMeterEx(QWidget* AOwner, TMeterMode AMode);

  // The ticks' interval in ms; written values below 10 become 10.
  uint32_t TimerInterval() const { return FTickMs; }
  void SetTimerInterval(uint32_t Value);

  // One tick now, with the newest block, drawn at once, while the parent
  // is shown; does nothing otherwise.
  void UpdateMeter(QObject* Sender) override;

  // At a frame, while the parent is shown: measures the ticks due up to
  // UntilNs (what LastOutputBuffer.Collect answered) and draws the last
  // readings. The first call makes the first tick. More than a second of
  // ticks behind, after the GUI thread was held up, it measures only the
  // last second's.
  void MeasureDueTicks(int64_t UntilNs);

  // Whether further ticks on what the player sends now would change
  // nothing: the readings settled on silence or on no block. True while
  // the parent is hidden.
  bool Settled() const;

  // Click handler: Peak becomes QPPM, anything else Peak, from the next tick.
  void ToggleMode(QObject* Sender);

  TMeterMode Mode() const { return FMode; }
  // For the tests: the moment of the next tick, the measurement and the
  // readings of the last tick.
  int64_t NextTickNs() const { return FNextTickNs; }
  const TAudioMeasurement& Measurement() const { return FMeasurement; }
  const TLevelReadings& Readings() const { return FReadings; }

 private:
  static constexpr uint32_t kTimerMs = 11;
  static constexpr uint32_t kMinTimerMs = 10;
  static constexpr int64_t kNoTickYet = std::numeric_limits<int64_t>::min();
  // What the settled readings rest on.
  enum class TRest : uint8_t { None, OnSilence, OnNoBlock };

  bool ParentShown() const;
  // Measures Block (nullptr: none), unless the readings rest on what it is.
  void Tick(const TSentBlock* Block);
  void Draw();

  TMeterMode FMode;
  uint32_t FTickMs = kTimerMs;
  TAudioMeasurement FMeasurement;
  TLevelReadings FReadings{};
  int64_t FNextTickNs = kNoTickYet;
  TRest FRest = TRest::None;
};

// The caption of a mode: "Peak", "QPPM", or empty for any other value.
std::string ModeCaption(TMeterMode Mode);

}  // namespace dizide
