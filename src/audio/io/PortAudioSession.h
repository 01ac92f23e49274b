// SPDX-License-Identifier: MIT
// TPortAudioSession: what the stream object knows of its initialisation of
// PortAudio. It initialises PortAudio under the program's JACK client name,
// remembers the JACK server and client that initialisation joined and the
// streams PortAudio holds but can never close, and from these tells when
// terminating PortAudio would abort or hang the program. GUI thread only.
#pragma once

#include <portaudio.h>

#include <string>

namespace dizide {

class TPortAudioSession {
 public:
  // Pa_Initialize's result. Afterwards the session knows which JACK server
  // and client it joined (none without a JACK host API).
  PaError Initialize();

  // PortAudio keeps a stream lost with its JACK server: it can never close
  // it, and Pa_Terminate would hang in trying.
  void KeepUnclosableStream() { ++FUnclosableStreams; }

  // Why Pa_Terminate must not be called now; empty when it may.
  std::string TerminationRefusal() const;

 private:
  // Whether PortAudio's JACK client is still a client of its server.
  bool JackClientServed() const;

  int FUnclosableStreams = 0;  // streams PortAudio holds and cannot close
  // The JACK server of the last initialisation as libjack names it, and the
  // name the server gave PortAudio's client there (ours, or ours with a
  // number when another client has it); empty without a JACK host API.
  std::string FJackServerName;
  std::string FJackClientName;
};

}  // namespace dizide
