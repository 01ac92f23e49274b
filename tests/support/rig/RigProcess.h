// SPDX-License-Identifier: MIT
// Child processes of the rig: scripts/audio-rig and the JACK servers it
// execs, stopped by PID, and sent SIGTERM by the kernel when the test
// process dies without stopping them.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace dizide::test {

// Starts the program at the path argv[0] with argv, its input /dev/null,
// its output and errors going to logFile (or /dev/null when empty); it
// inherits every descriptor not marked close-on-exec. Throws
// std::runtime_error when it cannot start.
pid_t StartChild(std::vector<std::string> argv, const std::string& logFile = {});

// Starts scripts/audio-rig with args; stdout and stderr go to logFile
// (or /dev/null when empty). Throws std::runtime_error when it cannot start.
pid_t StartRig(const std::vector<std::string>& args, const std::string& logFile = {});

// Runs scripts/audio-rig with args to its end; returns its exit status, or
// -1 when it did not end normally. The commands used this way bound
// themselves.
int RunRig(const std::vector<std::string>& args);

// True when the child pid has ended (and reaps it).
bool HasEnded(pid_t pid);

// TERM, then up to timeout for the child to end; reaps it and returns true
// when it has ended. false when it still runs: it is left to end by itself,
// never killed, because a JACK server that is killed keeps its entry in
// JACK's machine-wide registry for good.
bool StopChild(pid_t pid, std::chrono::milliseconds timeout);

}  // namespace dizide::test
