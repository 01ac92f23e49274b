// SPDX-License-Identifier: MIT
// The program's start: the application, its one window, the message loop.
#include <QApplication>

#include "app/main.h"
#include "platform/Application.h"

int main(int argc, char** argv) {
  // Qt 6 always scales 96-dpi layouts to the screen, so the window needs no
  // scaling switch of its own.
  QApplication app(argc, argv);
  dizide::Application::Initialize();
  int result = 0;
  {
    dizide::TForm1 window;  // FormCreate runs here
    window.show();          // FormShow runs here
    result = QApplication::exec();
  }
  return result;
}
