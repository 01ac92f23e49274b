// SPDX-License-Identifier: MIT
// Faults done to the whole process of the window, which plays on the JACK
// dummy server (window_player_harness):
// - a real xrun: the process is stopped for a second and continued. JACK
//   reports the missed cycles, PortAudio passes them to the callback as
//   status flags, and they reach the log twice ("PAStatusFlags = " queued by
//   the callback, "LM_STATUSFLAGS\t- " from the posted message) and the
//   flags caption; playback goes on and the process ends cleanly;
// - the server dies and the user closes the program: it says that the
//   stream could not stop and ends, instead of waiting in PortAudio;
// - the server stops at about the moment the user closes the program,
//   before, during or after its close: it ends with exit code 0, never by
//   an abort in PortAudio.
#include <signal.h>

#include <gtest/gtest.h>

#include <QProcess>
#include <algorithm>
#include <chrono>
#include <thread>

#include "support/Deadline.h"
#include "support/TempDir.h"
#include "support/fixtures/AudioFixtures.h"
#include "support/rig/AudioRig.h"

namespace dizide::test {
namespace {

using namespace std::chrono_literals;

constexpr auto kTimeout = std::chrono::seconds(30);
constexpr auto kReadPause = std::chrono::milliseconds(1000);  // longest wait for one piece of output
constexpr auto kStopped = std::chrono::seconds(1);  // far beyond one JACK cycle of 11.6 ms
constexpr int64_t kFrames = 60 * 44100;              // a minute: it cannot end during the test
constexpr uint32_t kPlayedOnAfterwards = 100;        // buffers, a bit more than a second

// window_player_harness as a child process, its output read line by line.
class THarness {
 public:
  explicit THarness(const std::string& file) {
    FProcess.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    FProcess.start(QStringLiteral(DIZIDE_WINDOW_HARNESS), {QString::fromStdString(file)});
  }
  ~THarness() {
    if (FProcess.state() != QProcess::NotRunning) {
      FProcess.kill();
      FProcess.waitForFinished();
    }
  }

  qint64 Pid() const { return FProcess.processId(); }

  // Reads output until a "position" line shows at least n; false when the
  // process ends or the timeout passes first.
  bool WaitForPosition(uint32_t n) {
    const TDeadline deadline(kTimeout);
    while (LastPosition() < n) {
      if (!ReadForAWhile(deadline)) return false;
    }
    return true;
  }

  // TERM, then everything it printed; the exit code, or -1 when it did not
  // end by itself.
  int Terminate() {
    FProcess.terminate();
    return WaitForEnd();
  }

  // Everything it printed until it ended; the exit code, or -1 when it did
  // not end by itself or died of a signal (an abort, say).
  int WaitForEnd() {
    if (!FProcess.waitForFinished(static_cast<int>(std::chrono::milliseconds(kTimeout).count()))) return -1;
    ReadLines();
    return FProcess.exitStatus() == QProcess::NormalExit ? FProcess.exitCode() : -1;
  }

  uint32_t LastPosition() const { return FLastPosition; }

  // For failure messages: the last position and whether and how the
  // process ended.
  std::string State() const {
    std::string state = "last position " + std::to_string(FLastPosition) + ", ";
    if (FProcess.state() != QProcess::NotRunning) return state + "still running";
    if (FProcess.exitStatus() == QProcess::CrashExit) return state + "died of a signal";
    return state + "ended with exit code " + std::to_string(FProcess.exitCode());
  }

  // Reads output until the position has stayed the same for `reports`
  // reports in a row: no callback runs any more.
  bool WaitForStandstill(int reports) {
    const TDeadline deadline(kTimeout);
    for (int same = 0; same < reports;) {
      const uint32_t before = FLastPosition;
      const std::size_t lines = FLines.size();
      if (!ReadForAWhile(deadline)) return false;
      const auto reported = std::count_if(FLines.begin() + static_cast<std::ptrdiff_t>(lines), FLines.end(),
                                          [](const std::string& l) { return l.rfind("position ", 0) == 0; });
      same = FLastPosition == before ? same + static_cast<int>(reported) : 0;
    }
    return true;
  }

  // The printed lines that begin with prefix, without it.
  std::vector<std::string> Lines(const std::string& prefix) const {
    std::vector<std::string> found;
    for (const std::string& line : FLines) {
      if (line.rfind(prefix, 0) == 0) found.push_back(line.substr(prefix.size()));
    }
    return found;
  }

 private:
  // Waits up to a second (never past deadline) for output and reads the
  // lines that came; false once the deadline has passed or the process has
  // ended, so that no caller loops on without waiting.
  bool ReadForAWhile(const TDeadline& deadline) {
    if (deadline.Passed() || FProcess.state() == QProcess::NotRunning) return false;
    FProcess.waitForReadyRead(static_cast<int>(deadline.Left(kReadPause).count()));
    ReadLines();
    return true;
  }

  void ReadLines() {
    while (FProcess.canReadLine()) {
      std::string line = FProcess.readLine().toStdString();
      if (!line.empty() && line.back() == '\n') line.pop_back();
      if (line.rfind("position ", 0) == 0) FLastPosition = static_cast<uint32_t>(std::stoul(line.substr(9)));
      FLines.push_back(line);
    }
  }

  QProcess FProcess;
  std::vector<std::string> FLines;
  uint32_t FLastPosition = 0;
};

TEST(Xrun, StoppedProcessLogsItsStatusFlagsAndPlaysOn) {
  const TJackDummyServer jack(44100);
  TTempDir dir;
  const std::string file = dir.File("long.wav");
  WriteWav(file, TWavFixture{.Frames = kFrames, .Generator = NonSilentSample});
  THarness harness(file);
  ASSERT_TRUE(harness.WaitForPosition(40)) << "the window plays on JACK; " << harness.State();

  ASSERT_EQ(kill(static_cast<pid_t>(harness.Pid()), SIGSTOP), 0);
  std::this_thread::sleep_for(kStopped);
  ASSERT_EQ(kill(static_cast<pid_t>(harness.Pid()), SIGCONT), 0);
  const uint32_t resumedAt = harness.LastPosition();
  EXPECT_TRUE(harness.WaitForPosition(resumedAt + kPlayedOnAfterwards)) << "playback goes on; " << harness.State();
  ASSERT_EQ(harness.Terminate(), 0);

  // The stream has an input and an output side on JACK's "system", so the
  // missed cycles are an input overflow and an output underflow: flags 6.
  const std::vector<std::string> queued = harness.Lines("log PAStatusFlags = ");
  const std::vector<std::string> posted = harness.Lines("log LM_STATUSFLAGS\t- ");
  ASSERT_FALSE(queued.empty()) << "the xrun reaches the log";
  EXPECT_EQ(queued, std::vector<std::string>(queued.size(), "00000006"));
  EXPECT_EQ(posted, std::vector<std::string>(queued.size(), "06 paInputOverflow + paOutputUnderflow"));
  EXPECT_EQ(harness.Lines("flags "), std::vector<std::string>{"$00000006"});
  EXPECT_TRUE(harness.Lines("message ").empty()) << harness.Lines("message ").front();
  RecordProperty("XrunsLogged", static_cast<int>(queued.size()));
}

TEST(JackServerLoss, ClosingTheProgramAfterTheLossEndsWithoutAWord) {
  TJackDummyServer jack(44100);
  TTempDir dir;
  const std::string file = dir.File("long.wav");
  WriteWav(file, TWavFixture{.Frames = kFrames, .Generator = NonSilentSample});
  THarness harness(file);
  ASSERT_TRUE(harness.WaitForPosition(40)) << "the window plays on JACK; " << harness.State();

  // TERM, not KILL: a killed server leaves its slot in JACK's registry of
  // servers, and after eight of them no server starts on the machine.
  ASSERT_EQ(kill(jack.Pid(), SIGTERM), 0);
  ASSERT_TRUE(harness.WaitForStandstill(5)) << "no callback after the server died";
  ASSERT_EQ(harness.Terminate(), 0) << "the program ends";
  // The lost stream stops in stand-in cycles of the server (LostJackClients):
  // nothing fails, so nothing is said.
  EXPECT_TRUE(harness.Lines("message ").empty()) << harness.Lines("message ").front();
}

// The user closes the program while its JACK server stops: before the
// close (the stream is lost), during it (the stop, the close of the stream
// or of PortAudio's client meet a server that is going) or after it. The
// program always ends by itself with exit code 0. Each row sends the
// server's TERM this long after the program's (before it, when negative).
TEST(JackServerLoss, ProgramEndsWithExitCodeZeroWheneverTheServerGoes) {
  const std::chrono::microseconds offsets[] = {
      -100ms, -20ms, -5ms, -2ms, -1ms, 0us, 250us, 500us, 1ms, 2ms, 3ms, 5ms, 10ms, 20ms, 50ms, 100ms};
  TTempDir dir;
  const std::string file = dir.File("long.wav");
  WriteWav(file, TWavFixture{.Frames = kFrames, .Generator = NonSilentSample});
  for (const std::chrono::microseconds offset : offsets) {
    SCOPED_TRACE("server stopped " + std::to_string(offset.count()) + " us after the program");
    TJackDummyServer jack(44100);
    THarness harness(file);
    ASSERT_TRUE(harness.WaitForPosition(40)) << "the window plays on JACK; " << harness.State();
    const pid_t first = offset < 0us ? jack.Pid() : static_cast<pid_t>(harness.Pid());
    const pid_t second = offset < 0us ? static_cast<pid_t>(harness.Pid()) : jack.Pid();
    ASSERT_EQ(kill(first, SIGTERM), 0);
    std::this_thread::sleep_for(offset < 0us ? -offset : offset);
    ASSERT_EQ(kill(second, SIGTERM), 0);
    EXPECT_EQ(harness.WaitForEnd(), 0) << harness.State() << "; " << testing::PrintToString(harness.Lines("message "));
  }
}

}  // namespace
}  // namespace dizide::test
