// SPDX-License-Identifier: MIT
// The window on the JACK dummy device, paced in real time as on a sound
// card: the idle refresh follows playback and shows the stream's CPU load
// and time, and it leaves the event loop asleep while nothing changes. The
// time caption also on the ALSA capture device, whose clock differs.
#include <gtest/gtest.h>

#include <QEventLoop>
#include <QImage>
#include <QPixmap>
#include <QPushButton>
#include <QTimer>
#include <functional>
#include <memory>
#include <thread>

#include "app/WindowTestSupport.h"
#include "platform/Application.h"
#include "support/rig/AudioRig.h"

namespace dizide::test {
namespace {

// Idle passes of the GUI thread during duration, counted by an idle handler
// of our own. The loop runs without a poll timer of the test, so every pass
// comes from the program itself.
int IdlePassesDuring(std::chrono::milliseconds duration) {
  int passes = 0;
  const int id = Application::AddOnIdleHandler([&](bool&) { ++passes; }, true);
  QEventLoop loop;
  QTimer::singleShot(duration, &loop, &QEventLoop::quit);
  loop.exec();
  Application::RemoveOnIdleHandler(id);
  return passes;
}

bool HasGreen(const QImage& view) {
  for (int y = 0; y < view.height(); ++y)
    for (int x = 0; x < view.width(); ++x)
      if (view.pixel(x, y) == qRgb(0, 255, 0)) return true;
  return false;
}

class WindowRealTimeTest : public testing::Test {
 protected:
  TJackDummyServer FJack{44100};  // before the window: the stream goes first
};

TEST_F(WindowRealTimeTest, IdleRefreshFollowsPlaybackWithoutSpinning) {
  const TWavSpec spec = PatternWav(5 * 44100 / 512);  // five seconds
  const TDemoWav demo(spec);
  std::unique_ptr<TForm1> window = ShowWindow();
  ASSERT_TRUE(PlayerIO->PA_IsRunning());
  ASSERT_EQ(PlayerIO->PA_SampleRate(), 44100u);
  ASSERT_TRUE(WaitUntil([] { return PlayerIO->Playing.load(); }, std::chrono::seconds(10)));

  // The meter's 11 ms timer and the repaints it causes make about 200
  // passes a second; a refresh that redraws on every pass keeps the loop
  // awake and makes thousands.
  constexpr int kMaxPassesPerSecond = 1000;
  const int playingPasses = IdlePassesDuring(std::chrono::seconds(1));
  EXPECT_LT(playingPasses, kMaxPassesPerSecond);

  ASSERT_TRUE(WaitUntil([&] { return window->ScrollBar1->value() > 0; }, std::chrono::seconds(5)))
      << "the scroll bar follows playback";
  const int position = window->ScrollBar1->value();
  EXPECT_EQ(window->LabelBufferNr->text(), QString::number(position));
  EXPECT_TRUE(WaitUntil([&] { return window->ScrollBar1->value() > position; }, std::chrono::seconds(5)));
  EXPECT_TRUE(HasGreen(window->ImageWaveForm->pixmap().toImage().convertToFormat(QImage::Format_RGB32)));
  EXPECT_NE(window->StaticTextCpuLoad->text(), "StaticTextCpuLoad");
  EXPECT_TRUE(WaitUntil([&] { return window->StaticTextPATime->text().toStdString() == PlayerIO->PA_TimeStr(); },
                        std::chrono::seconds(5)));
  EXPECT_NE(window->StaticTextPATime->text(), "StaticTextPATime");

  window->ButtonPlayClick();  // stopped: the stream runs on, passing silence
  const int stoppedPasses = IdlePassesDuring(std::chrono::seconds(1));
  EXPECT_LT(stoppedPasses, kMaxPassesPerSecond);
  RecordProperty("IdlePassesPerSecondPlaying", playingPasses);
  RecordProperty("IdlePassesPerSecondStopped", stoppedPasses);
}

// The time caption shows the time since the stream started, whatever
// PortAudio's clock reads on the host API (on the ALSA device it is not the
// stream's), and starts from 0 again when the selector activates new
// settings (a new stream).
TEST(WindowTime, CaptionCountsFromTheStartOfTheStream) {
  const struct {
    const char* Name;
    std::function<std::shared_ptr<void>()> Device;
  } devices[] = {
      {"jack", [] { return std::make_shared<TJackDummyServer>(44100); }},
      {"alsa_capture", [] { return std::make_shared<TAlsaCaptureDevice>(); }},
  };
  for (const auto& d : devices) {
    SCOPED_TRACE(d.Name);
    ShownMessages().clear();
    const std::shared_ptr<void> device = d.Device();  // before the window: the stream goes first
    std::unique_ptr<TForm1> window = ShowWindow();
    ASSERT_TRUE(PlayerIO->PA_IsRunning());
    const auto shows = [&](const char* text) {
      return WaitUntil([&] { return window->StaticTextPATime->text() == text; }, std::chrono::seconds(20));
    };
    EXPECT_TRUE(shows("0:00:02")) << window->StaticTextPATime->text().toStdString();

    auto* edit = window->APISelector->findChild<QPushButton*>("ButtonEdit");
    ASSERT_NE(edit, nullptr);
    edit->click();  // edit mode: the stream is closed
    ASSERT_FALSE(PlayerIO->PA_IsRunning());
    edit->click();  // activate: a new stream
    ASSERT_TRUE(PlayerIO->PA_IsRunning());
    // Counting on from the first stream's start would never show 1 again.
    EXPECT_TRUE(shows("0:00:01")) << window->StaticTextPATime->text().toStdString();
    EXPECT_TRUE(ShownMessages().empty());
  }
}

TEST_F(WindowRealTimeTest, QueuedLogLinesReachTheMemoInOrder) {
  std::unique_ptr<TForm1> window = ShowWindow();
  RunEventLoop(std::chrono::milliseconds(100));
  std::thread sender([] {
    for (int i = 0; i < 50; ++i) QueueLogMsg("PAStatusFlags = " + std::to_string(i));
  });
  sender.join();
  ASSERT_TRUE(WaitUntil([&] { return !LogLines(*window).empty() && LogLines(*window).back() == "PAStatusFlags = 49"; },
                        std::chrono::seconds(5)));
  const std::vector<std::string> lines = LogLines(*window);
  const auto first = std::find(lines.begin(), lines.end(), "PAStatusFlags = 0");
  ASSERT_EQ(lines.end() - first, 50);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(first[i], "PAStatusFlags = " + std::to_string(i));
}

}  // namespace
}  // namespace dizide::test
