// SPDX-License-Identifier: MIT
// The built program: Demo.wav lies beside it, and a TERM signal ends it as
// closing its window does (exit code 0, the stream closed on the way out).
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <sndfile.h>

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

TEST(Program, TermSignalEndsItCleanly) {
  const TJackDummyServer jack(44100);
  QProcess program;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("QT_QPA_PLATFORM", "offscreen");
  program.setProcessEnvironment(environment);
  program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  program.start(kProgram, {});
  ASSERT_TRUE(program.waitForStarted(10000));
  // Long enough for the window to exist and play; how long does not matter.
  ASSERT_FALSE(program.waitForFinished(3000)) << "the program ended by itself";
  program.terminate();
  ASSERT_TRUE(program.waitForFinished(20000));
  EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(program.exitCode(), 0);
}

}  // namespace
}  // namespace dizide::test
