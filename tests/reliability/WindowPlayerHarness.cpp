// SPDX-License-Identifier: MIT
// The real window in a process of its own, for tests that do to a whole
// process what a test cannot do to itself (stop it with SIGSTOP, say).
//
//   window_player_harness FILE [NEXT_FILE ROOM_KIB]
//
// Loads FILE through the window's "Load File" path, which plays it, and
// prints "position N" (the buffer that plays next) every 100 ms. Message
// boxes are printed as "message TEXT" instead of shown. TERM ends it as it
// ends the program; on the way out it prints every line of the window's log
// as "log LINE" and the status-flags caption as "flags TEXT".
//
// With NEXT_FILE, FILE is loaded but not played; then the process's address
// space is capped at what it maps plus ROOM_KIB, Load File chooses
// NEXT_FILE, and Play plays whatever is loaded then. malloc then keeps to
// one arena: the arenas of other threads hold address space reserved
// already, which would serve an allocation that the cap is to refuse.
#include <fcntl.h>
#include <malloc.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QApplication>
#include <QSocketNotifier>
#include <QTimer>
#include <cstdio>
#include <fstream>
#include <string>

#include "app/main.h"
#include "platform/Application.h"
#include "platform/Memo.h"
#include "platform/MessageBox.h"
#include "platform/PaintThreads.h"

namespace {

constexpr int kReportIntervalMs = 100;
int gQuitPipe[2] = {-1, -1};  // written by the signal handler, read by the GUI thread

void OnTerm(int) {
  const char byte = 1;
  [[maybe_unused]] const ssize_t written = write(gQuitPipe[1], &byte, 1);
}

void Print(const std::string& kind, const std::string& text) {
  std::printf("%s %s\n", kind.c_str(), text.c_str());
  std::fflush(stdout);
}

// Has Load File choose name: it loads and, when loaded, plays.
void LoadThroughLoadFile(dizide::TForm1& window, const std::string& name) {
  window.OpenDialog1.Execute = [name](QWidget*, const std::string&) { return std::optional<std::string>(name); };
  window.ButtonLoadFileClick();
}

// Caps the address space at what the process maps now plus roomBytes.
bool CapAddressSpace(rlim_t roomBytes) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmSize:", 0) != 0) continue;
    rlimit limit{};
    if (getrlimit(RLIMIT_AS, &limit) != 0) return false;
    limit.rlim_cur = static_cast<rlim_t>(std::stoull(line.substr(7))) * 1024 + roomBytes;
    return setrlimit(RLIMIT_AS, &limit) == 0;
  }
  return false;
}

// FILE loaded, the next file chosen under the cap, then Play; false (and a
// line saying why) when the first load or the cap fails.
bool LoadNextUnderCap(dizide::TForm1& window, const std::string& file, const std::string& next, rlim_t roomBytes) {
  if (window.LoadAudioFile(file) != 0) {
    Print("error", "cannot load " + file);
    return false;
  }
  if (!CapAddressSpace(roomBytes)) {
    Print("error", "cannot cap the address space");
    return false;
  }
  LoadThroughLoadFile(window, next);
  if (!dizide::PlayerIO->Playing.load()) window.ButtonPlayClick();
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && argc != 4) {
    std::fprintf(stderr, "usage: window_player_harness FILE [NEXT_FILE ROOM_KIB]\n");
    return 2;
  }
  if (argc == 4) mallopt(M_ARENA_MAX, 1);
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  dizide::Application::Initialize();
  dizide::StartPaintThreads();
  dizide::SetMessageSink([](const std::string& text) { Print("message", text); });
  if (pipe2(gQuitPipe, O_CLOEXEC | O_NONBLOCK) != 0) return 1;
  QSocketNotifier quit(gQuitPipe[0], QSocketNotifier::Read);
  QObject::connect(&quit, &QSocketNotifier::activated, &app, &QApplication::quit);
  signal(SIGTERM, OnTerm);

  const std::string file = argv[1];
  dizide::TForm1 window;
  window.show();
  if (argc == 4) {
    QTimer::singleShot(0, &window, [&] {
      if (!LoadNextUnderCap(window, file, argv[2], static_cast<rlim_t>(std::stoull(argv[3])) * 1024)) {
        QApplication::exit(1);
      }
    });
  } else {
    QTimer::singleShot(0, &window, [&] { LoadThroughLoadFile(window, file); });
  }
  QTimer report;
  QObject::connect(&report, &QTimer::timeout,
                   [] { Print("position", std::to_string(dizide::PlayerIO->Player_BufferPos())); });
  report.start(kReportIntervalMs);

  const int result = QApplication::exec();
  for (const std::string& line : dizide::MemoLines(window.LogfileMemo)) Print("log", line);
  Print("flags", window.StaticTextPAFlags->text().toStdString());
  return result;
}
