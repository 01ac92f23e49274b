// SPDX-License-Identifier: MIT
// What the window tests share: a main with an offscreen QApplication, the
// message-box sink, the event loop's waits (EventLoopWait.h), Demo.wav
// beside the test program, and a file's expected samples buffer by buffer.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/main.h"
#include "audio/buffer/BufferFormat.h"
#include "support/EventLoopWait.h"
#include "support/fixtures/AudioFixtures.h"

namespace dizide::test {

// Every text shown in a message box since the test began.
std::vector<std::string>& ShownMessages();

// The Demo.wav that the window looks for beside this test program, written
// from fixture for the test's lifetime.
class TDemoWav {
 public:
  explicit TDemoWav(const TWavFixture& fixture);
  ~TDemoWav();
  TDemoWav(const TDemoWav&) = delete;
  TDemoWav& operator=(const TDemoWav&) = delete;

  static std::string Path();

 private:
  std::string FPath;
};

// A window made and shown as the program does it.
std::unique_ptr<TForm1> ShowWindow();

// The window's memo lines.
std::vector<std::string> LogLines(const TForm1& window);

// Samples of buffers first..last (inclusive) of fixture's file: 512 frames each.
std::vector<int16_t> FileBuffers(const TWavFixture& fixture, int first, int last);

// A WAV of buffers whole 512-frame buffers of the rig's pattern at rateHz.
TWavFixture PatternWav(int buffers, int rateHz = 44100);

}  // namespace dizide::test
