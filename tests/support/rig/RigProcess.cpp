// SPDX-License-Identifier: MIT
#include "support/rig/RigProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <utility>

#include "support/Deadline.h"
#include "support/rig/RigConfig.h"

extern char** environ;

namespace dizide::test {

pid_t StartChild(std::vector<std::string> argv, const std::string& logFile) {
  std::vector<char*> cargv;
  for (std::string& a : argv) cargv.push_back(a.data());
  cargv.push_back(nullptr);
  const std::string log = logFile.empty() ? "/dev/null" : logFile;

  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("cannot start " + argv.front());
  if (pid == 0) {
    // Only async-signal-safe calls until exec. The child gets SIGTERM when
    // the thread that started it ends, so a test that crashes or aborts
    // without its destructors leaves no server behind. The setting survives
    // exec: the script's `exec jackd` hands it on to the JACK server itself.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent) _exit(127);
    const int in = open("/dev/null", O_RDONLY);
    const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (in < 0 || out < 0) _exit(127);
    dup2(in, STDIN_FILENO);
    dup2(out, STDOUT_FILENO);
    dup2(out, STDERR_FILENO);
    execve(cargv[0], cargv.data(), environ);
    _exit(127);
  }
  return pid;
}

pid_t StartRig(const std::vector<std::string>& args, const std::string& logFile) {
  std::vector<std::string> argv{"/bin/bash", kAudioRigScript};
  argv.insert(argv.end(), args.begin(), args.end());
  return StartChild(std::move(argv), logFile);
}

int RunRig(const std::vector<std::string>& args) {
  const pid_t pid = StartRig(args);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool HasEnded(pid_t pid) {
  int status = 0;
  return waitpid(pid, &status, WNOHANG) == pid;
}

bool StopChild(pid_t pid, std::chrono::milliseconds timeout) {
  if (kill(pid, SIGTERM) != 0) {
    HasEnded(pid);
    return true;
  }
  return PollUntil([pid] { return HasEnded(pid); }, timeout, std::chrono::milliseconds(10));
}

}  // namespace dizide::test
