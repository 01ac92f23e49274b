// SPDX-License-Identifier: MIT
#include "audio/io/PortAudioSession.h"

#include <jack/jack.h>
#include <pa_jack.h>

#include <cstdlib>

namespace dizide {
namespace {

// The name under which PortAudio's JACK host API joins a server, the prefix
// of its port names. PortAudio keeps the pointer, not a copy.
constexpr char kJackClientName[] = "dizide";
constexpr char kJackCheckClientName[] = "dizide-check";

}  // namespace

PaError TPortAudioSession::Initialize() {
  PaJack_SetClientName(kJackClientName);
  const char* server = std::getenv("JACK_DEFAULT_SERVER");
  FJackServerName = server != nullptr && *server != '\0' ? server : "default";
  const PaError result = Pa_Initialize();
  // Read now, while the client has its server: once the server has gone,
  // libjack has released what the name points into.
  const char* name = nullptr;  // points into PortAudio's client, not ours to free
  const bool jack = Pa_HostApiTypeIdToHostApiIndex(paJACK) >= 0;
  FJackClientName = jack && PaJack_GetClientName(&name) == paNoError && name != nullptr ? name : "";
  return result;
}

// Asked of the server by a client of our own. Without a JACK host API there
// is no client to lose.
bool TPortAudioSession::JackClientServed() const {
  if (FJackClientName.empty()) return true;
  jack_status_t status{};
  const auto options = static_cast<jack_options_t>(JackNoStartServer | JackServerName);
  jack_client_t* check = jack_client_open(kJackCheckClientName, options, &status, FJackServerName.c_str());
  if (check == nullptr) return false;
  char* uuid = jack_get_uuid_for_client_name(check, FJackClientName.c_str());
  const bool served = uuid != nullptr;
  jack_free(uuid);
  jack_client_close(check);
  return served;
}

// PortAudio's JACK code asserts that unregistering a stream's ports and
// closing its client succeed, and both fail once the server is gone: a
// PortAudio that has lost its JACK server stays initialised until the
// process ends.
std::string TPortAudioSession::TerminationRefusal() const {
  if (FUnclosableStreams > 0) return "PortAudio holds a stream lost with its JACK server, which it cannot close";
  if (!JackClientServed()) return "PortAudio's JACK client has lost its server and cannot be closed";
  return "";
}

}  // namespace dizide
