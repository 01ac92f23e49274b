// SPDX-License-Identifier: MIT
// The progress dialog of a long load in the window, on the ALSA capture
// device. The dialog's clock is the test's, so whether a load counts as long
// never depends on the machine's speed: a load is "short" when the clock
// says less than 300 ms have passed at each of its reports.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QWindow>
#include <algorithm>
#include <optional>

#include "app/WindowTestSupport.h"
#include "audio/io/MainWindowMessages.h"
#include "platform/TickCount.h"
#include "support/Deadline.h"
#include "support/EventLoopWait.h"
#include "support/TempDir.h"
#include "support/rig/AudioRig.h"

namespace dizide::test {
namespace {

constexpr auto kPlayTimeout = std::chrono::seconds(30);
constexpr uint64_t kShowAfterMs = 300;
constexpr int kCancelPercent = 50;
constexpr int kConvertedRate = 48000;  // Hz; the stream runs at 44100 Hz

// A click as the user makes it: through the window system, where a modal
// dialog keeps it from the windows it blocks.
void UserClick(QWidget* widget) {
  QWidget* top = widget->window();
  QTest::mouseClick(top->windowHandle(), Qt::LeftButton, {}, widget->mapTo(top, widget->rect().center()));
}

// A key as the user types it: through the window system, to the focus of
// the window it is typed at.
void UserKeys(QWidget* window, const std::vector<Qt::Key>& keys) {
  for (Qt::Key key : keys) QTest::keyClick(window->windowHandle(), key);
}

// What the shown dialog displayed at one report.
struct TShown {
  int Percent;
  std::string Label;
  std::string BarText;
  bool Modal;
};

class WindowLoadProgressTest : public testing::Test {
 protected:
  void SetUp() override {
    ShownMessages().clear();
    WriteWav(Converted, {.SampleRate = kConvertedRate, .Frames = kConvertedRate * 2,
                         .Generator = [](int64_t f, int c) { return SineSample(f, c, kConvertedRate); }});
    Window = ShowWindow();
    ASSERT_TRUE(HandlePosted());  // LM_AUTOSTART finds no Demo.wav
    ASSERT_EQ(PlayerIO->PA_SampleRate(), 44100u);
  }

  // The dialog's clock: the start, then start + elapsedMs at every later
  // reading. ClockReadings counts them.
  void ClockSaysElapsed(uint64_t elapsedMs) {
    Window->LoadProgressOptions.ShowAfterMs = kShowAfterMs;
    Window->LoadProgressOptions.Clock = [this, elapsedMs] {
      constexpr uint64_t kStartMs = 1000000;
      return ClockReadings++ == 0 ? kStartMs : kStartMs + elapsedMs;
    };
  }

  // Records what the dialog shows, and runs then(percent) on each report.
  void WhileShown(std::function<void(TLoadProgressDialog&, int)> then = {}) {
    Window->LoadProgressOptions.OnProgress = [this, then](TLoadProgressDialog& dialog, int percent) {
      Shown.push_back({percent, dialog.Label->text().toStdString(), dialog.Bar->text().toStdString(),
                       dialog.isVisible() && QApplication::activeModalWidget() == &dialog});
      if (then) then(dialog, percent);
    };
  }

  TAlsaCaptureDevice FAlsa;  // before the window: the stream goes first
  TTempDir FFolder;
  const std::string Converted = FFolder.File("converted.wav");  // 2 s at 48000 Hz
  std::unique_ptr<TForm1> Window;
  int ClockReadings = 0;
  std::vector<TShown> Shown;
};

struct TThresholdCase {
  const char* Name;
  uint64_t ElapsedMs;  // what the clock says at every report
  bool Shows;
};

class WindowLoadThreshold : public WindowLoadProgressTest, public testing::WithParamInterface<TThresholdCase> {};

TEST_P(WindowLoadThreshold, TheDialogShowsOnlyForALoadOfMoreThan300Ms) {
  ClockSaysElapsed(GetParam().ElapsedMs);
  WhileShown();

  ASSERT_EQ(Window->LoadAudioFile(Converted), 0);

  EXPECT_EQ(!Shown.empty(), GetParam().Shows);
  if (!GetParam().Shows) {
    EXPECT_GT(ClockReadings, 2) << "the load reported its progress";
  }
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "no dialog is left after the load";
}

INSTANTIATE_TEST_SUITE_P(Loads, WindowLoadThreshold,
                         testing::Values(TThresholdCase{"instant", 0, false}, TThresholdCase{"at_300_ms", 300, false},
                                         TThresholdCase{"at_301_ms", 301, true}),
                         [](const auto& info) { return std::string(info.param.Name); });

struct TStageCase {
  const char* Name;
  bool IsMp3;
  const char* Label;
};

class WindowLoadDialog : public WindowLoadProgressTest, public testing::WithParamInterface<TStageCase> {};

TEST_P(WindowLoadDialog, ALongLoadShowsWhatItDoesWithItsPercentageModally) {
  std::string name = Converted;
  if (GetParam().IsMp3) {
    name = FFolder.File("long.mp3");
    WriteMp3(name, {.SampleRate = 44100, .Channels = 2, .Seconds = 8.0});
  }
  ClockSaysElapsed(kShowAfterMs + 1);
  WhileShown();

  ASSERT_EQ(Window->LoadAudioFile(name), 0);

  ASSERT_GE(Shown.size(), 3u);
  EXPECT_EQ(Shown.back().Percent, 100);
  for (const TShown& shown : Shown) {
    EXPECT_EQ(shown.Label, GetParam().Label);
    EXPECT_EQ(shown.BarText, std::to_string(shown.Percent) + "%");
    EXPECT_TRUE(shown.Modal);
  }
  EXPECT_EQ(Window->EditFileName->text().toStdString(), name);
}

INSTANTIATE_TEST_SUITE_P(Loads, WindowLoadDialog,
                         testing::Values(TStageCase{"wav_converted", false, "Converting 48000 Hz to 44100 Hz"},
                                         TStageCase{"mp3_decoded", true, "Decoding MP3"}),
                         [](const auto& info) { return std::string(info.param.Name); });

// Counts, while it is installed, the paints of one widget.
class TPaintCounter : public QObject {
 public:
  explicit TPaintCounter(const QWidget* painted) : FPainted(painted) { qApp->installEventFilter(this); }
  ~TPaintCounter() override { qApp->removeEventFilter(this); }

  int Paints = 0;

 protected:
  bool eventFilter(QObject* receiver, QEvent* event) override {
    if (event->type() == QEvent::Paint && receiver == FPainted) ++Paints;
    return false;
  }

 private:
  const QWidget* FPainted;
};

// The meter ticks at the window's frames: its next tick moves on from one
// report of the load to the next.
TEST_F(WindowLoadProgressTest, WhileTheDialogShowsTheMeterTicksTheWindowPaintsAndTakesNoInput) {
  ClockSaysElapsed(kShowAfterMs + 1);
  std::optional<TPaintCounter> counter;
  std::optional<int64_t> firstTickNs;
  int64_t lastTickNs = 0;
  WhileShown([&](TLoadProgressDialog&, int) {
    lastTickNs = Window->LevelMeter->NextTickNs();
    if (counter) return;
    counter.emplace(Window->StaticTextCpuLoad);
    firstTickNs = lastTickNs;
    UserClick(Window->ButtonPlay);
    Window->StaticTextCpuLoad->update();
    // Until a frame is due: the next report makes the frame that waits.
    const int64_t reportNs = MonotonicNs();
    const auto frameDue = [&] { return MonotonicNs() - reportNs >= Window->FrameClock().IntervalNs(); };
    EXPECT_TRUE(PollUntil(frameDue, kPlayTimeout));
  });

  ASSERT_EQ(Window->LoadAudioFile(Converted), 0);

  ASSERT_TRUE(counter);
  EXPECT_GT(lastTickNs, *firstTickNs);
  EXPECT_GE(counter->Paints, 1);
  counter.reset();
  EXPECT_FALSE(PlayerIO->Playing.load()) << "the click on Play never reached the window";
  EXPECT_EQ(Window->ButtonPlay->text(), "Play");
}

TEST_F(WindowLoadProgressTest, TheWindowsMessagesWaitUntilTheLoadIsOver) {
  const std::string flagsLine = "LM_STATUSFLAGS\t- 04 paOutputUnderflow";
  const auto logged = [&] {
    const std::vector<std::string> lines = LogLines(*Window);
    return std::find(lines.begin(), lines.end(), flagsLine) != lines.end();
  };
  ClockSaysElapsed(kShowAfterMs + 1);
  bool loggedDuringLoad = false;
  WhileShown([&](TLoadProgressDialog&, int percent) {
    if (percent == 0) PostMessage(Window->Handle(), LM_STATUSFLAGS, 4, 0);
    loggedDuringLoad = loggedDuringLoad || logged();
  });

  ASSERT_EQ(Window->LoadAudioFile(Converted), 0);

  EXPECT_FALSE(loggedDuringLoad);
  EXPECT_TRUE(WaitUntil(logged, kPlayTimeout)) << "handled once the load is over";
}

// The messages held while the dialog shows rejoin the application's one
// queue when it closes: behind what was queued before, ahead of what comes
// later, log lines included, and in their own order.
TEST_F(WindowLoadProgressTest, HeldMessagesRejoinTheQueueInOrderWithTheLogLines) {
  const std::vector<std::string> expected = {"queued at the end of the load", "LM_STATUSFLAGS\t- 01 paInputUnderflow",
                                             "LM_STATUSFLAGS\t- 02 paInputOverflow", "queued after the load"};
  ClockSaysElapsed(kShowAfterMs + 1);
  WhileShown([&](TLoadProgressDialog&, int percent) {
    if (percent == 0) {
      PostMessage(Window->Handle(), LM_STATUSFLAGS, paInputUnderflow, 0);
      PostMessage(Window->Handle(), LM_STATUSFLAGS, paInputOverflow, 0);
    }
    // After the last report's events have run: still queued when the dialog closes.
    if (percent == 100) QueueLogMsg(expected.front());
  });

  ASSERT_EQ(Window->LoadAudioFile(Converted), 0);
  QueueLogMsg(expected.back());

  std::vector<std::string> seen;
  const auto allSeen = [&] {
    seen.clear();
    for (const std::string& line : LogLines(*Window)) {
      if (std::find(expected.begin(), expected.end(), line) != expected.end()) seen.push_back(line);
    }
    return seen.size() == expected.size();
  };
  ASSERT_TRUE(WaitUntil(allSeen, kPlayTimeout)) << testing::PrintToString(seen);
  EXPECT_EQ(seen, expected);
}

struct TKeyCase {
  const char* Name;
  std::function<void(TLoadProgressDialog&)> UserDoes;  // at the first report the shown dialog displays
  bool Cancels;
};

std::function<void(TLoadProgressDialog&)> Typing(std::vector<Qt::Key> keys) {
  return [keys](TLoadProgressDialog& dialog) { UserKeys(&dialog, keys); };
}

class WindowLoadKeys : public WindowLoadProgressTest, public testing::WithParamInterface<TKeyCase> {};

// The keys that confirmed the file in the open dialog may reach the
// progress dialog: Enter and Space never cancel, whatever has the focus.
// A cancel is the user's own and shows as such, not as a load error.
TEST_P(WindowLoadKeys, OnlyEscapeAndTheCloseButtonCancelAndACancelShowsAsSuch) {
  Window->OpenDialog1.Execute = [&](QWidget*, const std::string&) -> std::optional<std::string> { return Converted; };
  ClockSaysElapsed(kShowAfterMs + 1);
  bool done = false;
  WhileShown([&](TLoadProgressDialog& dialog, int) {
    if (done) return;
    done = true;
    GetParam().UserDoes(dialog);
  });

  Window->ButtonLoadFileClick();

  ASSERT_TRUE(done) << "the dialog showed";
  EXPECT_EQ(Shown.back().Percent < 100, GetParam().Cancels) << "the load ran to its end";
  EXPECT_EQ(Window->EditFileName->text().toStdString(),
            GetParam().Cancels ? "Load cancelled: " + Converted : Converted);
  EXPECT_EQ(PlayerIO->Playing.load(), !GetParam().Cancels) << "a loaded file plays";
}

INSTANTIATE_TEST_SUITE_P(
    Keys, WindowLoadKeys,
    testing::Values(
        TKeyCase{"enter", Typing({Qt::Key_Enter}), false},
        TKeyCase{"return_twice", Typing({Qt::Key_Return, Qt::Key_Return}), false},
        TKeyCase{"space", Typing({Qt::Key_Space}), false},
        TKeyCase{"tab_then_space", Typing({Qt::Key_Tab, Qt::Key_Space}), false},
        TKeyCase{"tab_then_return", Typing({Qt::Key_Tab, Qt::Key_Return}), false},
        TKeyCase{"escape", Typing({Qt::Key_Escape}), true},
        // What the title bar's close button asks of the window.
        TKeyCase{"close_button", [](TLoadProgressDialog& d) { d.windowHandle()->close(); }, true}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(WindowLoadProgressTest, CancelAtHalfIsAFailedLoadThatLeavesNothingToPlayAndTheNextFileLoadsAndPlays) {
  const TWavFixture next = PatternWav(60);
  const std::string nextName = FFolder.File("pattern.wav");
  WriteWav(nextName, next);
  std::vector<std::string> answers = {Converted, nextName};
  Window->OpenDialog1.Execute = [&](QWidget*, const std::string&) -> std::optional<std::string> {
    std::string answer = answers.front();
    answers.erase(answers.begin());
    return answer;
  };
  ClockSaysElapsed(kShowAfterMs + 1);
  WhileShown([](TLoadProgressDialog& dialog, int percent) {
    if (percent >= kCancelPercent) UserClick(dialog.CancelButton);
  });
  const std::vector<std::string> linesBefore = LogLines(*Window);
  const std::size_t messagesBefore = ShownMessages().size();  // a Debug build warns at the start

  Window->ButtonLoadFileClick();

  EXPECT_EQ(PlayerIO->Player_LoadFile(Converted, [](const std::string&, int) { return false; }), kLoadCancelled)
      << "the result of a cancelled load";
  EXPECT_EQ(Window->EditFileName->text().toStdString(), "Load cancelled: " + Converted);
  EXPECT_EQ(LogLines(*Window), linesBefore) << "nothing logged";
  EXPECT_EQ(ShownMessages().size(), messagesBefore) << "no message box";
  ASSERT_FALSE(Shown.empty());
  EXPECT_GE(Shown.back().Percent, kCancelPercent);
  EXPECT_LT(Shown.back().Percent, 100);
  EXPECT_EQ(PlayerIO->Player_CurrentBuffer(), nullptr);
  EXPECT_FALSE(PlayerIO->Playing.load());

  // Play now has nothing to play: the stream passes the silent input on.
  Window->ButtonPlayClick();
  ASSERT_TRUE(FAlsa.WaitForBytes(FAlsa.BytesRead() + 100 * kBufferBytes, kPlayTimeout));
  Window->ButtonPlayClick();
  const std::vector<int16_t> afterCancel = FAlsa.Samples();
  EXPECT_EQ(FirstNonSilentFrame(afterCancel), afterCancel.size() / 2);

  Window->ButtonLoadFileClick();
  EXPECT_EQ(Window->EditFileName->text().toStdString(), nextName);
  ASSERT_TRUE(WaitUntil([&] { return Window->ButtonPlay->text() == "Play"; }, kPlayTimeout));
  ASSERT_TRUE(FAlsa.WaitForPlayed(kPlayTimeout));
  const std::vector<int16_t> played = WithoutSilentFrames(FAlsa.Samples());
  const std::vector<int16_t> expected = FileBuffers(next, 0, 59);
  ASSERT_GE(played.size(), expected.size());
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), played.begin())) << "every buffer once, in order";
}

}  // namespace
}  // namespace dizide::test
