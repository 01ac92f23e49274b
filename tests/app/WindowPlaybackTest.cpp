// SPDX-License-Identifier: MIT
// The window playing on the ALSA capture device: what it plays is compared
// byte for byte with the file's buffers. Start-up with Demo.wav, the end of
// the data (also when the window reacts late), the scroll bar choosing the
// first buffer, stop and resume.
#include <gtest/gtest.h>

#include <QImage>
#include <QPixmap>
#include <algorithm>

#include "app/WindowTestSupport.h"
#include "support/HandlePosted.h"
#include "support/TempDir.h"
#include "support/rig/AudioRig.h"

namespace dizide::test {
namespace {

constexpr auto kPlayTimeout = std::chrono::seconds(30);

class WindowPlaybackTest : public testing::Test {
 protected:
  void SetUp() override { ShownMessages().clear(); }

  QImage View(TForm1& window) const {
    return window.ImageWaveForm->pixmap().toImage().convertToFormat(QImage::Format_RGB32);
  }

  // What the view shows for samples.
  QImage ViewOf(TForm1& window, const std::vector<int16_t>& samples) const {
    window.DrawWaveForm(samples.data());
    return View(window);
  }

  TAlsaCaptureDevice FAlsa;  // before the window: the stream goes first
  TTempDir FFolder;
};

TEST_F(WindowPlaybackTest, DemoWavIsLoggedAndPlayedOnceThenTheWindowReturnsToBufferZero) {
  const TWavFixture fixture = PatternWav(120);
  const TDemoWav demo(fixture);
  std::unique_ptr<TForm1> window = ShowWindow();
  ASSERT_TRUE(PlayerIO->PA_IsRunning());

  ASSERT_TRUE(WaitUntil([&] { return !window->EditFileName->text().isEmpty(); }, kPlayTimeout));
  EXPECT_EQ(window->EditFileName->text().toStdString(), TDemoWav::Path());
  const std::vector<std::string> lines = LogLines(*window);
  const auto has = [&](const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  };
  EXPECT_TRUE(has(">> " + TDemoWav::Path() + " <<"));
  EXPECT_TRUE(has("- LastValidBuf = 119"));
  const uint64_t loadTimeMs = PlayerIO->Player_FileLoadTime();
  // A small file may load within the millisecond; then no time is logged.
  EXPECT_EQ(has("- file loaded in " + std::to_string(loadTimeMs) + " ms"), loadTimeMs != 0);

  ASSERT_TRUE(WaitUntil([&] { return window->ButtonPlay->text() == "Play"; }, kPlayTimeout))
      << "the end of the data stops the player";
  EXPECT_FALSE(PlayerIO->Playing.load());
  EXPECT_FALSE(PlayerIO->Player_Finished());
  EXPECT_EQ(PlayerIO->Player_BufferPos(), 0u);
  EXPECT_EQ(window->ScrollBar1->value(), 0);
  EXPECT_EQ(window->LabelBufferNr->text(), "0");
  EXPECT_TRUE(window->ButtonLoadFile->isEnabled());
  EXPECT_EQ(View(*window), ViewOf(*window, FileBuffers(fixture, 0, 0))) << "the view shows buffer 0";

  ASSERT_TRUE(FAlsa.WaitForPlayed(kPlayTimeout));
  // Every buffer once, in order, and nothing of the file after the pass.
  const std::vector<int16_t> played = WithoutSilentFrames(FAlsa.Samples());
  EXPECT_TRUE(played == FileBuffers(fixture, 0, 119)) << played.size() / kSamplesPerBuffer << " buffers";
}

// A window busy with something else when the pass ends (here: its events
// wait for three passes' worth of the stream) stops the player late, and
// nothing of the file is heard between the end and that stop.
TEST_F(WindowPlaybackTest, AWindowBusyAtTheEndStopsLateAndNothingPlaysAfterTheLastBuffer) {
  constexpr int kBuffers = 40;
  const TWavFixture fixture = PatternWav(kBuffers);
  const std::string name = FFolder.File("pattern.wav");
  WriteWav(name, fixture);
  std::unique_ptr<TForm1> window = ShowWindow();
  ASSERT_TRUE(HandlePosted());  // LM_AUTOSTART finds no Demo.wav
  ASSERT_EQ(window->LoadAudioFile(name), 0);

  window->ButtonPlayClick();
  ASSERT_TRUE(FAlsa.WaitForBytes(FAlsa.BytesRead() + TAlsaCaptureDevice::kLagBytes + 3 * kBuffers * kBufferBytes,
                                 kPlayTimeout));
  EXPECT_TRUE(PlayerIO->Player_Finished());
  EXPECT_TRUE(PlayerIO->Playing.load()) << "the window has not seen the end yet";
  ASSERT_TRUE(WaitUntil([&] { return window->ButtonPlay->text() == "Play"; }, kPlayTimeout));
  EXPECT_FALSE(PlayerIO->Player_Finished());
  EXPECT_EQ(PlayerIO->Player_BufferPos(), 0u);
  ASSERT_TRUE(FAlsa.WaitForPlayed(kPlayTimeout));

  const std::vector<int16_t> played = WithoutSilentFrames(FAlsa.Samples());
  EXPECT_TRUE(played == FileBuffers(fixture, 0, kBuffers - 1)) << played.size() / kSamplesPerBuffer << " buffers";
}

TEST_F(WindowPlaybackTest, ScrollBarChoosesTheFirstBufferAndStopResumesWhereItStopped) {
  const TWavFixture fixture = PatternWav(200);
  const std::string name = FFolder.File("pattern.wav");
  WriteWav(name, fixture);
  std::unique_ptr<TForm1> window = ShowWindow();
  ASSERT_TRUE(HandlePosted());  // LM_AUTOSTART finds no Demo.wav
  ASSERT_EQ(window->LoadAudioFile(name), 0);

  window->ScrollBar1->setValue(7);
  EXPECT_EQ(window->LabelBufferNr->text(), "7");
  EXPECT_EQ(PlayerIO->Player_BufferPos(), 7u);
  EXPECT_EQ(View(*window), ViewOf(*window, FileBuffers(fixture, 7, 7)));

  window->ButtonPlayClick();
  ASSERT_TRUE(WaitUntil([&] { return PlayerIO->Player_BufferPos() >= 60; }, kPlayTimeout));
  window->ButtonPlayClick();
  const uint32_t stoppedAt = PlayerIO->Player_BufferPos();
  ASSERT_LT(stoppedAt, 199u) << "stopped before the end";
  EXPECT_EQ(window->ButtonPlay->text(), "Play");
  // Let the stream pass silence for a while, then play on.
  ASSERT_TRUE(FAlsa.WaitForBytes(FAlsa.BytesRead() + 40 * kBufferBytes, kPlayTimeout));
  EXPECT_EQ(PlayerIO->Player_BufferPos(), stoppedAt);
  window->ButtonPlayClick();
  ASSERT_TRUE(WaitUntil([&] { return window->ButtonPlay->text() == "Play"; }, kPlayTimeout));
  ASSERT_TRUE(FAlsa.WaitForPlayed(kPlayTimeout));

  // Buffers 7 .. stoppedAt - 1, then silence, then stoppedAt .. 199.
  const std::vector<int16_t> capture = FAlsa.Samples();
  const std::size_t first = 2 * FirstNonSilentFrame(capture);
  const std::vector<int16_t> before = FileBuffers(fixture, 7, static_cast<int>(stoppedAt) - 1);
  ASSERT_GE(capture.size(), first + before.size() + 40 * kSamplesPerBuffer);
  EXPECT_TRUE(std::equal(before.begin(), before.end(), capture.begin() + static_cast<std::ptrdiff_t>(first)));
  const auto gapStart = capture.begin() + static_cast<std::ptrdiff_t>(first + before.size());
  const auto resumed = std::find_if(gapStart, capture.end(), [](int16_t s) { return s != 0; });
  EXPECT_GE(resumed - gapStart, static_cast<std::ptrdiff_t>(30 * kSamplesPerBuffer)) << "silence while stopped";
  const std::vector<int16_t> after = FileBuffers(fixture, static_cast<int>(stoppedAt), 199);
  const auto resumedAt = resumed - ((resumed - capture.begin()) % 2);  // a frame's left sample may be 0
  ASSERT_GE(capture.end() - resumedAt, static_cast<std::ptrdiff_t>(after.size()));
  EXPECT_TRUE(std::equal(after.begin(), after.end(), resumedAt));
}

}  // namespace
}  // namespace dizide::test
