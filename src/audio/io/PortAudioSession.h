// SPDX-License-Identifier: MIT
// TPortAudioSession: the stream object's initialisation of PortAudio and
// the end of its streams and of PortAudio itself. It initialises PortAudio
// under the program's JACK client name and remembers the JACK server that
// initialisation asked for, so that a lost server can be named.
//
// Ending a stream or PortAudio's JACK client is where JACK can crash, hang
// or abort the program; the session guards each case:
//   - the server has gone: the stop is an abort, completed in stand-in
//     process cycles (see LostJackClients.h);
//   - the stream's ports are about to go: the server's graph settles first;
//   - the program is on its way out: JACK's stream and client are left to
//     the process's end.
// GUI thread only.
#pragma once

#include <portaudio.h>

#include <string>

namespace dizide {

class TPortAudioSession {
 public:
  // Hears each failed PortAudio call of an ending stream: its name and code.
  using TReportFailure = void (*)(const char* call, PaError code);

  // Pa_Initialize's result.
  PaError Initialize();

  // Pa_Terminate's result. On the program's way out with a JACK host API
  // PortAudio is left to the process's end: paNoError.
  PaError Terminate() const;

  // Stops stream, an abort when abort is set or when it is a JACK stream
  // whose server has gone, and closes it; on the program's way out a JACK
  // stream is stopped and left open. Each failed call goes to report.
  // Returns the result of the last call made.
  PaError EndStream(PaStream* stream, bool abort, TReportFailure report) const;

  // The JACK server the last initialisation asked for, as libjack names
  // it: JACK_DEFAULT_SERVER, else "default".
  const std::string& JackServerName() const { return FJackServerName; }

 private:
  std::string FJackServerName;
};

}  // namespace dizide
