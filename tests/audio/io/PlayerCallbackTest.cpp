// SPDX-License-Identifier: MIT
// PlayerCallback invoked directly, as PortAudio would, on a player whose
// stream could not open (no device): the test is the callback's only caller.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>
#include <vector>

#include "audio/buffer/LastOutputBuffer.h"
#include "audio/io/MainWindowMessages.h"
#include "audio/io/PlayerTestSupport.h"
#include "platform/Application.h"
#include "support/TempDir.h"
#include "support/rig/AudioRig.h"

namespace dizide::test {
namespace {

class PlayerCallbackTest : public testing::Test {
 protected:
  // Fills the output like PortAudio's thread would, at stream time seconds.
  void Invoke(PaStreamCallbackFlags flags = 0, double seconds = 0.0, const void* input = nullptr) {
    PaStreamCallbackTimeInfo time{0.0, seconds, seconds};
    EXPECT_EQ(PlayerCallback(input, Out.data(), kFramesPerBuffer, &time, flags,
                             static_cast<TBasicPortAudioIO*>(&Player)),
              paContinue);
  }

  // Loads a WAV of buffers whole buffers.
  void Load(int64_t buffers) {
    WritePlayerWav(Dir.File("t.wav"), buffers * kFramesPerBuffer);
    ASSERT_EQ(Player.Player_LoadFile(Dir.File("t.wav")), 0);
    ASSERT_EQ(Player.Player_LastBuffer(), static_cast<uint32_t>(buffers - 1));
  }

  const int16_t* BufferOfFile(uint32_t index) const {
    return Player.AudioFile->AudioData.Data.get() + index * kSamplesPerBuffer;
  }

  bool OutIs(const int16_t* expected) const {
    return std::equal(Out.begin(), Out.end(), expected);
  }

  TAudioEnvironment NoDevice;
  TTempDir Dir;
  TMainWindowStandIn Window;
  TDizidePortAudioIO Player{nullptr, PlayerCallback};
  std::vector<int16_t> Out = std::vector<int16_t>(kSamplesPerBuffer, -1);
  const std::vector<int16_t> Silence = std::vector<int16_t>(kSamplesPerBuffer, 0);
};

// PortAudio's clock at the first invocation, as a clock counting from the
// epoch reads it: the origin of the stream time.
constexpr double kFirstCallbackTime = 1797943200.25;

TEST_F(PlayerCallbackTest, StatusFlagsArePostedAndLoggedOnlyWhenSet) {
  EXPECT_TRUE(HandlePosted());
  Window.Messages.clear();
  Invoke(0, kFirstCallbackTime);
  Invoke(4, kFirstCallbackTime + 12.4);
  EXPECT_TRUE(HandlePosted());
  EXPECT_EQ(Window.Messages, (std::vector<TPostedMessage>{{LM_STATUSFLAGS, 4, 12}}));
  EXPECT_EQ(Window.LogLines, std::vector<std::string>{"PAStatusFlags = 00000004"});
  EXPECT_EQ(Player.PA_TimeStr(), "0:00:12");

  Window.Messages.clear();
  Window.LogLines.clear();
  Invoke(0, kFirstCallbackTime + 13.0);
  EXPECT_TRUE(HandlePosted());
  EXPECT_TRUE(Window.Messages.empty());
  EXPECT_TRUE(Window.LogLines.empty());
  EXPECT_EQ(Player.PA_TimeStr(), "0:00:13");
}

TEST_F(PlayerCallbackTest, TheStatusFlagsLineHasAtLeastEightUppercaseHexDigits) {
  const struct {
    PaStreamCallbackFlags Flags;
    const char* Line;
  } cases[] = {
      {paInputUnderflow, "PAStatusFlags = 00000001"},
      {paPrimingOutput | paOutputOverflow, "PAStatusFlags = 00000018"},
      {0x1F0, "PAStatusFlags = 000001F0"},
      {0xFFFFFFFF, "PAStatusFlags = FFFFFFFF"},
      {PaStreamCallbackFlags{1} << 32, "PAStatusFlags = 100000000"},
      {~PaStreamCallbackFlags{0}, "PAStatusFlags = FFFFFFFFFFFFFFFF"},
  };
  std::vector<std::string> expected;
  for (const auto& c : cases) {
    Invoke(c.Flags);
    expected.push_back(c.Line);
  }
  EXPECT_TRUE(HandlePosted());
  EXPECT_EQ(Window.LogLines, expected);
}

TEST_F(PlayerCallbackTest, WithoutMainWindowFlagsAreLoggedButNothingIsPosted) {
  Application::SetMainFormHandle(0);
  Invoke(paOutputUnderflow | paInputOverflow, 1.0);
  EXPECT_TRUE(HandlePosted());
  EXPECT_TRUE(Window.Messages.empty());
  EXPECT_EQ(Window.LogLines, std::vector<std::string>{"PAStatusFlags = 00000006"});
}

// Whole seconds since the first usable time of the stream, whatever the
// origin of PortAudio's clock; 0 for a time that means nothing.
TEST_F(PlayerCallbackTest, StreamTimeCountsWholeSecondsFromTheFirstCallback) {
  const struct {
    const char* Name;
    double Origin;
  } origins[] = {{"epoch_based", kFirstCallbackTime}, {"zero_based", 0.0}, {"negative", -40.5}};
  for (const auto& o : origins) {
    SCOPED_TRACE(o.Name);
    Player.PAConfig.StreamTimeOrigin.store(std::nan(""));  // as a new start does
    const struct {
      double Seconds;  // PortAudio's clock; NaN before the first usable time
      const char* Text;
    } times[] = {{std::nan(""), "0:00:00"}, {o.Origin, "0:00:00"},
                 {o.Origin + 12.4, "0:00:12"}, {o.Origin + 12.6, "0:00:13"},
                 {o.Origin + 3725.0, "1:02:05"}, {o.Origin - 3.0, "0:00:00"},
                 {1e300, "0:00:00"}, {std::nan(""), "0:00:00"},
                 {-std::numeric_limits<double>::infinity(), "0:00:00"},
                 {o.Origin + 59.0, "0:00:59"}};
    for (const auto& c : times) {
      Invoke(0, c.Seconds);
      EXPECT_EQ(Player.PA_TimeStr(), c.Text) << c.Seconds;
    }
  }
}

// What an invocation outputs besides a buffer of the file.
constexpr int kInput = -1;    // the input it was given
constexpr int kSilence = -2;  // silence: it was given no input

struct TPassCase {
  const char* Name;
  int64_t Buffers;
  bool Repeat;
  std::vector<int> Played;  // buffer index, kInput or kSilence per invocation
  int EndOfData;            // LM_ENDOFDATA posted
  uint32_t PosAfter;        // Player_BufferPos afterwards
};

// After the end of a pass without repeat, until the window stops the
// player, the output is what a stopped player outputs.
TEST_F(PlayerCallbackTest, EachPassPlaysBuffersZeroToLastOnce) {
  const TPassCase cases[] = {
      {"last3_once_then_as_stopped", 4, false, {0, 1, 2, 3, kInput, kSilence, kInput}, 1, 0},
      {"last3_repeat", 4, true, {0, 1, 2, 3, 0, 1}, 0, 2},
      {"last0_once_then_as_stopped", 1, false, {0, kSilence, kInput}, 1, 0},
      {"last0_repeat", 1, true, {0, 0, 0}, 0, 0},
  };
  const std::vector<int16_t> input(kSamplesPerBuffer, 321);
  for (const TPassCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Load(c.Buffers);
    Player.Player_SetRepeatPlay(c.Repeat);
    Player.Player_SetFinished(false);
    Player.Player_Start();
    for (std::size_t i = 0; i < c.Played.size(); ++i) {
      const int played = c.Played[i];
      Invoke(0, 0.0, played == kSilence ? nullptr : input.data());
      const int16_t* expected =
          played == kInput ? input.data() : played == kSilence ? Silence.data() : BufferOfFile(played);
      EXPECT_TRUE(OutIs(expected)) << "invocation " << i;
    }
    Player.Player_Stop();
    EXPECT_TRUE(HandlePosted());
    EXPECT_EQ(Window.Count(LM_ENDOFDATA), c.EndOfData);
    EXPECT_EQ(Player.Player_Finished(), c.EndOfData > 0);
    EXPECT_EQ(Player.Player_BufferPos(), c.PosAfter);
    if (c.EndOfData > 0) {
      EXPECT_EQ(Window.Messages.back(), (TPostedMessage{LM_ENDOFDATA, 0, 0}));
    }
    Window.Messages.clear();
  }
}

// Play after the end starts a new pass from buffer 0, whether or not the
// window rewound and cleared Finished first.
TEST_F(PlayerCallbackTest, PlayAfterTheEndStartsANewPass) {
  const struct {
    const char* Name;
    bool WindowRewinds;
  } cases[] = {{"as_the_window_stops", true}, {"stop_and_play_only", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    Load(3);
    Player.Player_SetFinished(false);
    Player.Player_Start();
    for (int i = 0; i < 5; ++i) Invoke();
    EXPECT_TRUE(OutIs(Silence.data()));
    Player.Player_Stop();
    if (c.WindowRewinds) {
      Player.Player_Rewind();
      Player.Player_SetFinished(false);
    }
    Player.Player_Start();
    for (uint32_t b = 0; b < 3; ++b) {
      Invoke();
      EXPECT_TRUE(OutIs(BufferOfFile(b))) << "buffer " << b;
    }
    Invoke();
    EXPECT_TRUE(OutIs(Silence.data()));
    Player.Player_Stop();
    EXPECT_TRUE(HandlePosted());
    EXPECT_EQ(Window.Count(LM_ENDOFDATA), 2);
    Window.Messages.clear();
  }
}

TEST_F(PlayerCallbackTest, StoppedPassesInputOrSilenceAndResumesWhereItStopped) {
  Load(8);
  Player.Player_Start();
  for (int i = 0; i < 5; ++i) Invoke();
  Player.Player_Stop();
  EXPECT_EQ(Player.Player_BufferPos(), 5u);

  const std::vector<int16_t> input(kSamplesPerBuffer, 321);
  Invoke(0, 0.0, input.data());
  EXPECT_TRUE(OutIs(input.data()));
  Invoke();
  EXPECT_TRUE(OutIs(Silence.data()));
  EXPECT_EQ(Player.Player_BufferPos(), 5u);

  Player.Player_Start();
  EXPECT_EQ(Player.Player_CurrentBuffer(), BufferOfFile(5));
  Invoke();
  EXPECT_TRUE(OutIs(BufferOfFile(5)));
  Player.Player_Stop();
  Player.Player_Rewind();
  EXPECT_EQ(Player.Player_BufferPos(), 0u);
  Player.Player_SetBufferPos(7);
  EXPECT_EQ(Player.Player_BufferPos(), 7u);
  // Beyond the last buffer the callback would read past the block.
  Player.Player_SetBufferPos(8);
  EXPECT_EQ(Player.Player_BufferPos(), 7u);
}

TEST_F(PlayerCallbackTest, NothingLoadedPlaysInputOrSilenceAndNeverEnds) {
  Player.Player_Start();
  const std::vector<int16_t> input(kSamplesPerBuffer, -5);
  Invoke(0, 0.0, input.data());
  EXPECT_TRUE(OutIs(input.data()));
  Invoke();
  EXPECT_TRUE(OutIs(Silence.data()));
  Player.Player_SetBufferPos(3);
  EXPECT_EQ(Player.Player_BufferPos(), 0u);
  EXPECT_EQ(Player.Player_CurrentBuffer(), nullptr);
  EXPECT_EQ(Player.Player_LastBuffer(), 0u);
  EXPECT_TRUE(HandlePosted());
  EXPECT_EQ(Window.Count(LM_ENDOFDATA), 0);
  EXPECT_FALSE(Player.Player_Finished());
}

TEST_F(PlayerCallbackTest, PublishesACopyOfTheOutputUnlessBusy) {
  Load(2);
  Player.Player_Start();
  Invoke();
  const int16_t* published = LastOutputBuffer.Get();
  ASSERT_NE(published, nullptr);
  EXPECT_NE(published, Out.data());
  EXPECT_TRUE(std::equal(Out.begin(), Out.end(), published));

  // A fill already running: this invocation touches neither the output nor
  // the published block.
  const uint64_t count = LastOutputBuffer.PublishCount();
  CallbackBusy.store(true);
  std::fill(Out.begin(), Out.end(), 77);
  Invoke();
  CallbackBusy.store(false);
  EXPECT_TRUE(std::all_of(Out.begin(), Out.end(), [](int16_t s) { return s == 77; }));
  EXPECT_EQ(LastOutputBuffer.PublishCount(), count);
  EXPECT_EQ(Player.Player_BufferPos(), 1u);

  // Without a player the output is published as it is.
  std::fill(Out.begin(), Out.end(), 9);
  EXPECT_EQ(PlayerCallback(nullptr, Out.data(), kFramesPerBuffer, nullptr, 0, nullptr), paContinue);
  EXPECT_EQ(LastOutputBuffer.Get()[0], 9);
}

TEST_F(PlayerCallbackTest, ReportsTheLoadedFile) {
  Load(3);
  EXPECT_EQ(Player.Player_FramesPerBuffer(), 512u);
  EXPECT_EQ(Player.Player_FileSampleRate(), 44100u);
  SF_INFO info{};
  Player.Player_GetSfInfo(info);
  EXPECT_EQ(info.frames, 3 * kFramesPerBuffer);
  EXPECT_EQ(info.channels, 2);
  std::string version;
  Player.Player_SampleRateLibVersion(version);
  EXPECT_EQ(version.rfind("SampleRate.dll Version = libsamplerate-", 0), 0u) << version;
}

// A fill that began before Player_Stop may still copy from the block and
// move the position: load, rewind and seek wait until it has ended, so it
// neither reads a freed block nor undoes the new position.
TEST_F(PlayerCallbackTest, LoadRewindAndSeekWaitForARunningFill) {
  Load(4);
  const struct {
    const char* Name;
    std::function<void()> Operation;
  } operations[] = {
      {"load", [&] { EXPECT_EQ(Player.Player_LoadFile(Dir.File("t.wav")), 0); }},
      {"rewind", [&] { Player.Player_Rewind(); }},
      {"seek", [&] { Player.Player_SetBufferPos(2); }},
  };
  for (const auto& op : operations) {
    SCOPED_TRACE(op.Name);
    CallbackBusy.store(true);
    std::atomic<bool> done{false};
    std::thread gui([&] {
      op.Operation();
      done.store(true);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(done.load());
    CallbackBusy.store(false);
    gui.join();
    EXPECT_TRUE(done.load());
  }
  EXPECT_TRUE(HandlePosted());
  EXPECT_TRUE(Window.LogLines.empty()) << Window.LogLines.front();
}

// A fill that never ends (an audio thread stopped in a debugger) holds the
// GUI thread up for a while only: the operation goes on and the log says so.
TEST_F(PlayerCallbackTest, AFillThatDoesNotEndIsWaitedForBoundedAndLogged) {
  Load(4);
  Player.Player_SetBufferPos(3);
  CallbackBusy.store(true);
  Player.Player_Rewind();
  CallbackBusy.store(false);
  EXPECT_EQ(Player.Player_BufferPos(), 0u);
  EXPECT_TRUE(HandlePosted());
  EXPECT_EQ(Window.LogLines, std::vector<std::string>{"The audio callback did not finish its buffer within 2 s: "
                                                      "the player went on without waiting for it"});
}

}  // namespace
}  // namespace dizide::test
