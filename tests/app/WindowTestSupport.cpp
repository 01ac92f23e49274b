// SPDX-License-Identifier: MIT
#include "app/WindowTestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <cstdio>

#include "platform/Application.h"
#include "platform/Memo.h"
#include "platform/MessageBox.h"
#include "support/TempDir.h"

namespace dizide::test {

std::vector<std::string>& ShownMessages() {
  static std::vector<std::string> messages;
  return messages;
}

TDemoWav::TDemoWav(const TWavFixture& fixture) : FPath(Path()) { WriteWav(FPath, fixture); }

TDemoWav::~TDemoWav() { std::remove(FPath.c_str()); }

std::string TDemoWav::Path() {
  return QCoreApplication::applicationDirPath().toStdString() + "/Demo.wav";
}

std::unique_ptr<TForm1> ShowWindow() {
  auto window = std::make_unique<TForm1>();
  window->show();
  return window;
}

std::vector<std::string> LogLines(const TForm1& window) { return MemoLines(window.LogfileMemo); }

std::vector<int16_t> FileBuffers(const TWavFixture& fixture, int first, int last) {
  const std::vector<int16_t> all = ExpectedSamples(fixture);
  return {all.begin() + static_cast<std::ptrdiff_t>(first * kSamplesPerBuffer),
          all.begin() + static_cast<std::ptrdiff_t>((last + 1) * kSamplesPerBuffer)};
}

TWavFixture PatternWav(int buffers, int rateHz) {
  TWavFixture fixture;
  fixture.SampleRate = rateHz;
  fixture.Frames = static_cast<int64_t>(buffers) * kFramesPerBuffer;
  return fixture;
}

}  // namespace dizide::test

// The window tests run offscreen, with every message box recorded instead
// of shown, and with a user configuration of their own (the open dialog's
// remembered folder), which Qt locates once, before the first use.
int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  const dizide::test::TTempDir configHome;
  qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(configHome.Path()));
  QApplication app(argc, argv);
  dizide::Application::Initialize();
  dizide::SetMessageSink(
      [](const std::string& text) { dizide::test::ShownMessages().push_back(text); });
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
