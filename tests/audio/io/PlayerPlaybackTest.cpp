// SPDX-License-Identifier: MIT
// The player on the ALSA capture device: every buffer of the file reaches
// the device once, in order and frame-aligned, with nothing but silence
// around it. The capture is read at a pace; a rule on the reader thread
// plays the window's part (stop at the end, stop at a buffer) between two
// reads, while the stream waits for the capture to drain.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>

#include "audio/io/MainWindowMessages.h"
#include "audio/io/PlayerTestSupport.h"
#include "support/rig/AudioRig.h"

namespace dizide::test {
namespace {

class PlayerPlaybackTest : public TPlayerOnCaptureTest {
 protected:
  void TearDown() override {
    TPlayerOnCaptureTest::TearDown();
    EXPECT_TRUE(Window.MessageBoxes.empty()) << Window.MessageBoxes.front();
  }

  void Load() {
    WritePlayerWav(Dir.File("t.wav"), kFileFrames);
    ASSERT_EQ(Player->Player_LoadFile(Dir.File("t.wav")), 0);
    ASSERT_EQ(Player->Player_LastBuffer(), kFileBuffers - 1);
  }

  // The capture once the device has handed over everything played so far.
  std::vector<int16_t> FlushedCapture() {
    EXPECT_TRUE(Alsa.WaitForPlayed(kTimeout));
    EXPECT_TRUE(HandlePosted());
    return Alsa.Samples();
  }

  const int16_t* Block() const { return Player->AudioFile->AudioData.Data.get(); }
};

TEST_F(PlayerPlaybackTest, PlaysEveryBufferOnceInOrder) {
  Load();
  std::atomic<bool> stopped{false};
  ASSERT_TRUE(Play(StopAtTheEnd(stopped), [&] { return stopped.load() && Window.Count(LM_ENDOFDATA) >= 1; }));
  const std::vector<int16_t> capture = FlushedCapture();

  // Buffers 0 to LastBuffer, then silence: nothing of the file plays
  // between the end and the stop.
  std::size_t sample = 0;
  EXPECT_EQ(MatchBuffers(capture, sample, Block(), kFileBuffers, 0), kFileBuffers);
  EXPECT_TRUE(SilentFrom(capture, sample));
  EXPECT_EQ(Player->Player_BufferPos(), 0u);
  EXPECT_EQ(Window.Count(LM_ENDOFDATA), 1);
  EXPECT_TRUE(Player->Player_Finished());
}

TEST_F(PlayerPlaybackTest, RepeatPlaysPassAfterPassWithoutEndMessage) {
  Load();
  Player->Player_SetRepeatPlay(true);
  const std::size_t passBytes = kFileBuffers * kBufferBytes;
  std::atomic<bool> stopped{false};
  ASSERT_TRUE(Play(
      [&](TDizidePortAudioIO& p) {
        if (Alsa.BytesRead() > 3 * passBytes && !stopped.load()) {
          StopAndSettle(p);
          stopped.store(true);
        }
      },
      [&] { return stopped.load(); }));
  const std::vector<int16_t> capture = FlushedCapture();

  std::size_t sample = 0;
  const std::size_t played = MatchBuffers(capture, sample, Block(), kFileBuffers, 0);
  EXPECT_GE(played, 2 * kFileBuffers);
  EXPECT_EQ(played % kFileBuffers, Player->Player_BufferPos());
  EXPECT_TRUE(SilentFrom(capture, sample));
  EXPECT_EQ(Window.Count(LM_ENDOFDATA), 0);
  EXPECT_FALSE(Player->Player_Finished());
}

// The window is held back (its events wait) for three passes' worth of the
// stream before it stops the player: without repeat the capture holds one
// pass and then only silence, with repeat the passes follow each other.
TEST_F(PlayerPlaybackTest, AWindowThatStopsLateHearsNothingAfterTheEnd) {
  const std::size_t passBytes = kFileBuffers * kBufferBytes;
  const struct {
    const char* Name;
    bool Repeat;
  } cases[] = {{"once", false}, {"repeat", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    Load();
    Player->Player_SetRepeatPlay(c.Repeat);
    Player->Player_SetFinished(false);
    Window.Messages.clear();
    Alsa.SetBeforeRead({});
    const std::size_t start = Alsa.BytesRead();
    Player->Player_Start();
    ASSERT_TRUE(Alsa.WaitForBytes(start + TAlsaCaptureDevice::kLagBytes + 3 * passBytes, kTimeout));
    EXPECT_TRUE(HandlePosted());
    // The window's part: stop on the end of the data, or when the user does.
    EXPECT_EQ(Window.Count(LM_ENDOFDATA), c.Repeat ? 0 : 1);
    EXPECT_EQ(Player->Player_Finished(), !c.Repeat);
    StopAndSettle(*Player);
    const std::vector<int16_t> capture = FlushedCapture();

    std::size_t sample = start / sizeof(int16_t);  // what played before this case
    const std::size_t played = MatchBuffers(capture, sample, Block(), kFileBuffers, 0);
    if (c.Repeat) {
      EXPECT_GE(played, 3 * kFileBuffers);
      EXPECT_EQ(played % kFileBuffers, Player->Player_BufferPos());
    } else {
      EXPECT_EQ(played, kFileBuffers);
      EXPECT_EQ(Player->Player_BufferPos(), 0u);
    }
    EXPECT_TRUE(SilentFrom(capture, sample));
    EXPECT_EQ(Window.Count(LM_ENDOFDATA), c.Repeat ? 0 : 1);
  }
}

TEST_F(PlayerPlaybackTest, StoppedAtBufferFiveResumesThere) {
  Load();
  std::atomic<int> phase{0};  // 1: stopped at stoppedAt, 2: playing on, 3: stopped at the end
  std::atomic<uint32_t> stoppedAt{0};
  ASSERT_TRUE(Play(
      [&](TDizidePortAudioIO& p) {
        if (phase.load() == 0 && p.Player_BufferPos() >= 5) {
          StopAndSettle(p);
          stoppedAt.store(p.Player_BufferPos());
          phase.store(1);
        } else if (phase.load() == 2 && p.Player_Finished()) {
          StopAndSettle(p);
          phase.store(3);
        }
      },
      [&] { return phase.load() == 1; }));
  // Some silence while stopped, then on from where it stopped.
  ASSERT_TRUE(Alsa.WaitForBytes(Alsa.BytesRead() + 32 * 1024, kTimeout));
  phase.store(2);
  Player->Player_Start();
  ASSERT_TRUE(WaitUntil([&] { return phase.load() == 3; }, kTimeout));
  const std::vector<int16_t> capture = FlushedCapture();

  const uint32_t s = stoppedAt.load();
  EXPECT_GE(s, 5u);
  std::size_t sample = 0;
  EXPECT_EQ(MatchBuffers(capture, sample, Block(), kFileBuffers, 0, s), s);
  EXPECT_EQ(MatchBuffers(capture, sample, Block(), kFileBuffers, s),
            kFileBuffers - s + Player->Player_BufferPos());
  EXPECT_TRUE(SilentFrom(capture, sample));
  EXPECT_EQ(Window.Count(LM_ENDOFDATA), 1);
}

TEST_F(PlayerPlaybackTest, NothingLoadedPlaysSilenceAndPostsNothing) {
  const std::size_t before = Alsa.BytesRead();
  ASSERT_TRUE(Play([](TDizidePortAudioIO&) {},
                   [&] { return Alsa.BytesRead() > before + TAlsaCaptureDevice::kLagBytes; }));
  StopAndSettle(*Player);
  const std::vector<int16_t> capture = FlushedCapture();
  EXPECT_GT(capture.size(), TAlsaCaptureDevice::kLagBytes / sizeof(int16_t));
  EXPECT_TRUE(SilentFrom(capture, 0));
  EXPECT_TRUE(Window.Messages.empty());
  EXPECT_TRUE(Window.LogLines.empty());
}

}  // namespace
}  // namespace dizide::test
