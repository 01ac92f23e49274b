// SPDX-License-Identifier: MIT
#include "support/rig/JackDummyServer.h"

#include <gtest/gtest.h>
#include <jack/jack.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "support/Deadline.h"
#include "support/rig/RigConfig.h"
#include "support/rig/RigProcess.h"

namespace dizide::test {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// The script waits kJackSlotWait for one of its JACK slots; this is that
// and a margin for a machine that is slow to run the script.
constexpr auto kSlotTimeout = kJackSlotWait + seconds(30);
// Programs outside the rig may fill JACK's registry: a server then cannot
// start ("Too many servers"), and the rig tries again for this long.
constexpr auto kBusyTimeout = seconds(90);
constexpr auto kBusyRetryPause = milliseconds(500);
// What the rig says once it holds a slot, followed by the server's name.
constexpr char kSlotTaken[] = "audio-rig: JACK slot ";
constexpr char kServerNamed[] = ", server ";

// The server's name from the rig's log; empty until the rig holds a slot.
std::string ServerNameIn(const std::string& log) {
  const std::size_t line = log.find(kSlotTaken);
  if (line == std::string::npos) return {};
  const std::size_t name = log.find(kServerNamed, line);
  const std::size_t end = log.find('\n', line);
  if (name == std::string::npos || end == std::string::npos || name > end) return {};
  return log.substr(name + sizeof kServerNamed - 1, end - name - (sizeof kServerNamed - 1));
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

bool Contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

}  // namespace

TJackDummyServer::TJackDummyServer(unsigned rateHz) {
  const std::string log = FEnvironment.File("jackd.log");
  const TDeadline busyDeadline(kBusyTimeout);
  while (!StartOnce(rateHz, log)) {
    const std::string output = ReadAll(log);
    if (!Contains(output, "Too many servers") || busyDeadline.Passed()) {
      throw std::runtime_error("audio rig: a JACK server did not start:\n" + output);
    }
    std::this_thread::sleep_for(kBusyRetryPause);
  }
  FEnvironment.Set("JACK_DEFAULT_SERVER", FName);
}

TJackDummyServer::~TJackDummyServer() {
  if (!StopChild(FPid, kJackStopWait)) {
    ADD_FAILURE() << "audio rig: JACK server " << FName << " (PID " << FPid << ") did not end within "
                  << kJackStopWait.count() << " s of SIGTERM; it is left to end by itself";
  }
}

bool TJackDummyServer::StartOnce(unsigned rateHz, const std::string& log) {
  std::remove(log.c_str());
  FPid = StartRig({"jack-exec", std::to_string(rateHz)}, log);
  FName.clear();
  bool ended = false;
  const auto runningUntil = [&](const std::function<bool()>& ready, milliseconds timeout,
                                milliseconds pause) {
    return PollUntil([&] { return (ended = HasEnded(FPid)) || ready(); }, timeout, pause) && !ended;
  };
  const auto named = [&] {
    FName = ServerNameIn(ReadAll(log));
    return !FName.empty();
  };
  // jack-wait bounds itself to a second, so it needs no pause between tries.
  if (runningUntil(named, kSlotTimeout, milliseconds(50)) &&
      runningUntil([&] { return RunRig({"jack-wait", FName, "1"}) == 0; }, kJackReadyWait, milliseconds(0))) {
    return true;
  }
  if (!ended && !StopChild(FPid, kJackStopWait)) {
    throw std::runtime_error("audio rig: JACK server " + FName + " (PID " + std::to_string(FPid) +
                             ") neither started nor ended on SIGTERM");
  }
  return false;
}

std::vector<std::string> TJackDummyServer::Ports() const {
  jack_status_t status{};
  const auto options = static_cast<jack_options_t>(JackNoStartServer | JackServerName);
  jack_client_t* client = jack_client_open("dizide-test", options, &status, FName.c_str());
  std::vector<std::string> ports;
  if (client == nullptr) return ports;
  const char** names = jack_get_ports(client, nullptr, nullptr, 0);
  for (const char** name = names; name != nullptr && *name != nullptr; ++name) ports.emplace_back(*name);
  jack_free(names);
  jack_client_close(client);
  return ports;
}

}  // namespace dizide::test
