// SPDX-License-Identifier: MIT
#include "support/rig/RigProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <thread>

#include "support/rig/RigPaths.h"

extern char** environ;

namespace dizide::test {

pid_t StartRig(const std::vector<std::string>& args, const std::string& logFile) {
  std::vector<std::string> argv{"/bin/bash", kAudioRigScript};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> cargv;
  for (std::string& a : argv) cargv.push_back(a.data());
  cargv.push_back(nullptr);
  const std::string log = logFile.empty() ? "/dev/null" : logFile;

  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("audio rig: cannot start " + std::string(kAudioRigScript));
  if (pid == 0) {
    // Only async-signal-safe calls until exec. The child (a JACK server in
    // the end) gets SIGTERM when the test dies without its destructors, so a
    // crashed or aborted test leaves no server behind.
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

void StopChild(pid_t pid, std::chrono::milliseconds grace) {
  if (kill(pid, SIGTERM) != 0) {
    HasEnded(pid);
    return;
  }
  const auto deadline = std::chrono::steady_clock::now() + grace;
  while (std::chrono::steady_clock::now() < deadline) {
    if (HasEnded(pid)) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
}

}  // namespace dizide::test
