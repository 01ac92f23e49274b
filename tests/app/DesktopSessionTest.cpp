// SPDX-License-Identifier: MIT
// The real program on a real X server (Xvfb), driven through xdotool as a
// user drives it, playing on the ALSA capture device: `dizide FILE` plays
// FILE, Space stops and starts it, Ctrl+O opens the open dialog in FILE's
// folder, a name typed there and Enter loads and plays that file, Ctrl+Q
// ends the program. Every wait is bounded and fails with what it waited for.
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <stdexcept>

#include "app/WindowTestSupport.h"
#include "support/Deadline.h"
#include "support/TempDir.h"
#include "support/rig/AudioRig.h"
#include "support/rig/RigProcess.h"

namespace dizide::test {
namespace {

constexpr int kStepTimeoutMs = 20000;
constexpr auto kXvfbStopTimeout = std::chrono::seconds(10);  // Xvfb ends at once on TERM
// The capture is read one buffer per pause, so the program plays about 100
// buffers a second: slow enough that a file of 3000 buffers is still playing
// while the keys arrive.
constexpr std::chrono::microseconds kReadPause{10000};
constexpr int kFileBuffers = 3000;
constexpr std::size_t kSilentTailBuffers = 40;  // this much silence at the end: stopped

// A virtual X server of its own, stopped by PID.
class TXvfb {
 public:
  TXvfb() {
    const std::string program = QStandardPaths::findExecutable(QStringLiteral("Xvfb")).toStdString();
    if (program.empty()) throw std::runtime_error("Xvfb is not installed");
    // Only the pipe's write end reaches Xvfb.
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0 || fcntl(fds[1], F_SETFD, 0) != 0) throw std::runtime_error("Xvfb: no pipe");
    FPid = StartChild(
        {program, "-displayfd", std::to_string(fds[1]), "-screen", "0", "1024x768x24", "-nolisten", "tcp"});
    close(fds[1]);
    // Xvfb writes the number of the display it took once it serves.
    std::string number;
    pollfd ready{fds[0], POLLIN, 0};
    char c = 0;
    while (poll(&ready, 1, kStepTimeoutMs) == 1 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (number.empty()) {
      StopChild(FPid, kXvfbStopTimeout);
      throw std::runtime_error("Xvfb did not start");
    }
    FDisplay = ":" + number;
  }
  ~TXvfb() { StopChild(FPid, kXvfbStopTimeout); }
  TXvfb(const TXvfb&) = delete;
  TXvfb& operator=(const TXvfb&) = delete;

  const std::string& Display() const { return FDisplay; }

 private:
  pid_t FPid = -1;
  std::string FDisplay;
};

class DesktopSessionTest : public testing::Test {
 protected:
  DesktopSessionTest() : FAlsa(Options()) {
    FEnvironment = QProcessEnvironment::systemEnvironment();
    FEnvironment.insert("DISPLAY", QString::fromStdString(FXvfb.Display()));
    FEnvironment.insert("QT_QPA_PLATFORM", "xcb");
    FEnvironment.remove("WAYLAND_DISPLAY");
  }

  static TAlsaCaptureDevice::TOptions Options() {
    TAlsaCaptureDevice::TOptions options;
    options.ReadPause = kReadPause;
    return options;
  }

  // Runs xdotool with args to its end, bounded; its output.
  std::string Xdotool(const QStringList& args) {
    QProcess xdotool;
    xdotool.setProcessEnvironment(FEnvironment);
    xdotool.start("xdotool", args);
    const bool ended = xdotool.waitForFinished(kStepTimeoutMs);
    if (!ended) {
      xdotool.kill();
      xdotool.waitForFinished();
    }
    EXPECT_TRUE(ended && xdotool.exitCode() == 0)
        << "xdotool " << args.join(' ').toStdString() << ": " << xdotool.readAllStandardError().toStdString();
    return xdotool.readAllStandardOutput().trimmed().toStdString();
  }

  // The window whose whole title is title, once it shows; "" when it does
  // not within the step's time.
  std::string WaitForWindow(const QString& title) {
    const std::string id = Xdotool({"search", "--sync", "--onlyvisible", "--name",
                                    "^" + QRegularExpression::escape(title) + "$"});
    return id.substr(0, id.find('\n'));
  }

  // Gives the window the keyboard focus and types keys there.
  void Keys(const std::string& window, const QStringList& keys) {
    Xdotool({"windowfocus", "--sync", QString::fromStdString(window)});
    Xdotool(QStringList{"key", "--delay", "50"} + keys);
  }

  void Type(const std::string& window, const QString& text) {
    Xdotool({"windowfocus", "--sync", QString::fromStdString(window)});
    Xdotool({"type", "--delay", "20", text});
  }

  // Polls the capture until done(samples) holds; false after the step's time.
  bool WaitForCapture(const std::function<bool(const std::vector<int16_t>&)>& done) {
    return PollUntil([&] { return done(FAlsa.Samples()); }, std::chrono::milliseconds(kStepTimeoutMs),
                     std::chrono::milliseconds(20));
  }

  // The sound played so far, without the stream's silence.
  std::size_t PlayedSamples() { return WithoutSilentFrames(FAlsa.Samples()).size(); }

  bool WaitUntilPlayedGrowsTo(std::size_t samples) {
    return WaitForCapture([&](const std::vector<int16_t>& c) { return WithoutSilentFrames(c).size() >= samples; });
  }

  // The player has stopped: the capture ends in silence.
  bool WaitUntilSilent() {
    return WaitForCapture([](const std::vector<int16_t>& c) {
      const std::size_t tail = kSilentTailBuffers * kSamplesPerBuffer;
      return c.size() >= tail && std::all_of(c.end() - static_cast<std::ptrdiff_t>(tail), c.end(),
                                             [](int16_t s) { return s == 0; });
    });
  }

  TXvfb FXvfb;
  TAlsaCaptureDevice FAlsa;
  QProcessEnvironment FEnvironment;
  TTempDir FFolder;
};

TEST_F(DesktopSessionTest, UserPlaysAFileStopsAndStartsItAndOpensAnotherInTheDialog) {
  // The program starts in one folder with a file of another: the open
  // dialog can only start in the file's folder by remembering it.
  const std::string media = FFolder.File("media");
  std::filesystem::create_directory(media);
  const TWavFixture first = PatternWav(kFileBuffers);
  TWavFixture second = PatternWav(kFileBuffers);
  second.Generator = [](int64_t frame, int channel) { return PatternSample(frame + 7777777, channel); };
  WriteWav(media + "/first.wav", first);
  WriteWav(media + "/second.wav", second);

  QProcess program;
  program.setProcessEnvironment(FEnvironment);
  program.setWorkingDirectory(QString::fromStdString(FFolder.Path()));
  program.setProcessChannelMode(QProcess::ForwardedChannels);
  program.start(QStringLiteral(DIZIDE_PROGRAM), {"media/first.wav"});
  ASSERT_TRUE(program.waitForStarted(kStepTimeoutMs));
  const std::string window = WaitForWindow(DIZIDE_WINDOW_TITLE);
  ASSERT_FALSE(window.empty()) << "the window did not show";

  ASSERT_TRUE(WaitUntilPlayedGrowsTo(50 * kSamplesPerBuffer)) << "dizide FILE plays FILE";
  Keys(window, {"space"});
  ASSERT_TRUE(WaitUntilSilent()) << "Space stops";
  const std::size_t stoppedAt = PlayedSamples();
  Keys(window, {"space"});
  ASSERT_TRUE(WaitUntilPlayedGrowsTo(stoppedAt + 50 * kSamplesPerBuffer)) << "Space plays on";
  Keys(window, {"space"});
  ASSERT_TRUE(WaitUntilSilent()) << "Space stops again";
  // What played is the file's beginning, sample for sample: the stops
  // neither skipped nor repeated a buffer.
  const std::vector<int16_t> firstPlayed = WithoutSilentFrames(FAlsa.Samples());
  ASSERT_LT(firstPlayed.size(), static_cast<std::size_t>(kFileBuffers) * kSamplesPerBuffer);
  const std::vector<int16_t> firstFile = ExpectedSamples(first);
  EXPECT_TRUE(std::equal(firstPlayed.begin(), firstPlayed.end(), firstFile.begin()));

  Keys(window, {"ctrl+o"});
  const std::string dialog = WaitForWindow("Open");
  ASSERT_FALSE(dialog.empty()) << "Ctrl+O opens the open dialog";
  Type(dialog, "second.wav");
  Keys(dialog, {"Return"});
  ASSERT_TRUE(WaitUntilPlayedGrowsTo(firstPlayed.size() + 100 * kSamplesPerBuffer))
      << "the file named in the dialog plays";
  const std::vector<int16_t> played = WithoutSilentFrames(FAlsa.Samples());
  const std::vector<int16_t> secondFile = ExpectedSamples(second);
  const std::size_t secondPlayed = played.size() - firstPlayed.size();
  ASSERT_LT(secondPlayed, secondFile.size());
  EXPECT_TRUE(std::equal(played.begin() + static_cast<std::ptrdiff_t>(firstPlayed.size()), played.end(),
                         secondFile.begin()))
      << "second.wav from its first sample, found in first.wav's folder";

  Keys(window, {"ctrl+q"});
  ASSERT_TRUE(program.waitForFinished(kStepTimeoutMs)) << "Ctrl+Q ends the program";
  EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(program.exitCode(), 0);
}

}  // namespace
}  // namespace dizide::test
