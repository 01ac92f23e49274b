// SPDX-License-Identifier: MIT
// TPortAudioSession: what the stream object knows of its initialisation of
// PortAudio. It initialises PortAudio under the program's JACK client name
// and remembers the JACK server that initialisation asked for, so that a
// lost server can be named. GUI thread only.
#pragma once

#include <portaudio.h>

#include <string>

namespace dizide {

class TPortAudioSession {
 public:
  // Pa_Initialize's result.
  PaError Initialize();

  // The JACK server the last initialisation asked for, as libjack names
  // it: JACK_DEFAULT_SERVER, else "default".
  const std::string& JackServerName() const { return FJackServerName; }

 private:
  std::string FJackServerName;
};

}  // namespace dizide
