// SPDX-License-Identifier: MIT
#include "audio/io/StreamWatch.h"

#include "audio/io/LostJackClients.h"

namespace dizide {
namespace {

using std::chrono::milliseconds;

constexpr milliseconds kPlayingPeriod(100);
constexpr milliseconds kStoppedPeriod(2000);
// A running stream calls back every 11.6 ms (512 frames at 44.1 kHz); one
// silent for this long has lost its device. Well below a second, so that
// the user hears of it within one, and far above any scheduling delay.
constexpr milliseconds kSilenceLimit(500);
// A check this many periods late means the program itself did not run
// (stopped, suspended): the stream's silence meanwhile says nothing about
// its device.
constexpr int kHeldUpPeriods = 3;

constexpr char kWhatToDo[] = "press \"Edit Audio Settings\" and then \"Activate new Settings\".";

}  // namespace

TStreamWatch::TStreamWatch(QObject* parent, TBasicPortAudioIO& io,
                           std::function<void(const std::string& line)> lost)
    : QObject(parent), FIo(io), FLost(std::move(lost)), FPeriod(kStoppedPeriod) {
  FChecked = Clock::now();
  connect(&FTimer, &QTimer::timeout, this, &TStreamWatch::Check);
  FTimer.start(FPeriod);
}

void TStreamWatch::SetPlaying(bool playing) {
  const milliseconds period = playing ? kPlayingPeriod : kStoppedPeriod;
  if (period == FPeriod) return;
  FPeriod = period;
  FChecked = Clock::now();  // a longer wait before this look is no hold-up
  FTimer.start(FPeriod);
}

void TStreamWatch::Look() {
  Check();
  FTimer.start(FPeriod);
}

void TStreamWatch::Watch(uint64_t stream, Clock::time_point now) {
  FStream = stream;
  FCallbacks = FIo.PAConfig.CallbackCount.load();
  FMoved = now;
}

void TStreamWatch::Check() {
  const Clock::time_point now = Clock::now();
  const bool heldUp = now - FChecked > kHeldUpPeriods * FPeriod;
  FChecked = now;
  const uint64_t stream = FIo.PA_IsRunning() ? FIo.PAConfig.StreamsStarted : 0;
  if (stream != FStream || stream == 0) {
    Watch(stream, now);
    return;
  }
  const uint64_t callbacks = FIo.PAConfig.CallbackCount.load();
  if (callbacks != FCallbacks || heldUp) {
    FCallbacks = callbacks;
    FMoved = now;
  }
  if (FIo.PAConfig.StreamLost) return;
  // The player's callback never ends its stream: one that is no longer
  // active was ended by PortAudio.
  const bool ended = Pa_IsStreamActive(FIo.PAConfig.Stream.load()) != 1;
  if (!ended && now - FMoved < kSilenceLimit) return;
  FIo.PAConfig.StreamLost = true;
  FLost(LostStreamLine(FIo));
}

std::string LostStreamLine(const TBasicPortAudioIO& io) {
  const std::string device = "the output device \"" + io.PA_GetDeviceName(io.PA_OutputDevice()) + "\" of " +
                             io.PAConfig.HostAPIName;
  const std::string server = "the JACK server \"" + io.PA_JackServerName() + "\"";
  const std::string stopped = "Audio device lost: ";
  if (Pa_GetStreamHostApiType(io.PAConfig.Stream.load()) == paJACK) {
    return stopped + server + " has gone, and with it " + device +
           ". Playback is stopped. Start the server again, then " + kWhatToDo;
  }
  if (JackServerLost()) {
    return stopped + device + " stopped when " + server +
           " went. Playback is stopped. Start the server again, then " + kWhatToDo;
  }
  return stopped + device + " stopped calling back. Playback is stopped. Check the device, then " + kWhatToDo;
}

}  // namespace dizide
