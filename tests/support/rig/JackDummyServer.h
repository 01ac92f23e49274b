// SPDX-License-Identifier: MIT
// A JACK dummy server of the rig: paced in real time like a sound card, at
// a chosen rate, under a server name of its own, stopped by PID.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "support/rig/AudioEnvironment.h"

namespace dizide::test {

class TJackDummyServer {
 public:
  // Starts `jackd --no-realtime -n NAME -d dummy -r rateHz -p 512 -C 2 -P 2`
  // once it holds one of the rig's JACK slots, NAME that slot's (see
  // scripts/audio-rig), and waits (bounded) until it serves; throws
  // std::runtime_error when it does not. Then sets this process's
  // environment so that PortAudio's default host API is "JACK Audio
  // Connection Kit" with the one device "system" of this server.
  explicit TJackDummyServer(unsigned rateHz);
  // Stops the server by PID (TERM, never KILL) and restores the
  // environment; a server that does not end in time fails the test.
  ~TJackDummyServer();
  TJackDummyServer(const TJackDummyServer&) = delete;
  TJackDummyServer& operator=(const TJackDummyServer&) = delete;

  const std::string& Name() const { return FName; }
  pid_t Pid() const { return FPid; }
  // The server's ports, as jack_lsp lists them; none when it does not serve.
  std::vector<std::string> Ports() const;
  const TAudioEnvironment& Environment() const { return FEnvironment; }

 private:
  // Starts the server once; true when it serves. false, with the server
  // ended, when it did not start (its log says why).
  bool StartOnce(unsigned rateHz, const std::string& log);

  TAudioEnvironment FEnvironment;
  std::string FName;
  pid_t FPid = -1;
};

}  // namespace dizide::test
