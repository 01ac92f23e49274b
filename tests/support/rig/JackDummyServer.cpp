// SPDX-License-Identifier: MIT
#include "support/rig/JackDummyServer.h"

#include <unistd.h>

#include <atomic>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "support/rig/RigProcess.h"

namespace dizide::test {
namespace {

constexpr int kStartTimeoutSeconds = 10;

// Unique on the machine: the process id and a counter, never the default.
std::string UniqueServerName() {
  static std::atomic<int> counter{0};
  return "dizide-" + std::to_string(getpid()) + "-" + std::to_string(++counter);
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

TJackDummyServer::TJackDummyServer(unsigned rateHz) : FName(UniqueServerName()) {
  const std::string log = FEnvironment.File("jackd.log");
  FPid = StartRig({"jack-exec", FName, std::to_string(rateHz)}, log);
  const bool ready = RunRig({"jack-wait", FName, std::to_string(kStartTimeoutSeconds)}) == 0;
  if (!ready || HasEnded(FPid)) {
    StopChild(FPid);
    throw std::runtime_error("audio rig: JACK server " + FName + " did not start:\n" + ReadAll(log));
  }
  if (RunRig({"jackhome", FEnvironment.Home()}) != 0) {
    StopChild(FPid);
    throw std::runtime_error("audio rig: cannot write the JACK client's .asoundrc");
  }
  FEnvironment.Set("JACK_DEFAULT_SERVER", FName);
}

TJackDummyServer::~TJackDummyServer() { StopChild(FPid); }

}  // namespace dizide::test
