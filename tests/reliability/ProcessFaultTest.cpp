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
//   an abort in PortAudio;
// - a load runs out of memory (its address space capped): it fails with a
//   word on how much it lacked, and the file loaded before plays, on the
//   ALSA capture device.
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
#include "support/Sanitized.h"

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
  // arguments: FILE [NEXT_FILE ROOM_KIB], as the harness takes them.
  explicit THarness(const std::vector<std::string>& arguments) {
    QStringList list;
    for (const std::string& a : arguments) list << QString::fromStdString(a);
    FProcess.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    FProcess.start(QStringLiteral(DIZIDE_WINDOW_HARNESS), list);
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
  THarness harness({file});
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
  THarness harness({file});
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
    THarness harness({file});
    ASSERT_TRUE(harness.WaitForPosition(40)) << "the window plays on JACK; " << harness.State();
    const pid_t first = offset < 0us ? jack.Pid() : static_cast<pid_t>(harness.Pid());
    const pid_t second = offset < 0us ? static_cast<pid_t>(harness.Pid()) : jack.Pid();
    ASSERT_EQ(kill(first, SIGTERM), 0);
    std::this_thread::sleep_for(offset < 0us ? -offset : offset);
    ASSERT_EQ(kill(second, SIGTERM), 0);
    EXPECT_EQ(harness.WaitForEnd(), 0) << harness.State() << "; " << testing::PrintToString(harness.Lines("message "));
  }
}

// A 48 kHz file loaded for a 44.1 kHz stream while the address space has
// room for its steps up to one allocation: its block of samples, their
// float copy or the converted floats. The load ends, a box and the log say
// how much memory it lacked, and the file loaded before plays, every sample
// once and in order.
TEST(OutOfMemory, EachAllocationOfAConvertedLoadFailsCleanlyAndTheFileBeforePlays) {
  if (kSanitized) GTEST_SKIP() << "the sanitizers' allocators abort instead of failing an allocation";
  constexpr int64_t kFrames = 40 * 48000;
  struct TRow {
    const char* allocation;
    uint64_t roomKiB;     // beyond what the window maps before the load
    std::string lacking;  // what the box says the load lacks
  };
  // 7.3 MiB of samples, 14.6 MiB of floats, 13.5 MiB converted; the block
  // goes once its floats are made.
  const TRow rows[] = {
      {"the block", 4 << 10, "8 MiB"},
      {"the float copy", 12 << 10, "15 MiB"},
      {"the converted output", 25 << 10, "14 MiB"},
  };
  TTempDir dir;
  const TWavFixture before{.Frames = 86 * 512, .Generator = NonSilentSample};
  const std::string beforeFile = dir.File("before.wav");
  WriteWav(beforeFile, before);
  const std::string big = dir.File("big.wav");
  WriteWav(big, TWavFixture{.SampleRate = 48000, .Frames = kFrames, .Generator = NonSilentSample});
  const std::vector<int16_t> expected = ExpectedSamples(before);
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.allocation);
    const TAlsaCaptureDevice alsa;
    THarness harness({beforeFile, big, std::to_string(row.roomKiB)});
    ASSERT_TRUE(alsa.WaitForSoundOf(expected.size() * sizeof(int16_t), kTimeout))
        << "the load ends and the file before plays; " << harness.State();
    ASSERT_EQ(harness.Terminate(), 0) << harness.State();
    EXPECT_EQ(WithoutSilentFrames(alsa.Samples()), expected) << "the file before, once";
    const std::string what = "\"" + big + "\" needs " + row.lacking + " of memory more than could be had.";
    const std::string advice = "Close other programs or choose a shorter file, then load it again.";
    EXPECT_EQ(harness.Lines("message "), std::vector<std::string>{what + "\r"});
    const std::vector<std::string> log = harness.Lines("log ");
    EXPECT_NE(std::find(log.begin(), log.end(), what + " " + advice), log.end());
  }
}

}  // namespace
}  // namespace dizide::test
