// SPDX-License-Identifier: MIT
// TStreamWatch: notices, on the GUI thread, that the stream object's
// running stream has been lost: it ended by itself (PortAudio's JACK host
// API ends it when the server reports its shutdown) or its device stopped
// calling back (ALSA's jack plug-in, say, once its server has gone, or a
// device pulled out). It then tells, once for that stream, with the log
// line that says which device and server were lost and what to do.
#pragma once

#include <portaudio.h>

#include <QObject>
#include <QTimer>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "audio/io/BasicPortAudioIOobject.h"

namespace dizide {

class TStreamWatch : public QObject {
 public:
  // Looks at io's stream every period while the event loop runs (see
  // SetPlaying); io outlives the watch. lost hears each lost stream once.
  // The watch marks a lost stream in io's StreamLost.
  TStreamWatch(QObject* parent, TBasicPortAudioIO& io, std::function<void(const std::string& line)> lost);

  // While playing the watch looks every 100 ms, so that a lost stream is
  // told within a second; stopped, every 2 s, so that a resting window
  // wakes for it less often than for its time caption.
  void SetPlaying(bool playing);

  // Looks now, and waits a whole period again before the next look of its
  // own: while the window's frames call this, the watch never wakes the
  // window itself.
  void Look();

  // Whether the running stream has been reported lost.
  bool Lost() const { return FIo.PA_IsRunning() && FIo.PAConfig.StreamLost; }

 private:
  using Clock = std::chrono::steady_clock;
  void Check();
  // Starts watching the running stream numbered stream (0: none) afresh at now.
  void Watch(uint64_t stream, Clock::time_point now);

  TBasicPortAudioIO& FIo;
  std::function<void(const std::string&)> FLost;
  QTimer FTimer;
  std::chrono::milliseconds FPeriod;  // between two looks
  uint64_t FStream = 0;          // StreamsStarted of the running stream watched, 0 while none runs
  uint64_t FCallbacks = 0;       // its callback count when it last moved
  Clock::time_point FMoved;      // when that was
  Clock::time_point FChecked;    // when the watch last looked
};

// The log line for io's lost stream: which device of which host API, which
// JACK server when one has gone, and what to do.
std::string LostStreamLine(const TBasicPortAudioIO& io);

}  // namespace dizide
