// SPDX-License-Identifier: MIT
#include "audio/io/PortAudioSession.h"

#include <pa_jack.h>

#include <cstdlib>

namespace dizide {
namespace {

// The name under which PortAudio's JACK host API joins a server, the prefix
// of its port names. PortAudio keeps the pointer, not a copy.
constexpr char kJackClientName[] = "dizide";

}  // namespace

PaError TPortAudioSession::Initialize() {
  PaJack_SetClientName(kJackClientName);
  const char* server = std::getenv("JACK_DEFAULT_SERVER");
  FJackServerName = server != nullptr && *server != '\0' ? server : "default";
  return Pa_Initialize();
}

}  // namespace dizide
