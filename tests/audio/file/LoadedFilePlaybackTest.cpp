// SPDX-License-Identifier: MIT
// What the player plays on the ALSA capture device after a load, byte for
// byte: every kind of sound file plays as an independent decode of it says
// (converted to the stream's rate with one src_simple call where its rate
// differs), whatever its name; and a load that fails or is cancelled says why
// in words and leaves the file loaded before playing from where it stood
// (the window's box and log line for each such failure, and unreadable
// files, are in the bad input test).
#include <gtest/gtest.h>
#include <mpg123.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "audio/file/LoadOutcome.h"
#include "audio/io/PlayerTestSupport.h"
#include "support/TempDir.h"
#include "support/fixtures/AudioFixtures.h"
#include "support/fixtures/IndependentDecode.h"

namespace dizide::test {
namespace {

constexpr int kStreamRate = 44100;  // Hz, the capture device's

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
  // the last one of block (numBuffers whole buffers), once and in order.
  testing::AssertionResult PlaysFromBufferToTheEnd(uint32_t first, const std::vector<int16_t>& block,
                                                   uint32_t numBuffers) {
    const std::size_t from = Alsa.Samples().size();
    std::atomic<bool> stopped{false};
    const bool ended = Play(StopAtTheEnd(stopped), [&] { return stopped.load(); });
    Alsa.SetBeforeRead({});
    if (!ended) return testing::AssertionFailure() << "the end of the data was never reached";
    if (!Alsa.WaitForPlayed(kTimeout))
      return testing::AssertionFailure() << "the capture stopped";
    EXPECT_TRUE(HandlePosted());
    const std::vector<int16_t> capture = Alsa.Samples();
    std::size_t sample = from;
    const std::size_t matched = MatchBuffers(capture, sample, block.data(), numBuffers, first, numBuffers - first);
    if (matched != numBuffers - first)
      return testing::AssertionFailure() << "buffers " << first << " to " << numBuffers - 1 << ": only " << matched
                                         << " played as in the file";
    return testing::AssertionSuccess();
  }
  testing::AssertionResult PlaysFromBufferToTheEnd(uint32_t first) {
    return PlaysFromBufferToTheEnd(first, PlayerBlock(), kFileBuffers);
  }
};

// A file of one kind, and how the test decodes it on its own.
struct TKindCase {
  const char* Name;
  const char* FileName;
  std::function<void(const std::string& path)> Make;
  // The test's own decode of the file at its own rate.
  std::function<TDecodedFile(const std::string& path)> Decode;
  int Major;  // the major format the report names: libsndfile's, or our MP3 code's
};

class EveryKindPlayback : public LoadedFilePlaybackTest, public testing::WithParamInterface<TKindCase> {};

// The whole buffers the player must play of the test's decode. At the
// stream's rate in stereo an MP3 plays each read of the decoder as a whole
// buffer, its final one padded with silence: numBuffers then comes from the
// player and the decode is padded to it.
std::vector<int16_t> ExpectedBlock(const TKindCase& c, const TDecodedFile& decoded, uint32_t& numBuffers) {
  const bool mp3AsDecoded = c.Major == (kMp3FormatCode & SF_FORMAT_TYPEMASK) &&
                            decoded.SampleRate == kStreamRate && decoded.Channels == 2;
  if (!mp3AsDecoded) {
    std::vector<int16_t> block = PlayedBuffers(decoded, kStreamRate);
    numBuffers = static_cast<uint32_t>(block.size() / kSamplesPerBuffer);
    return block;
  }
  std::vector<int16_t> block = decoded.Samples;
  EXPECT_GE(size_t{numBuffers} * kSamplesPerBuffer, block.size()) << "every decoded sample plays";
  EXPECT_LT(size_t{numBuffers - 1} * kSamplesPerBuffer, block.size() + kSamplesPerBuffer)
      << "one padded buffer at most";
  block.resize(size_t{numBuffers} * kSamplesPerBuffer, 0);
  return block;
}

TEST_P(EveryKindPlayback, PlaysExactlyWhatAnIndependentDecodeGives) {
  const TKindCase& c = GetParam();
  const std::string path = Dir.File(c.FileName);
  c.Make(path);
  const TDecodedFile decoded = c.Decode(path);
  ASSERT_GT(decoded.Frames(), 0);

  ASSERT_EQ(Player->Player_LoadFile(path), 0) << LoadFailureText(Player->Player_LastLoad(), path).What;

  EXPECT_TRUE(Window.MessageBoxes.empty()) << Window.MessageBoxes.front();
  SF_INFO info{};
  Player->Player_GetSfInfo(info);
  EXPECT_EQ(info.format & SF_FORMAT_TYPEMASK, c.Major) << "reported as what it is";
  EXPECT_EQ(info.frames, decoded.Frames()) << "the report counts the frames decoded";
  EXPECT_EQ(info.channels, decoded.Channels);
  EXPECT_EQ(Player->Player_FileSampleRate(), static_cast<uint32_t>(decoded.SampleRate));
  uint32_t numBuffers = Player->Player_LastBuffer() + 1;
  const std::vector<int16_t> block = ExpectedBlock(c, decoded, numBuffers);
  ASSERT_EQ(Player->Player_LastBuffer() + 1, numBuffers);
  EXPECT_TRUE(PlaysFromBufferToTheEnd(0, block, numBuffers));
}

bool IsLossy(int format) {
  const int subtype = format & SF_FORMAT_SUBMASK;
  return subtype == SF_FORMAT_VORBIS || subtype == SF_FORMAT_OPUS;
}

// A file of about 0.3 s written by libsndfile in format: of NonSilentSample
// frames, so that its first frame shows in the capture, or of a sine that
// lossy encoders keep close.
std::function<void(const std::string&)> SoundFile(int format, int rate = kStreamRate, int channels = 2) {
  return [=](const std::string& path) {
    TSampleGenerator generator = NonSilentSample;
    if (IsLossy(format)) generator = [rate](int64_t f, int ch) { return SineSample(f, ch, rate); };
    WriteWav(path, {.SampleRate = rate, .Channels = channels, .Frames = rate * 3 / 10, .Format = format,
                    .Generator = generator});
  };
}

std::function<void(const std::string&)> Mp3File(int rate, int channels) {
  return [=](const std::string& path) { WriteMp3(path, {.SampleRate = rate, .Channels = channels, .Seconds = 0.4}); };
}

std::function<TDecodedFile(const std::string&)> ByMpg123(int rate, int channels) {
  return [=](const std::string& path) { return DecodeWithMpg123(path, channels, rate); };
}

TKindCase SndFileKind(const char* name, const char* fileName, int format, int rate = kStreamRate, int channels = 2) {
  return {name, fileName, SoundFile(format, rate, channels), DecodeWithSndFile, format & SF_FORMAT_TYPEMASK};
}

TKindCase Mp3Kind(const char* name, const char* fileName, int rate, int channels) {
  return {name, fileName, Mp3File(rate, channels), ByMpg123(rate, channels), kMp3FormatCode & SF_FORMAT_TYPEMASK};
}

INSTANTIATE_TEST_SUITE_P(
    Files, EveryKindPlayback,
    testing::Values(
        SndFileKind("flac", "a.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16),
        SndFileKind("ogg_vorbis", "a.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS),
        SndFileKind("opus_48000", "a.opus", SF_FORMAT_OGG | SF_FORMAT_OPUS, 48000),
        SndFileKind("aiff_24_bit", "a.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_24),
        SndFileKind("caf", "a.caf", SF_FORMAT_CAF | SF_FORMAT_PCM_16),
        SndFileKind("w64", "a.w64", SF_FORMAT_W64 | SF_FORMAT_PCM_16),
        SndFileKind("rf64", "a.rf64", SF_FORMAT_RF64 | SF_FORMAT_PCM_24),
        SndFileKind("au", "a.au", SF_FORMAT_AU | SF_FORMAT_PCM_16),
        SndFileKind("wavex_six_channels", "a.wav", SF_FORMAT_WAVEX | SF_FORMAT_PCM_16, kStreamRate, 6),
        SndFileKind("flac_mono_8000", "a.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 8000, 1),
        SndFileKind("wav_192000", "a.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 192000),
        SndFileKind("aiff_named_wav", "aiff.wav", SF_FORMAT_AIFF | SF_FORMAT_PCM_16),
        SndFileKind("wav_named_mp3", "wav.mp3", SF_FORMAT_WAV | SF_FORMAT_PCM_16),
        TKindCase{"sox_wavex_pcm24", "sox.wav",
                  [](const std::string& p) { WriteWavThroughSox(p, PlayerFixture(), {"-b", "24"}); },
                  DecodeWithSndFile, SF_FORMAT_WAVEX},
        Mp3Kind("mp3_stereo_22050", "a.mp3", 22050, 2), Mp3Kind("mp3_mono_22050", "a.mp3", 22050, 1),
        Mp3Kind("mp3_stereo_32000", "a.mp3", 32000, 2), Mp3Kind("mp3_mono_32000", "a.mp3", 32000, 1),
        Mp3Kind("mp3_stereo_44100", "a.mp3", 44100, 2), Mp3Kind("mp3_mono_44100", "a.mp3", 44100, 1),
        Mp3Kind("mp3_stereo_48000", "a.mp3", 48000, 2), Mp3Kind("mp3_mono_48000", "a.mp3", 48000, 1),
        Mp3Kind("mp3_named_wav", "mp3.wav", 44100, 2), Mp3Kind("mp3_named_flac", "mp3.flac", 48000, 1)),
    [](const auto& info) { return std::string(info.param.Name); });

struct TFailedLoadCase {
  const char* Name;
  std::function<std::string(TTempDir& dir)> Make;  // the file that fails, its path
  bool Cancel;                                     // the progress receiver cancels at half way
  int32_t Result;
  // What the failure says after the quoted file name, or its start when it
  // ends with a library's own words; nothing for a cancel.
  const char* What;
};

class KeptAfterAFailedLoad : public LoadedFilePlaybackTest, public testing::WithParamInterface<TFailedLoadCase> {};

// Stopped at buffer 5 of a good file, the user loads another that fails or
// is cancelled: the load says why, and Play goes on from buffer 5 of the good
// file, every byte of it.
TEST_P(KeptAfterAFailedLoad, SaysWhyAndPlaysTheFileLoadedBeforeFromWhereItStood) {
  const TFailedLoadCase& c = GetParam();
  const std::string good = Dir.File("good.wav");
  WriteWav(good, PlayerFixture());
  ASSERT_EQ(Player->Player_LoadFile(good), 0);
  Player->Player_SetBufferPos(5);
  SF_INFO before{};
  Player->Player_GetSfInfo(before);
  const std::string path = c.Make(Dir);

  const int32_t result =
      Player->Player_LoadFile(path, [&](const std::string&, int percent) { return !c.Cancel || percent < 50; });

  EXPECT_EQ(result, c.Result);
  EXPECT_TRUE(Window.MessageBoxes.empty()) << "the window shows the words, not the player";
  if (c.What != nullptr) {
    const std::string what = LoadFailureText(Player->Player_LastLoad(), path).What;
    EXPECT_EQ(what.rfind("\"" + path + "\" " + c.What, 0), 0u) << what;
    EXPECT_EQ(what.find("()"), std::string::npos) << "no function names: " << what;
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

// name in dir holding bytes.
std::string FileOf(TTempDir& dir, const std::string& name, const std::string& bytes) {
  std::ofstream(dir.File(name), std::ios::binary) << bytes;
  return dir.File(name);
}

const char* const kNotSound = "is not a sound file that libsndfile or libmpg123 can read.";

INSTANTIATE_TEST_SUITE_P(
    Loads, KeptAfterAFailedLoad,
    testing::Values(
        TFailedLoadCase{"missing", [](TTempDir& d) { return d.File("missing.wav"); }, false, -1,
                        "cannot be read: No such file or directory."},
        TFailedLoadCase{"folder", [](TTempDir& d) { return d.Path(); }, false, -1, "is a folder."},
        TFailedLoadCase{"empty", [](TTempDir& d) { return FileOf(d, "empty.wav", ""); }, false, -1, "is empty."},
        TFailedLoadCase{"text", [](TTempDir& d) { return FileOf(d, "notes.txt", "Take 3 was the best.\n"); }, false,
                        -1, kNotSound},
        TFailedLoadCase{"truncated_flac",
                        [](TTempDir& d) {
                          WriteTruncatedFlac(d.File("cut.flac"));
                          return d.File("cut.flac");
                        },
                        false, -1, "cannot be read: "},
        TFailedLoadCase{"ogg_with_a_broken_page",
                        [](TTempDir& d) {
                          WriteOggWithABrokenPage(d.File("broken.ogg"));
                          return d.File("broken.ogg");
                        },
                        false, -1, "cannot be read: "},
        TFailedLoadCase{"mp3_of_no_frames",
                        [](TTempDir& d) { return FileOf(d, "tag.mp3", std::string("ID3\x04\0\0\0\0\0\x10", 10) +
                                                                          std::string(16, '\0')); },
                        false, MPG123_DONE, kNotSound},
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
                        true, kLoadCancelled, nullptr}),
    [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
}  // namespace dizide::test
