// SPDX-License-Identifier: MIT
// main of the tests that need the GUI thread's event loop: posted window
// messages and queued calls are delivered by a QCoreApplication.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "platform/Application.h"

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  dizide::Application::Initialize();
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
