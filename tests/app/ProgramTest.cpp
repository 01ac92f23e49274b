// SPDX-License-Identifier: MIT
// The built program: Demo.wav lies beside it, a TERM signal ends it as
// closing its window does (exit code 0, the stream closed on the way out),
// its command line, and the program installed into a folder of its own.
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <sndfile.h>

#include <algorithm>

#include "app/WindowTestSupport.h"
#include "support/TempDir.h"
#include "support/rig/AudioRig.h"

namespace dizide::test {
namespace {

const QString kProgram = QStringLiteral(DIZIDE_PROGRAM);

TEST(Program, DemoWavBesideTheProgramIsStereo44100Under10Seconds) {
  const QString demo = QFileInfo(kProgram).absolutePath() + "/Demo.wav";
  SF_INFO info{};
  SNDFILE* file = sf_open(demo.toLocal8Bit().constData(), SFM_READ, &info);
  ASSERT_NE(file, nullptr) << demo.toStdString();
  sf_close(file);
  EXPECT_EQ(info.samplerate, 44100);
  EXPECT_EQ(info.channels, 2);
  EXPECT_EQ(info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
  EXPECT_GT(info.frames, 3 * 44100);
  EXPECT_LT(info.frames, 10 * 44100);
}

// Starts the program offscreen without arguments, lets it run for a while
// (long enough to show its window and play, or a message box of its start;
// how long does not matter), and checks that TERM ends it with exit code 0.
void ExpectTermEndsTheRunningProgram() {
  QProcess program;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("QT_QPA_PLATFORM", "offscreen");
  program.setProcessEnvironment(environment);
  program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  program.start(kProgram, {});
  ASSERT_TRUE(program.waitForStarted(10000));
  ASSERT_FALSE(program.waitForFinished(3000)) << "the program ended by itself";
  program.terminate();
  ASSERT_TRUE(program.waitForFinished(20000)) << "TERM did not end it";
  EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(program.exitCode(), 0);
}

TEST(Program, TermSignalEndsItCleanly) {
  const TJackDummyServer jack(44100);
  ExpectTermEndsTheRunningProgram();
}

// Without a sound device the program starts with a message box that waits
// for OK; TERM ends it there too.
TEST(Program, TermSignalEndsItWhileAStartMessageWaits) {
  const TAudioEnvironment noDevice;
  ExpectTermEndsTheRunningProgram();
}

constexpr int kRunTimeoutMs = 20000;

struct TRun {
  int ExitCode = -1;  // -1: it did not end by itself, or it crashed
  std::string Out;
  std::string Err;
};

// Runs program to its end, bounded, in folder (empty: this one's) with
// environment changed by the pairs (an empty value removes the variable).
TRun RunToEnd(const QString& program, const QStringList& args,
         const std::vector<std::pair<QString, QString>>& changes = {}, const QString& folder = {}) {
  QProcess process;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  for (const auto& [name, value] : changes) {
    if (value.isEmpty()) {
      environment.remove(name);
    } else {
      environment.insert(name, value);
    }
  }
  process.setProcessEnvironment(environment);
  process.setWorkingDirectory(folder);
  process.start(program, args);
  TRun run;
  if (!process.waitForFinished(kRunTimeoutMs)) {
    process.kill();
    process.waitForFinished();
    return run;
  }
  run.Out = process.readAllStandardOutput().toStdString();
  run.Err = process.readAllStandardError().toStdString();
  if (process.exitStatus() == QProcess::NormalExit) run.ExitCode = process.exitCode();
  return run;
}

// --help and --version print and end without a window and without a
// stream: the run has no display (Qt's X11 platform would abort the
// program if it made its application) and the capture device stays idle.
// A usage error (a frame rate below 10 among them) prints the usage to
// stderr and ends with 2.
TEST(ProgramCommandLine, PrintsUsageOrVersionWithoutWindowOrStream) {
  const std::string usage = "Usage: dizide [options] [FILE]\n";
  struct TCase {
    QStringList args;
    int exitCode;
    std::string out;  // the beginning of stdout
    std::string err;  // the beginning of stderr
  };
  const TCase cases[] = {
      {{"--help"}, 0, usage, ""},
      {{"-h"}, 0, usage, ""},
      {{"--version"}, 0, "dizide " DIZIDE_VERSION "\n", ""},
      {{"-v"}, 0, "dizide " DIZIDE_VERSION "\n", ""},
      {{"--bogus"}, 2, "", "Unknown option 'bogus'.\n" + usage},
      {{"-x", "a.wav"}, 2, "", "Unknown option 'x'.\n" + usage},
      {{"a.wav", "b.wav"}, 2, "", "Give one file at most.\n" + usage},
      {{"--frame-rate", "9"}, 2, "", "The frame rate \"9\" is not a whole number of frames a second from 10 up.\n" + usage},
      {{"--frame-rate", "thirty", "a.wav"}, 2, "", "The frame rate \"thirty\" is not"},
      {{"--frame-rate"}, 2, "", "Missing value after '--frame-rate'.\n" + usage},
  };
  const TAlsaCaptureDevice alsa;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.args.join(' ').toStdString());
    const TRun run = RunToEnd(kProgram, c.args,
                         {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}, {"QT_QPA_PLATFORM", "xcb"}});
    EXPECT_EQ(run.ExitCode, c.exitCode) << run.Err;
    EXPECT_EQ(run.Out.substr(0, c.out.size()), c.out);
    EXPECT_EQ(run.Err.substr(0, c.err.size()), c.err);
    if (c.out.empty()) {
      EXPECT_EQ(run.Out, "");
    }
    if (c.err.empty()) {
      EXPECT_EQ(run.Err, "");
    }
    if (c.exitCode == 0 && c.out == usage) {
      EXPECT_NE(run.Out.find("-v, --version"), std::string::npos);
      EXPECT_NE(run.Out.find("FILE"), std::string::npos);
      EXPECT_NE(run.Out.find("--frame-rate <N>"), std::string::npos);
    }
  }
  EXPECT_EQ(alsa.BytesRead(), 0u) << "no stream played";
}

// The program as a child on the capture device, offscreen, ended by TERM.
class TPlayingProgram {
 public:
  TPlayingProgram(const QString& program, const QStringList& args, const QString& folder = {}) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    FProcess.setProcessEnvironment(environment);
    FProcess.setWorkingDirectory(folder);
    FProcess.setProcessChannelMode(QProcess::ForwardedChannels);
    FProcess.start(program, args);
  }
  ~TPlayingProgram() {
    if (FProcess.state() != QProcess::NotRunning) {
      FProcess.kill();
      FProcess.waitForFinished();
    }
  }

  bool Started() { return FProcess.waitForStarted(kRunTimeoutMs); }

  // TERM; the exit code, or -1 when it did not end normally.
  int Terminate() {
    FProcess.terminate();
    if (!FProcess.waitForFinished(kRunTimeoutMs)) return -1;
    return FProcess.exitStatus() == QProcess::NormalExit ? FProcess.exitCode() : -1;
  }

 private:
  QProcess FProcess;
};

// `dizide FILE`, FILE relative to the current directory, plays FILE (every
// buffer once, in order) instead of Demo.wav.
TEST(ProgramCommandLine, FileGivenPlaysInsteadOfDemoWav) {
  TAlsaCaptureDevice alsa;
  const TTempDir folder;
  const TWavFixture fixture = PatternWav(150);
  WriteWav(folder.File("given.wav"), fixture);
  TPlayingProgram program(kProgram, {"given.wav"}, QString::fromStdString(folder.Path()));
  ASSERT_TRUE(program.Started());
  const std::size_t fileBytes = 150 * kBufferBytes;
  ASSERT_TRUE(alsa.WaitForSoundOf(fileBytes, std::chrono::milliseconds(kRunTimeoutMs)));
  const std::vector<int16_t> played = WithoutSilentFrames(alsa.Samples());
  const std::vector<int16_t> expected = FileBuffers(fixture, 0, 149);
  ASSERT_GE(played.size(), expected.size());
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), played.begin()));
  EXPECT_EQ(program.Terminate(), 0);
}

std::string ReadText(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll().toStdString();
}

// cmake --install into a folder of its own: the program there says its
// version and plays the Demo.wav installed beside it in share/dizide; the
// desktop entry passes desktop-file-validate and names the icon installed.
TEST(ProgramInstall, InstalledProgramFindsItsDemoWavAndPlaysIt) {
  const TTempDir prefixDir;
  const QString prefix = QString::fromStdString(prefixDir.Path());
  const TRun install = RunToEnd(QStringLiteral(DIZIDE_CMAKE),
                           {"--install", QStringLiteral(DIZIDE_BUILD_DIR), "--prefix", prefix});
  ASSERT_EQ(install.ExitCode, 0) << install.Out << install.Err;
  const QString program = prefix + "/bin/dizide";
  const QString demo = prefix + "/share/dizide/Demo.wav";
  const QString entry = prefix + "/share/applications/dizide.desktop";
  for (const QString& file : {program, demo, entry, prefix + "/share/icons/hicolor/scalable/apps/dizide.svg"}) {
    EXPECT_TRUE(QFileInfo::exists(file)) << file.toStdString();
  }
  EXPECT_FALSE(QFileInfo::exists(prefix + "/bin/Demo.wav")) << "only the data folder holds it";

  const TRun validate = RunToEnd(QStringLiteral("desktop-file-validate"), {entry});
  EXPECT_EQ(validate.ExitCode, 0) << validate.Out << validate.Err;
  const std::string desktop = ReadText(entry);
  for (const char* line : {"\nExec=dizide %f\n", "\nIcon=dizide\n", "audio/x-wav;", "audio/flac;",
                           "audio/x-vorbis+ogg;", "audio/x-opus+ogg;", "audio/x-aiff;", "audio/mpeg;"}) {
    EXPECT_NE(desktop.find(line), std::string::npos) << line;
  }

  const TRun version = RunToEnd(program, {"--version"});
  EXPECT_EQ(version.ExitCode, 0);
  EXPECT_EQ(version.Out, "dizide " DIZIDE_VERSION "\n");

  TAlsaCaptureDevice alsa;
  const std::vector<int16_t> file = ReadWavSamples(demo.toStdString());
  ASSERT_GT(file.size(), 44100u * 2);
  TPlayingProgram installed(program, {});
  ASSERT_TRUE(installed.Started());
  // Whole buffers play; a last part buffer is filled up with silence.
  const std::size_t wholeSamples = file.size() / kSamplesPerBuffer * kSamplesPerBuffer;
  ASSERT_TRUE(alsa.WaitForSoundOf(wholeSamples * 2, std::chrono::milliseconds(kRunTimeoutMs)));
  const std::vector<int16_t> capture = alsa.Samples();
  // The capture begins with the stream's silence, Demo.wav with its own.
  const std::size_t leading = FirstNonSilentFrame(capture) - FirstNonSilentFrame(file);
  ASSERT_GE(capture.size(), 2 * leading + wholeSamples);
  EXPECT_TRUE(std::equal(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(wholeSamples),
                         capture.begin() + static_cast<std::ptrdiff_t>(2 * leading)))
      << "the installed Demo.wav, sample for sample";
  EXPECT_EQ(installed.Terminate(), 0);
}

}  // namespace
}  // namespace dizide::test
