// SPDX-License-Identifier: MIT
// The program's start: the application, its one window, the message loop.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QApplication>
#include <QSocketNotifier>
#include <QStringList>
#include <cstdio>

#include "app/CommandLine.h"
#include "app/main.h"
#include "platform/Application.h"
#include "platform/PaintThreads.h"

namespace {

int gSignalPipe[2] = {-1, -1};  // written by the signal handler, read by the GUI thread
bool gQuitRequested = false;     // GUI thread: a signal came, the main loop must not start

void OnQuitSignal(int) {
  const char byte = 1;
  [[maybe_unused]] const ssize_t written = write(gSignalPipe[1], &byte, 1);
}

// Ends every running event loop: the main loop, and a message box of the
// start that waits for OK while the window is made, before the main loop
// runs. The pipe is drained, or its notifier would fire again at once.
void QuitNow() {
  char byte = 0;
  while (read(gSignalPipe[0], &byte, 1) == 1) {
  }
  gQuitRequested = true;
  QCoreApplication::exit(0);
}

// SIGTERM and SIGINT end the program as closing the window does: the player
// stops and closes its stream and the audio device (a JACK server, say)
// sees the client leave instead of a dead socket.
void QuitOnSignals() {
  if (pipe2(gSignalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  auto* notifier = new QSocketNotifier(gSignalPipe[0], QSocketNotifier::Read, qApp);
  QObject::connect(notifier, &QSocketNotifier::activated, qApp, &QuitNow);
  struct sigaction action {};
  action.sa_handler = OnQuitSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
}

QStringList Arguments(int argc, char** argv) {
  QStringList arguments;
  for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
  return arguments;
}

}  // namespace

int main(int argc, char** argv) {
  // Read before the application exists: --help and --version need no display.
  const dizide::TCommandLine commandLine = dizide::ParseCommandLine(Arguments(argc, argv));
  if (!commandLine.Run) {
    std::fputs(commandLine.Output.c_str(), commandLine.ExitCode == 0 ? stdout : stderr);
    return commandLine.ExitCode;
  }
  // Each frame the window sends the X server a few small changed
  // rectangles. Through the connection itself they cost the server and the
  // program less than shared-memory images, which make every frame wait
  // for the server to let go of the last one. Whoever sets the variable
  // keeps the choice.
  if (!qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM")) qputenv("QT_XCB_NO_MITSHM", "1");
  // Qt's own event loop does less per wake than GLib's, and the window
  // wakes for every frame; nothing in the program needs GLib's loop (its
  // file dialog is Qt's own). Whoever sets the variable keeps the choice.
  if (!qEnvironmentVariableIsSet("QT_NO_GLIB")) qputenv("QT_NO_GLIB", "1");
  // Qt 6 always scales 96-dpi layouts to the screen, so the window needs no
  // scaling switch of its own.
  QApplication app(argc, argv);
  QGuiApplication::setDesktopFileName(QStringLiteral("dizide"));
  dizide::Application::Initialize();
  dizide::StartPaintThreads();
  QuitOnSignals();
  int result = 0;
  {
    dizide::TForm1 window;  // FormCreate runs here
    window.StartFile = commandLine.File;
    window.SetFrameRate(commandLine.FrameRateHz);
    window.show();          // FormShow runs here
    if (!gQuitRequested) result = QApplication::exec();
  }
  return result;
}
