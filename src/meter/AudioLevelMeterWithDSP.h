// SPDX-License-Identifier: MIT
// TAudioLevelMeterEx: the level meter the main window shows. It measures on
// ticks 11 ms apart on the timeline of the audio sent: at each of the
// window's frames MeasureDueTicks measures every tick that fell due since
// the last frame, in order, each with the block the player had sent last at
// that tick's moment (LastOutputBuffer), and draws the readings of the last
// one. On silence (or on no block at all) the readings settle: it works out
// once how many more ticks on it change a reading, and the window may rest
// after them; ticks it slept through are measured when it wakes. Once a
// tick on the same leaves the measurement as it was, further ones are passed
// over, as they would change nothing. A click switches between Peak and
// QPPM.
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

#include "audio/buffer/LastOutputBuffer.h"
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
  // readings. The first call makes the first tick. More than ten seconds
  // of ticks behind (a window that rested that long, or a GUI thread held
  // up), it measures only the last ten seconds' ticks.
  void MeasureDueTicks(int64_t UntilNs);

  // Whether further ticks on what the player sends now would change no
  // reading: they settled on silence or on no block. True while the parent
  // is hidden. Works out how long the readings still move once per quiet
  // stretch, when first asked: the window asks only while it does not play.
  bool Settled();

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
  static constexpr int kMaxLookAheadTicks = 4096;
  static constexpr int kQuietTicksBeforeLookAhead = 20;  // 220 ms
  // What a tick measured: sound, silence or no block at all.
  enum class TQuiet : uint8_t { None, Silence, NoBlock };

  bool ParentShown() const;
  // Measures Block (nullptr: none), unless the measurement is fixed on it.
  void Tick(const TSentBlock* Block);
  void LookAhead();
  void Unsettle();
  void Draw();

  TMeterMode FMode;
  uint32_t FTickMs = kTimerMs;
  TAudioMeasurement FMeasurement;
  TLevelReadings FReadings{};
  int64_t FNextTickNs = kNoTickYet;
  TQuiet FQuietOn = TQuiet::None;  // the quiet input of the last tick, if it was quiet
  int FQuietTicks = 0;             // ticks in a row on FQuietOn, counted up to kQuietTicksBeforeLookAhead
  TQuiet FFixedOn = TQuiet::None;  // a tick on this left the measurement as it was
  bool FLookedAhead = false;       // FSettledFromNs holds for FQuietOn
  int64_t FSettledFromNs = 0;      // the moment after the last tick on FQuietOn to change a reading
};

// The caption of a mode: "Peak", "QPPM", or empty for any other value.
std::string ModeCaption(TMeterMode Mode);

}  // namespace dizide
