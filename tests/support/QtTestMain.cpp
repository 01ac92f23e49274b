// SPDX-License-Identifier: MIT
// main() of the tests that need Qt: a QApplication on the offscreen platform
// (widgets without a display) whose event loop delivers posted window
// messages and queued calls, as the program's does.
#include <gtest/gtest.h>

#include <QApplication>

#include "platform/Application.h"

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  dizide::Application::Initialize();
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
