// SPDX-License-Identifier: MIT
#include "audio/io/PortAudioSession.h"

#include <pa_jack.h>

#include <cstdlib>
#include <optional>

#include "audio/io/LostJackClients.h"
#include "platform/Application.h"

namespace dizide {
namespace {

// The name under which PortAudio's JACK host API joins a server, the prefix
// of its port names. PortAudio keeps the pointer, not a copy.
constexpr char kJackClientName[] = "dizide";

// On the program's way out the process ends right after the window, and its
// end closes the connection to a JACK server, which the server takes as the
// client's leaving. Closing a JACK stream or client ourselves could meet a
// server that is going at that very moment, which PortAudio's JACK code
// answers with an abort (see LostJackClients.h); so on the way out
// PortAudio's JACK stream and client are left to the process's end: stream
// when it is a JACK stream, PortAudio itself when it has a JACK host API.
bool LeavingJackToProcessEnd(PaStream* stream = nullptr) {
  if (!Application::Terminated()) return false;
  return stream != nullptr ? Pa_GetStreamHostApiType(stream) == paJACK
                           : Pa_HostApiTypeIdToHostApiIndex(paJACK) >= 0;
}

// A JACK stream stops in a process cycle of its server: once the server has
// gone, only stand-in cycles give it that cycle (see LostJackClients.h).
bool LostWithItsJackServer(PaStream* stream) {
  return Pa_GetStreamHostApiType(stream) == paJACK && JackServerLost();
}

// A JACK stream connects its ports when it starts and disconnects them when
// it stops. The server answers each change of its graph about a period later
// with latency notifications, which libjack handles on a thread of its own by
// walking the client's list of ports, unguarded against the
// jack_port_unregister calls that Pa_CloseStream makes on this thread: a
// close at that moment can free entries of the list while they are read, a
// crash. Without a pause the close comes exactly then, one period after the
// stop. A few server periods between the stop and the close let those
// notifications pass before the ports go; the unregistering changes the
// graph again, but its notifications come a period after the few quick
// calls of the close.
constexpr long kJackGraphSettleMs = 100;  // 8 periods of 512 frames at 44.1 kHz

void LetJackGraphSettle(PaStream* stream) {
  if (Pa_GetStreamHostApiType(stream) == paJACK) Pa_Sleep(kJackGraphSettleMs);
}

}  // namespace

PaError TPortAudioSession::Initialize() {
  PaJack_SetClientName(kJackClientName);
  const char* server = std::getenv("JACK_DEFAULT_SERVER");
  FJackServerName = server != nullptr && *server != '\0' ? server : "default";
  return Pa_Initialize();
}

PaError TPortAudioSession::Terminate() const {
  if (LeavingJackToProcessEnd()) return paNoError;
  return Pa_Terminate();
}

PaError TPortAudioSession::EndStream(PaStream* stream, bool abort, TReportFailure report) const {
  const bool lostJack = LostWithItsJackServer(stream);
  std::optional<TLostJackCycles> cycles;
  if (lostJack) cycles.emplace();
  const bool aborting = abort || lostJack;
  PaError r = aborting ? Pa_AbortStream(stream) : Pa_StopStream(stream);
  if (r != paNoError) report(aborting ? "Pa_AbortStream" : "Pa_StopStream", r);
  // Stopped, so that no callback runs any more, and left open.
  if (LeavingJackToProcessEnd(stream)) return r;
  if (!lostJack) LetJackGraphSettle(stream);
  r = Pa_CloseStream(stream);
  if (r != paNoError) report("Pa_CloseStream", r);
  return r;
}

}  // namespace dizide
