// SPDX-License-Identifier: MIT
// The real window in a process of its own, for tests that do to a whole
// process what a test cannot do to itself (stop it with SIGSTOP, say).
//
//   window_player_harness FILE
//
// Loads FILE through the window's "Load File" path, which plays it, and
// prints "position N" (the buffer that plays next) every 100 ms. Message
// boxes are printed as "message TEXT" instead of shown. TERM ends it as it
// ends the program; on the way out it prints every line of the window's log
// as "log LINE" and the status-flags caption as "flags TEXT".
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QApplication>
#include <QSocketNotifier>
#include <QTimer>
#include <cstdio>

#include "app/main.h"
#include "platform/Application.h"
#include "platform/Memo.h"
#include "platform/MessageBox.h"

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

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: window_player_harness FILE\n");
    return 2;
  }
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  dizide::Application::Initialize();
  dizide::SetMessageSink([](const std::string& text) { Print("message", text); });
  if (pipe2(gQuitPipe, O_CLOEXEC | O_NONBLOCK) != 0) return 1;
  QSocketNotifier quit(gQuitPipe[0], QSocketNotifier::Read);
  QObject::connect(&quit, &QSocketNotifier::activated, &app, &QApplication::quit);
  signal(SIGTERM, OnTerm);

  const std::string file = argv[1];
  dizide::TForm1 window;
  window.show();
  window.OpenDialog1.Execute = [&](QWidget*, const std::string&) { return std::optional<std::string>(file); };
  QTimer::singleShot(0, &window, [&] { window.ButtonLoadFileClick(); });
  QTimer report;
  QObject::connect(&report, &QTimer::timeout,
                   [] { Print("position", std::to_string(dizide::PlayerIO->Player_BufferPos())); });
  report.start(kReportIntervalMs);

  const int result = QApplication::exec();
  for (const std::string& line : dizide::MemoLines(window.LogfileMemo)) Print("log", line);
  Print("flags", window.StaticTextPAFlags->text().toStdString());
  return result;
}
