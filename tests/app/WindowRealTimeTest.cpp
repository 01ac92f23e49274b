// SPDX-License-Identifier: MIT
// The window on the JACK dummy device, paced in real time as on a sound
// card: the frames follow playback and show the stream's CPU load and time,
// the meter's readings are those of exact 11 ms ticks on the blocks sent,
// the event loop sleeps while nothing changes, and the window paints at
// most once a frame and only what changed. The time caption also on the
// ALSA capture device, whose clock differs.
#include <gtest/gtest.h>

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QEventLoop>
#include <QImage>
#include <QPaintEvent>
#include <QPixmap>
#include <QPushButton>
#include <QRegion>
#include <QScreen>
#include <QTimer>
#include <fstream>
#include <iostream>
#include <cmath>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/WindowTestSupport.h"
#include "audio/buffer/LastOutputBuffer.h"
#include "platform/Application.h"
#include "support/EventLoopWait.h"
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

// Counts the paints of a window while it is installed. One paint of the
// window paints each of its widgets at most once, within one wake of the
// event loop: a new one begins with the first widget painted after the loop
// woke, or with a widget painted already since then.
class TPaintCounter : public QObject {
 public:
  explicit TPaintCounter(const QWidget& window) : FWindow(&window) {
    qApp->installEventFilter(this);
    connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::awake, this,
            [this] { FInThisPaint.clear(); });
  }
  ~TPaintCounter() override { qApp->removeEventFilter(this); }

  int WindowPaints = 0;
  std::map<const QWidget*, int> Paints;  // by widget
  // The text a label showed at each of its paints.
  std::map<const QWidget*, std::vector<QString>> PaintedTexts;
  QRegion WindowArea;  // what the window painted of itself

  // How often w was painted.
  int PaintsOf(const QWidget* w) const {
    const auto found = Paints.find(w);
    return found != Paints.end() ? found->second : 0;
  }

 protected:
  bool eventFilter(QObject* receiver, QEvent* event) override {
    const auto* widget = qobject_cast<const QWidget*>(receiver);
    if (event->type() != QEvent::Paint || widget == nullptr || widget->window() != FWindow) return false;
    if (FInThisPaint.empty() || FInThisPaint.count(widget) != 0) {
      ++WindowPaints;
      FInThisPaint.clear();
    }
    FInThisPaint.insert(widget);
    ++Paints[widget];
    if (const auto* label = qobject_cast<const QLabel*>(widget)) PaintedTexts[widget].push_back(label->text());
    if (widget == FWindow) WindowArea += static_cast<const QPaintEvent*>(event)->region();
    return false;
  }

 private:
  const QWidget* FWindow;
  std::set<const QWidget*> FInThisPaint;
};

class WindowRealTimeTest : public testing::Test {
 protected:
  // Shows the window with fixture as its Demo.wav, which the window starts
  // playing itself, and lets it play in repeat past its tenth buffer.
  void ShowPlayingInRepeat(const TWavFixture& fixture) {
    FDemo.emplace(fixture);
    FWindow = ShowWindow();
    ASSERT_TRUE(WaitUntil([] { return PlayerIO->Playing.load(); }, std::chrono::seconds(10)));
    FWindow->CheckBoxRepeat->setChecked(true);
    ASSERT_TRUE(WaitUntil([&] { return FWindow->ScrollBar1->value() > 10; }, std::chrono::seconds(10)));
  }

  TJackDummyServer FJack{44100};  // before the window: the stream goes first
  std::optional<TDemoWav> FDemo;
  std::unique_ptr<TForm1> FWindow;
};

TEST_F(WindowRealTimeTest, IdleRefreshFollowsPlaybackWithoutSpinning) {
  const TWavFixture fixture = PatternWav(5 * 44100 / kFramesPerBuffer);  // five seconds
  const TDemoWav demo(fixture);
  std::unique_ptr<TForm1> window = ShowWindow();
  ASSERT_TRUE(PlayerIO->PA_IsRunning());
  ASSERT_EQ(PlayerIO->PA_SampleRate(), 44100u);
  ASSERT_TRUE(WaitUntil([] { return PlayerIO->Playing.load(); }, std::chrono::seconds(10)));

  // The frames and the repaints they make come to about 100 passes a
  // second; a refresh that redraws on every pass keeps the loop awake and
  // makes thousands.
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

// The frames' spacing follows the rate asked for, from 10 frames a second
// up to the screen's refresh.
TEST(FrameClock, IntervalFollowsTheRateUpToTheScreensRefresh) {
  QWidget window;
  TFrameClock clock(&window);
  const double refreshHz = window.screen()->refreshRate();
  ASSERT_GT(refreshHz, 30);
  struct TCase {
    int rateHz;
    double shownHz;
  };
  const TCase cases[] = {{30, 30}, {kDefaultFrameRateHz, 30}, {10, 10}, {9, 10}, {0, 10}, {1000, refreshHz}};
  EXPECT_EQ(clock.IntervalNs(), std::llround(1e9 / 30));
  for (const TCase& c : cases) {
    clock.SetRateHz(c.rateHz);
    EXPECT_EQ(clock.IntervalNs(), std::llround(1e9 / c.shownHz)) << c.rateHz;
  }
}

// The time caption shows the time since the stream started, whatever
// PortAudio's clock reads on the host API (on the ALSA device it is not the
// stream's), and starts from 0 again when the selector activates new
// settings (a new stream).
TEST(WindowTime, CaptionCountsFromTheStartOfTheStream) {
  for (const TRigDevice& d : EveryRigDevice()) {
    SCOPED_TRACE(d.Name);
    ShownMessages().clear();
    const std::shared_ptr<void> device = d.Start();  // before the window: the stream goes first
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

// Everything that moves while playing changes more often than the frames
// come (a block every 11.6 ms, a meter tick every 11 ms): painted as it
// changes, the window would paint about 150 times a second. At 30 and at
// 60 frames a second it paints at most once a frame.
TEST_F(WindowRealTimeTest, PlayingPaintsTheWindowAtMostOnceAFrame) {
  ASSERT_NO_FATAL_FAILURE(ShowPlayingInRepeat(PatternWav(3 * 44100 / kFramesPerBuffer)));
  for (const int rateHz : {30, 60}) {
    SCOPED_TRACE(rateHz);
    FWindow->SetFrameRate(rateHz);
    // The meter soon rests on the noise's level; the other mode's readings
    // move for a while again.
    FWindow->LevelMeter->ToggleMode(nullptr);
    const TPaintCounter counter(*FWindow);
    int passes = 0;
    const QMetaObject::Connection counting = QObject::connect(
        QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::awake, [&passes] { ++passes; });
    const uint64_t ticksBefore = FWindow->FrameClock().Ticks();
    RunEventLoop(std::chrono::seconds(1));
    const auto ticks = static_cast<int>(FWindow->FrameClock().Ticks() - ticksBefore);
    QObject::disconnect(counting);
    std::cerr << "passes " << passes << " ticks " << ticks << "\n";
    EXPECT_LE(counter.WindowPaints, ticks);
    for (const auto& [widget, paints] : counter.Paints) {
      EXPECT_LE(paints, ticks) << widget->metaObject()->className();
    }
    // Everything that moves while playing was painted.
    for (const QWidget* moving : std::initializer_list<const QWidget*>{
             FWindow->ImageWaveForm, FWindow->LevelMeter, FWindow->LabelBufferNr, FWindow->ScrollBar1}) {
      EXPECT_GT(counter.PaintsOf(moving), 5) << moving->metaObject()->className();
    }
    // Each of them paints every pixel of its own: the window paints
    // nothing of itself beneath them.
    const QRect beneath = counter.WindowArea.boundingRect();
    EXPECT_TRUE(beneath.isEmpty()) << "the window painted its background within " << beneath.width() << " x "
                                   << beneath.height() << " at " << beneath.x() << ", " << beneath.y();
    RecordProperty("WindowPaintsPerSecondAt" + std::to_string(rateHz), counter.WindowPaints);
    RecordProperty("FrameTicksPerSecondAt" + std::to_string(rateHz), ticks);
  }
}

// What a frame showed of the meter: its next tick, the mode of the ticks
// from there, the readings.
struct TMeterFrame {
  int64_t NextTickNs;
  TMeterMode Mode;
  TLevelReadings Readings;
};

// Two seconds of the pattern file playing: the readings shown at each frame
// equal those of a measurement of the test's own, fed at every 11 ms tick
// with the block sent last at the tick's moment, as the history of the
// blocks and their moments tells. Half way the meter is switched to QPPM.
TEST_F(WindowRealTimeTest, MeterReadingsAtEachFrameAreThoseOfExact11MsTicks) {
  ASSERT_NO_FATAL_FAILURE(ShowPlayingInRepeat(PatternWav(3 * 44100 / kFramesPerBuffer)));
  TAudioLevelMeterEx& meter = *FWindow->LevelMeter;
  std::map<uint64_t, TSentBlock> blocks;  // by number
  std::vector<TMeterFrame> frames;
  std::optional<TAudioMeasurement> start;  // the meter's measurement at the first frame
  const QMetaObject::Connection watch = QObject::connect(&FWindow->FrameClock(), &TFrameClock::BeforeFrame, [&] {
    // After the window's own frame work: the blocks it took in, what it showed.
    for (const TSentBlock& copy : LastOutputBuffer.Copies()) {
      if (copy.Held) blocks.emplace(copy.Number, copy);
    }
    if (!start) start = meter.Measurement();
    if (frames.size() == 30) meter.ToggleMode(nullptr);
    frames.push_back({meter.NextTickNs(), meter.Mode(), meter.Readings()});
  });
  RunEventLoop(std::chrono::seconds(2));
  QObject::disconnect(watch);
  ASSERT_GT(frames.size(), 20u);
  ASSERT_EQ(blocks.rbegin()->first - blocks.begin()->first + 1, blocks.size()) << "a block was lost";

  TAudioMeasurement reference = *start;
  TLevelReadings expected{};
  int changes = 0;
  for (std::size_t f = 1; f < frames.size(); ++f) {
    const int64_t ticksNs = frames[f].NextTickNs - frames[0].NextTickNs;
    ASSERT_EQ(ticksNs % 11000000, 0) << "frame " << f;
    for (int64_t tick = frames[f - 1].NextTickNs; tick < frames[f].NextTickNs; tick += 11000000) {
      const TSentBlock* at = nullptr;
      for (const auto& [number, block] : blocks) {
        if (block.SentNs <= tick) at = &block;
      }
      ASSERT_NE(at, nullptr) << "no block before the tick at frame " << f;
      reference.Measure(frames[f - 1].Mode, 11, at->Samples.data(), expected);
    }
    ASSERT_EQ(frames[f].Readings, expected) << "frame " << f << " of " << frames.size();
    if (frames[f].Readings != frames[f - 1].Readings) ++changes;
  }
  EXPECT_GT(changes, static_cast<int>(frames.size()) / 2) << "the meter moved with the file";
}

// Playing silence, every block gives the polyline the view shows already:
// the view is not painted again.
TEST_F(WindowRealTimeTest, PlayingSilenceLeavesTheWaveformAsItIs) {
  TWavFixture fixture = PatternWav(3 * 44100 / kFramesPerBuffer);
  fixture.Generator = [](int64_t, int) { return int16_t{0}; };
  ASSERT_NO_FATAL_FAILURE(ShowPlayingInRepeat(fixture));

  const TPaintCounter counter(*FWindow);
  RunEventLoop(std::chrono::seconds(1));
  EXPECT_EQ(counter.Paints.count(FWindow->ImageWaveForm), 0u);
  EXPECT_GT(counter.PaintsOf(FWindow->LabelBufferNr), 10) << "playback went on";
}

// Stopped, with nothing loaded: the stream passes the dummy device's silent
// input, the meter comes to rest on it, and then only the stream's time and
// CPU load change what the window shows.
TEST_F(WindowRealTimeTest, StoppedPaintsOnlyTheCaptionsWhoseTextChanged) {
  std::unique_ptr<TForm1> window = ShowWindow();
  ASSERT_TRUE(WaitUntil([&] { return window->StaticTextPATime->text() != "StaticTextPATime"; },
                        std::chrono::seconds(10)));
  bool meterAtRest = false;
  for (int i = 0; i < 20 && !meterAtRest; ++i) {
    const TPaintCounter settling(*window);
    RunEventLoop(std::chrono::milliseconds(500));
    meterAtRest = settling.Paints.count(window->LevelMeter) == 0;
  }
  ASSERT_TRUE(meterAtRest) << "the meter settles on silence";

  const TPaintCounter counter(*window);
  RunEventLoop(std::chrono::milliseconds(2500));
  const std::set<const QWidget*> changing{window->StaticTextPATime, window->StaticTextCpuLoad};
  QRegion captions;
  for (const QWidget* caption : changing) captions += caption->geometry();
  for (const auto& [widget, paints] : counter.Paints) {
    // The window paints its background beneath a caption it repaints.
    if (widget == window.get()) continue;
    EXPECT_TRUE(changing.count(widget) != 0) << widget->metaObject()->className() << " painted " << paints << " times";
  }
  EXPECT_TRUE((counter.WindowArea - captions).isEmpty()) << "the window painted beyond the captions";
  EXPECT_GE(counter.Paints.count(window->StaticTextPATime), 1u) << "the time moves on each second";
  for (const auto& [widget, texts] : counter.PaintedTexts) {
    for (std::size_t i = 1; i < texts.size(); ++i) {
      EXPECT_NE(texts[i], texts[i - 1]) << "painted again with the same text";
    }
  }
}

// How often this thread has gone to sleep and been woken.
long VoluntarySwitches() {
  std::ifstream status("/proc/thread-self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("voluntary_ctxt_switches:", 0) == 0) return std::stol(line.substr(line.find(':') + 1));
  }
  return -1;
}

// Stopped on the dummy device's silent input, with the meter at rest, the
// GUI thread wakes for what its captions show and little else: the time
// once a second, the CPU load with it. A wake is a sleep of the thread
// that ended; the captions' changes are seen at the loop's idle passes.
TEST_F(WindowRealTimeTest, StoppedOnSilenceWakesOnlyForTheCaptions) {
  std::unique_ptr<TForm1> window = ShowWindow();
  ASSERT_TRUE(WaitUntil([&] { return window->StaticTextPATime->text() != "StaticTextPATime"; },
                        std::chrono::seconds(10)));
  ASSERT_TRUE(WaitUntil([&] { return window->LevelMeter->Settled() && !window->FrameClock().Pending(); },
                        std::chrono::seconds(20)))
      << "the meter settles on silence";

  const auto captions = [&] { return std::vector<QString>{window->StaticTextPATime->text(), window->StaticTextCpuLoad->text()}; };
  std::vector<QString> shown = captions();
  int changes = 0;
  const int id = Application::AddOnIdleHandler([&](bool&) {
    const std::vector<QString> now = captions();
    for (std::size_t i = 0; i < now.size(); ++i) changes += now[i] != shown[i] ? 1 : 0;
    shown = now;
  }, true);
  QEventLoop loop;
  QTimer::singleShot(std::chrono::seconds(2), &loop, &QEventLoop::quit);
  const long switchesBefore = VoluntarySwitches();
  loop.exec();
  const long wakes = VoluntarySwitches() - switchesBefore;
  Application::RemoveOnIdleHandler(id);
  EXPECT_GE(changes, 1) << "the time moves on";
  EXPECT_LE(wakes, changes + 3);
  RecordProperty("WakesInTwoSeconds", static_cast<int>(wakes));
  RecordProperty("CaptionChangesInTwoSeconds", changes);
}

TEST_F(WindowRealTimeTest, QueuedLogLinesReachTheMemoInOrder) {
  std::unique_ptr<TForm1> window = ShowWindow();
  ASSERT_TRUE(HandlePosted());  // LM_AUTOSTART finds no Demo.wav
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
