// SPDX-License-Identifier: MIT
// What the player plays on the ALSA capture device after a load, byte for
// byte: a WAV with the WAVE_FORMAT_EXTENSIBLE header plays as any WAV, and a
// load that fails or is cancelled leaves the file loaded before playing from
// where it stood.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>

#include "audio/io/PlayerTestSupport.h"
#include "support/TempDir.h"
#include "support/fixtures/AudioFixtures.h"

namespace dizide::test {
namespace {

const char* const kOnlyWav = "This program currently only supports WAV file format. Exit here.";

// A file of NonSilentSample frames; its first two channels are the same
// whatever the channel count.
TWavFixture PlayerFixture(int channels = 2, int format = SF_FORMAT_WAV | SF_FORMAT_PCM_16) {
  return TWavFixture{.Channels = channels, .Frames = kFileFrames, .Format = format, .Generator = NonSilentSample};
}

// The whole buffers that such a file must play: channels 0 and 1.
std::vector<int16_t> PlayerBlock() {
  return ExpectedSamples(TWavFixture{.Frames = int64_t{kFileBuffers} * kFramesPerBuffer, .Generator = NonSilentSample});
}

class LoadedFilePlaybackTest : public TPlayerOnCaptureTest {
 protected:
  // Plays from the player's position to the end of the data, stopping there
  // as the window would, and checks that the capture holds buffers first to
  // the last one of the file, once and in order.
  testing::AssertionResult PlaysFromBufferToTheEnd(uint32_t first) {
    const std::size_t from = Alsa.Samples().size();
    std::atomic<bool> stopped{false};
    const bool ended = Play(StopAtTheEnd(stopped), [&] { return stopped.load(); });
    Alsa.SetBeforeRead({});
    if (!ended) return testing::AssertionFailure() << "the end of the data was never reached";
    if (!Alsa.WaitForPlayed(kTimeout))
      return testing::AssertionFailure() << "the capture stopped";
    TMainWindowStandIn::ProcessPending();
    const std::vector<int16_t> capture = Alsa.Samples();
    const std::vector<int16_t> expected = PlayerBlock();
    std::size_t sample = from;
    const std::size_t matched = MatchBuffers(capture, sample, expected.data(), kFileBuffers, first, kFileBuffers - first);
    if (matched != kFileBuffers - first)
      return testing::AssertionFailure() << "buffers " << first << " to " << kFileBuffers - 1 << ": only " << matched
                                         << " played as in the file";
    return testing::AssertionSuccess();
  }
};

struct TExtensibleCase {
  const char* Name;
  std::function<void(const std::string& path)> Make;
};

class ExtensibleWavPlayback : public LoadedFilePlaybackTest, public testing::WithParamInterface<TExtensibleCase> {};

TEST_P(ExtensibleWavPlayback, LoadsAsAWavAndPlaysItsFirstTwoChannelsExactly) {
  const std::string path = Dir.File("extensible.wav");
  GetParam().Make(path);

  ASSERT_EQ(Player->Player_LoadFile(path), 0);

  EXPECT_TRUE(Window.MessageBoxes.empty()) << Window.MessageBoxes.front();
  SF_INFO info{};
  Player->Player_GetSfInfo(info);
  EXPECT_EQ(info.format & SF_FORMAT_TYPEMASK, SF_FORMAT_WAVEX) << "reported as what it is";
  EXPECT_EQ(Player->Player_LastBuffer(), kFileBuffers - 1);
  EXPECT_TRUE(PlaysFromBufferToTheEnd(0));
}

INSTANTIATE_TEST_SUITE_P(
    Files, ExtensibleWavPlayback,
    testing::Values(
        TExtensibleCase{
            "libsndfile_pcm24_stereo",
            [](const std::string& p) { WriteWav(p, PlayerFixture(2, SF_FORMAT_WAVEX | SF_FORMAT_PCM_24)); }},
        TExtensibleCase{
            "libsndfile_six_channels",
            [](const std::string& p) { WriteWav(p, PlayerFixture(6, SF_FORMAT_WAVEX | SF_FORMAT_PCM_16)); }},
        TExtensibleCase{"sox_pcm24_stereo",
                        [](const std::string& p) { WriteWavThroughSox(p, PlayerFixture(), {"-b", "24"}); }},
        TExtensibleCase{"sox_six_channels", [](const std::string& p) { WriteWavThroughSox(p, PlayerFixture(6), {}); }}),
    [](const auto& info) { return std::string(info.param.Name); });

struct TFailedLoadCase {
  const char* Name;
  std::function<std::string(TTempDir& dir)> Make;  // the file that fails, its path
  bool Cancel;                                     // the progress receiver cancels at half way
  int32_t Result;
  const char* MessageStart;  // the start of the one message box, or null for none
};

class KeptAfterAFailedLoad : public LoadedFilePlaybackTest, public testing::WithParamInterface<TFailedLoadCase> {};

// Stopped at buffer 5 of a good file, the user loads another that fails or
// is cancelled: Play goes on from buffer 5 of the good file, every byte of it.
TEST_P(KeptAfterAFailedLoad, PlaysTheFileLoadedBeforeFromWhereItStood) {
  const TFailedLoadCase& c = GetParam();
  const std::string good = Dir.File("good.wav");
  WriteWav(good, PlayerFixture());
  ASSERT_EQ(Player->Player_LoadFile(good), 0);
  Player->Player_SetBufferPos(5);
  SF_INFO before{};
  Player->Player_GetSfInfo(before);
  const std::string path = c.Make(Dir);

  const int32_t result = Player->Player_LoadFile(path, [&](const std::string&, int percent) {
    return !c.Cancel || percent < 50;
  });

  EXPECT_EQ(result, c.Result);
  if (c.MessageStart == nullptr) {
    EXPECT_TRUE(Window.MessageBoxes.empty()) << Window.MessageBoxes.front();
  } else {
    ASSERT_EQ(Window.MessageBoxes.size(), 1u);
    EXPECT_EQ(Window.MessageBoxes[0].rfind(c.MessageStart, 0), 0u) << Window.MessageBoxes[0];
  }
  EXPECT_EQ(Player->Player_BufferPos(), 5u);
  EXPECT_EQ(Player->Player_LastBuffer(), kFileBuffers - 1);
  EXPECT_EQ(Player->Player_FileSampleRate(), 44100u);
  EXPECT_EQ(Player->AudioFile->FileName, good);
  SF_INFO after{};
  Player->Player_GetSfInfo(after);
  EXPECT_EQ(std::memcmp(&after, &before, sizeof after), 0);
  EXPECT_TRUE(PlaysFromBufferToTheEnd(5));
}

INSTANTIATE_TEST_SUITE_P(
    Loads, KeptAfterAFailedLoad,
    testing::Values(
        TFailedLoadCase{"missing_wav", [](TTempDir& d) { return d.File("missing.wav"); }, false, -1, nullptr},
        TFailedLoadCase{"aiff_named_wav",
                        [](TTempDir& d) {
                          WriteWav(d.File("aiff.wav"), PlayerFixture(2, SF_FORMAT_AIFF | SF_FORMAT_PCM_16));
                          return d.File("aiff.wav");
                        },
                        false, -1, kOnlyWav},
        TFailedLoadCase{"rate_8000_wav",
                        [](TTempDir& d) {
                          WriteWav(d.File("r8000.wav"), {.SampleRate = 8000, .Frames = kFileFrames});
                          return d.File("r8000.wav");
                        },
                        false, -1, nullptr},
        TFailedLoadCase{"cancelled_conversion",
                        [](TTempDir& d) {
                          WriteWav(d.File("r48000.wav"), {.SampleRate = 48000, .Frames = 48000 * 2});
                          return d.File("r48000.wav");
                        },
                        true, kLoadCancelled, nullptr},
        TFailedLoadCase{"cancelled_mp3",
                        [](TTempDir& d) {
                          WriteMp3(d.File("long.mp3"), {.Seconds = 8.0});
                          return d.File("long.mp3");
                        },
                        true, kLoadCancelled, nullptr},
        TFailedLoadCase{"mono_mp3",
                        [](TTempDir& d) {
                          WriteMp3(d.File("mono.mp3"), {.Channels = 1});
                          return d.File("mono.mp3");
                        },
                        false, -3, "CopyRingBufferToFileBuffer()\r"}),
    [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
}  // namespace dizide::test
