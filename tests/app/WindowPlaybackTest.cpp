// SPDX-License-Identifier: MIT
// The window playing on the ALSA capture device: what it plays is compared
// byte for byte with the file's buffers. Start-up with Demo.wav, the end of
// the data (also when the window reacts late), the scroll bar choosing the
// first buffer, stop and resume, seeking with the scroll bar and the keys.
#include <gtest/gtest.h>

#include <QImage>
#include <QPixmap>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>
#include <algorithm>

#include "app/WindowTestSupport.h"
#include "support/EventLoopWait.h"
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

constexpr int kBuffers = 1200;  // long enough for a seek of ten seconds either way
constexpr int kSecond = 86;     // buffers of a second at 44100 Hz: 44100 / 512, rounded

// The window with a file of kBuffers loaded, stopped.
class SeekTest : public WindowPlaybackTest {
 protected:
  void SetUp() override {
    WindowPlaybackTest::SetUp();
    const std::string name = FFolder.File("long.wav");
    WriteWav(name, FFixture);
    FWindow = ShowWindow();
    ASSERT_TRUE(HandlePosted());  // LM_AUTOSTART finds no Demo.wav
    ASSERT_EQ(FWindow->LoadAudioFile(name), 0);
  }

  void StopAt(int start) {
    if (PlayerIO->Playing.load()) FWindow->ButtonPlayClick();
    FWindow->ScrollBar1->setValue(start);
    ASSERT_EQ(PlayerIO->Player_BufferPos(), static_cast<uint32_t>(start));
  }

  // Plays from start until 20 buffers have played; the buffer that plays next then.
  uint32_t PlayFrom(int start) {
    StopAt(start);
    FCaptureStart = FAlsa.Samples().size();
    FWindow->ButtonPlayClick();
    EXPECT_TRUE(WaitUntil([&] { return PlayerIO->Player_BufferPos() >= static_cast<uint32_t>(start) + 20; },
                          kPlayTimeout));
    return PlayerIO->Player_BufferPos();
  }

  // Plays on until 20 buffers after target have played, stops, and checks
  // the capture since PlayFrom(start): buffers start .. k of the file, then
  // buffers target ... Returns k + 1, the buffer that would have played next
  // without the seek.
  int PlaysOnFrom(int start, int target) {
    EXPECT_TRUE(WaitUntil([&] { return PlayerIO->Player_BufferPos() >= static_cast<uint32_t>(target) + 20; },
                          kPlayTimeout));
    FWindow->ButtonPlayClick();
    EXPECT_TRUE(FAlsa.WaitForPlayed(kPlayTimeout));
    const std::vector<int16_t> capture = FAlsa.Samples();
    const std::vector<int16_t> played =
        WithoutSilentFrames(std::span(capture).subspan(FCaptureStart));
    const std::vector<int16_t> file = ExpectedSamples(FFixture);
    const auto buffer = [](const int16_t* samples, int n) { return samples + std::ptrdiff_t{n} * kSamplesPerBuffer; };
    const int count = static_cast<int>(played.size() / kSamplesPerBuffer);
    EXPECT_EQ(played.size() % kSamplesPerBuffer, 0u) << "whole buffers";
    int before = 0;  // buffers played before the seek
    while (before < count && std::equal(buffer(played.data(), before), buffer(played.data(), before + 1),
                                        buffer(file.data(), start + before))) {
      ++before;
    }
    const int after = count - before;
    EXPECT_GE(after, 20) << "played from the target on";
    EXPECT_LE(target + after, kBuffers);
    EXPECT_TRUE(after > 0 && target + after <= kBuffers &&
                std::equal(buffer(played.data(), before), buffer(played.data(), count), buffer(file.data(), target)))
        << "after " << before << " buffers from " << start << ", the next " << after << " are the file's from "
        << target;
    return start + before;
  }

  TWavFixture FFixture = PatternWav(kBuffers);
  std::unique_ptr<TForm1> FWindow;
  std::size_t FCaptureStart = 0;
};

struct TSeekKey {
  const char* name;
  QKeyCombination key;
  int start;
  int moves;  // buffers; 0: to buffer 0
};

const TSeekKey kSeekKeys[] = {
    {"Right", QKeyCombination(Qt::Key_Right), 100, kSecond},
    {"Ctrl+Right", Qt::CTRL | Qt::Key_Right, 100, 10 * kSecond},
    {"Left", QKeyCombination(Qt::Key_Left), 1000, -kSecond},
    {"Ctrl+Left", Qt::CTRL | Qt::Key_Left, 1000, -10 * kSecond},
    {"Home", QKeyCombination(Qt::Key_Home), 1000, 0},
};

void PressOn(QWidget* control, QKeyCombination key) {
  QTest::keyClick(control, key.key(), key.keyboardModifiers());
}

// While stopped each key moves the position that the next start plays from,
// and the view shows that buffer; a seek stops at either end of the file.
TEST_F(SeekTest, EachKeyWhileStoppedMovesTheStartOfTheNextPlay) {
  for (const TSeekKey& k : kSeekKeys) {
    SCOPED_TRACE(k.name);
    StopAt(k.start);
    PressOn(FWindow->ScrollBar1, k.key);
    const int target = k.moves == 0 ? 0 : k.start + k.moves;
    EXPECT_EQ(PlayerIO->Player_BufferPos(), static_cast<uint32_t>(target));
    EXPECT_EQ(FWindow->ScrollBar1->value(), target);
    EXPECT_EQ(FWindow->LabelBufferNr->text(), QString::number(target));
    EXPECT_EQ(View(*FWindow), ViewOf(*FWindow, FileBuffers(FFixture, target, target)));
  }
  StopAt(100);
  PressOn(FWindow->EditFileName, Qt::CTRL | Qt::Key_Left);
  EXPECT_EQ(PlayerIO->Player_BufferPos(), 0u) << "not before the first buffer";
  StopAt(1000);
  PressOn(FWindow->EditFileName, Qt::CTRL | Qt::Key_Right);
  EXPECT_EQ(PlayerIO->Player_BufferPos(), static_cast<uint32_t>(kBuffers - 1)) << "not after the last buffer";
}

// While playing each key moves playback by its step from the buffer that
// was to play next: every buffer once, in order, up to the seek and from
// the target on.
TEST_F(SeekTest, EachKeyWhilePlayingPlaysOnExactlyFromItsTarget) {
  for (const TSeekKey& k : kSeekKeys) {
    SCOPED_TRACE(k.name);
    const uint32_t beforeKey = PlayFrom(k.start);
    PressOn(FWindow->ScrollBar1, k.key);
    const int target = FWindow->ScrollBar1->value();
    const int next = PlaysOnFrom(k.start, target);
    if (k.moves == 0) {
      EXPECT_EQ(target, 0);
      continue;
    }
    // The step counts from where playback was when the key came: at or
    // after where it was before the press, and not after the seek.
    EXPECT_GE(target - k.moves, static_cast<int>(beforeKey));
    EXPECT_LE(target - k.moves, next);
  }
}

// The slider's place on the bar.
QRect SliderRect(const QScrollBar& bar) {
  QStyleOptionSlider option;
  option.initFrom(&bar);
  option.orientation = bar.orientation();
  option.state |= QStyle::State_Horizontal;
  option.minimum = bar.minimum();
  option.maximum = bar.maximum();
  option.sliderPosition = option.sliderValue = bar.sliderPosition();
  option.singleStep = bar.singleStep();
  option.pageStep = bar.pageStep();
  option.subControls = QStyle::SC_All;
  return bar.style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, &bar);
}

// A drag while playing moves playback to where the slider is let go; while
// it is held, the window does not take it back to the playing buffer.
TEST_F(SeekTest, DragWhilePlayingPlaysOnExactlyFromWhereTheSliderIs) {
  constexpr int kStart = 100;
  const uint32_t beforeDrag = PlayFrom(kStart);
  TBufferScrollBar* bar = FWindow->ScrollBar1;
  const QPoint grip = SliderRect(*bar).center();
  QTest::mousePress(bar, Qt::LeftButton, Qt::NoModifier, grip);
  ASSERT_TRUE(bar->isSliderDown());
  QTest::mouseMove(bar, grip + QPoint(200, 0));
  const int target = bar->value();
  ASSERT_GT(target, kStart + 400) << "the slider moved on by 200 of its about 470 pixels";
  // Each frame while playing shows the playing buffer, but not on a held slider.
  const uint64_t ticks = FWindow->FrameClock().Ticks();
  ASSERT_TRUE(WaitUntil([&] { return FWindow->FrameClock().Ticks() >= ticks + 2; }, kPlayTimeout));
  EXPECT_EQ(bar->value(), target) << "the held slider stays";
  QTest::mouseRelease(bar, Qt::LeftButton, Qt::NoModifier, grip + QPoint(200, 0));
  EXPECT_GE(PlaysOnFrom(kStart, target), static_cast<int>(beforeDrag));
}

// Just left and just right of the slider, in the trough.
QPoint TroughLeft(const QScrollBar& bar) { return SliderRect(bar).center() - QPoint(SliderRect(bar).width(), 0); }
QPoint TroughRight(const QScrollBar& bar) { return SliderRect(bar).center() + QPoint(SliderRect(bar).width(), 0); }

// A click in the trough moves one second, playing or stopped.
TEST_F(SeekTest, ClickInTheTroughMovesOneSecond) {
  TBufferScrollBar* bar = FWindow->ScrollBar1;
  StopAt(100);
  QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, TroughRight(*bar));
  EXPECT_EQ(PlayerIO->Player_BufferPos(), static_cast<uint32_t>(100 + kSecond));
  QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, TroughLeft(*bar));
  EXPECT_EQ(PlayerIO->Player_BufferPos(), 100u);

  // Playing, a second back from where the slider stands: after the start,
  // not after where playback was.
  PlayFrom(500);
  QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, TroughLeft(*bar));
  const int target = bar->value();
  EXPECT_GE(target + kSecond, 500);
  EXPECT_LE(target + kSecond, PlaysOnFrom(500, target));
}

}  // namespace
}  // namespace dizide::test
