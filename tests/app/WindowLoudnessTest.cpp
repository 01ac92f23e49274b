// SPDX-License-Identifier: MIT
// The loudness line of a load: measured off the GUI thread and appended
// once done, after the load's own lines; a new load or the window's end
// before then drops the line of the file measured so far. Without a sound
// device: the player loads at 44100 Hz.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "app/WindowTestSupport.h"
#include "support/EventLoopWait.h"
#include "support/TempDir.h"
#include "support/rig/AudioRig.h"

namespace dizide::test {
namespace {

constexpr int kRate = 44100;  // Hz, the player's rate without a device
constexpr auto kTimeout = std::chrono::seconds(30);
const std::string kLineOfMinus23 =
    "Loudness: integrated -23,0 LUFS, range 0,0 LU, true peak -23,0 dBTP (L -23,0, R -23,0), sample peak -23,0 dBFS";

bool IsLoudnessLine(const std::string& line) { return line.starts_with("Loudness: "); }

std::vector<std::string> LoudnessLines(const TForm1& window) {
  std::vector<std::string> lines;
  std::ranges::copy_if(LogLines(window), std::back_inserter(lines), IsLoudnessLine);
  return lines;
}

class WindowLoudnessTest : public testing::Test {
 protected:
  void SetUp() override {
    ShownMessages().clear();
    Window = ShowWindow();
    ASSERT_TRUE(HandlePosted());  // LM_AUTOSTART finds no Demo.wav
  }

  // A 1 kHz stereo sine at levelDbfs, seconds long.
  std::string Tone(const std::string& name, double levelDbfs, double seconds) {
    const std::string path = FFolder.File(name);
    WriteWav(path, {.SampleRate = kRate,
                    .Frames = static_cast<int64_t>(seconds * kRate),
                    .Generator = [levelDbfs](int64_t f, int) { return ToneSample(f, kRate, 1000.0, levelDbfs); }});
    return path;
  }

  TAudioEnvironment FNoDevice;
  TTempDir FFolder;
  std::unique_ptr<TForm1> Window;
};

TEST_F(WindowLoudnessTest, TheLineFollowsTheLoadsLinesOnceMeasured) {
  const std::string tone = Tone("tone.wav", -23.0, 20.0);
  ASSERT_EQ(Window->LoadAudioFile(tone), 0);
  std::vector<std::string> expected = LogLines(*Window);
  EXPECT_EQ(expected.back(), "") << "the load's own lines end as they did";
  ASSERT_TRUE(WaitUntil([&] { return !LoudnessLines(*Window).empty(); }, kTimeout));
  expected.push_back(kLineOfMinus23);
  EXPECT_EQ(LogLines(*Window), expected);
}

// The second load comes while the first file is measured (or its result
// waits in the queue): only the second file's line appears, after its own
// load lines. A load that fails drops the line as well.
TEST_F(WindowLoudnessTest, ANewLoadDropsTheLineOfTheFileBefore) {
  const std::string first = Tone("first.wav", -33.0, 20.0);
  const std::string second = Tone("second.wav", -23.0, 20.0);
  const std::string bad = FFolder.File("bad.wav");
  std::ofstream(bad) << "no sound file";

  ASSERT_EQ(Window->LoadAudioFile(first), 0);
  ASSERT_EQ(Window->LoadAudioFile(second), 0);
  ASSERT_TRUE(WaitUntil([&] { return !LoudnessLines(*Window).empty(); }, kTimeout));
  ASSERT_TRUE(HandlePosted());  // a line of the first file would have come before the second's
  const std::vector<std::string> lines = LogLines(*Window);
  EXPECT_EQ(LoudnessLines(*Window), std::vector<std::string>{kLineOfMinus23});
  const auto secondLoad = std::ranges::find(lines, ">> " + second + " <<");
  EXPECT_LT(secondLoad, std::ranges::find(lines, kLineOfMinus23));

  ASSERT_EQ(Window->LoadAudioFile(first), 0);
  EXPECT_NE(Window->LoadAudioFile(bad), 0);
  ASSERT_TRUE(HandlePosted());
  EXPECT_EQ(LoudnessLines(*Window).size(), 1u) << "the failed load cancelled the first file's measurement";
}

// The window's end cancels the measurement and waits for it; its result
// never reaches the window that is gone.
TEST_F(WindowLoudnessTest, TheWindowsEndCancelsTheMeasurement) {
  ASSERT_EQ(Window->LoadAudioFile(Tone("long.wav", -23.0, 60.0)), 0);
  Window.reset();
  EXPECT_TRUE(HandlePosted());
}

}  // namespace
}  // namespace dizide::test
