// SPDX-License-Identifier: MIT
#include "support/rig/JackDummyServer.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "support/rig/RigProcess.h"

namespace dizide::test {
namespace {

constexpr auto kStartTimeout = std::chrono::seconds(10);  // one server to serve
// JACK serves only a few servers per machine at once; parallel tests wait
// this long for one of the others to end.
constexpr auto kBusyTimeout = std::chrono::seconds(90);
constexpr auto kBusyRetryPause = std::chrono::milliseconds(500);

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

// Waits until the server name serves or the child pid has ended.
bool WaitUntilServing(pid_t pid, const std::string& name) {
  const auto deadline = std::chrono::steady_clock::now() + kStartTimeout;
  while (std::chrono::steady_clock::now() < deadline) {
    if (HasEnded(pid)) return false;
    if (RunRig({"jack-wait", name, "1"}) == 0) return true;
  }
  return false;
}

}  // namespace

TJackDummyServer::TJackDummyServer(unsigned rateHz) : FName(UniqueServerName()) {
  const std::string log = FEnvironment.File("jackd.log");
  const auto busyDeadline = std::chrono::steady_clock::now() + kBusyTimeout;
  for (;;) {
    std::remove(log.c_str());
    FPid = StartRig({"jack-exec", FName, std::to_string(rateHz)}, log);
    if (WaitUntilServing(FPid, FName)) break;
    StopChild(FPid);
    const std::string output = ReadAll(log);
    const bool busy = output.find("Too many servers") != std::string::npos;
    if (!busy || std::chrono::steady_clock::now() >= busyDeadline) {
      throw std::runtime_error("audio rig: JACK server " + FName + " did not start:\n" + output);
    }
    std::this_thread::sleep_for(kBusyRetryPause);
  }
  FEnvironment.Set("JACK_DEFAULT_SERVER", FName);
}

TJackDummyServer::~TJackDummyServer() { StopChild(FPid); }

}  // namespace dizide::test
