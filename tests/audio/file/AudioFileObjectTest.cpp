// SPDX-License-Identifier: MIT
#include "audio/file/AudioFileObject.h"

#include <gtest/gtest.h>
#include <mpg123.h>
#include <samplerate.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <vector>

#include "platform/MessageBox.h"
#include "platform/TickCount.h"
#include "support/SrcSimpleReference.h"
#include "support/TempDir.h"
#include "support/fixtures/AudioFixtures.h"
#include "support/fixtures/IndependentDecode.h"
#include "support/Sanitized.h"

namespace dizide {
namespace {

using test::ConvertedReference;
using test::kSanitized;
using test::Stereo;
using test::TMp3Fixture;
using test::TWavFixture;

constexpr uint32_t kDeviceRate = 44100;  // Hz

// What bare libmpg123 delivers with one 2048-byte read after another, and
// how many reads it takes up to the first that is not MPG123_OK.
struct TMp3Reference {
  std::vector<uint8_t> Bytes;
  uint32_t Reads = 0;
  int64_t ExpectedFrames = 0;  // the length libmpg123 expects before it reads

  // The block the loader must build: every read a whole buffer, and what the
  // decoder did not deliver silent.
  std::vector<int16_t> Block() const {
    std::vector<int16_t> block(Reads * kSamplesPerBuffer, 0);
    std::memcpy(block.data(), Bytes.data(), Bytes.size());
    return block;
  }
};

TMp3Reference DecodeMp3(const std::string& path) {
  TMp3Reference reference;
  mpg123_handle* handle = mpg123_new(nullptr, nullptr);
  EXPECT_EQ(mpg123_open(handle, path.c_str()), MPG123_OK);
  long rate = 0;
  int channels = 0;
  int encoding = 0;
  EXPECT_EQ(mpg123_getformat(handle, &rate, &channels, &encoding), MPG123_OK);
  mpg123_format_none(handle);
  mpg123_format(handle, rate, channels, encoding);
  reference.ExpectedFrames = mpg123_length(handle);
  uint8_t buffer[kBufferBytes];
  for (int r = MPG123_OK; r == MPG123_OK;) {
    size_t done = 0;
    r = mpg123_read(handle, buffer, sizeof buffer, &done);
    reference.Bytes.insert(reference.Bytes.end(), buffer, buffer + done);
    ++reference.Reads;
  }
  mpg123_close(handle);
  mpg123_delete(handle);
  return reference;
}

size_t OpenFileCount() {
  const std::filesystem::directory_iterator fds("/proc/self/fd");
  return static_cast<size_t>(std::distance(begin(fds), end(fds)));
}

class AudioFileObjectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mpg123_init();  // for the bare-library references, which decode too
    Previous = SetMessageSink([this](const std::string& text) { Messages.push_back(text); });
  }
  void TearDown() override { SetMessageSink(Previous); }

  std::string Wav(const std::string& name, const TWavFixture& fixture) {
    const std::string path = Dir.File(name);
    test::WriteWav(path, fixture);
    return path;
  }
  std::string Mp3(const std::string& name, const TMp3Fixture& fixture) {
    const std::string path = Dir.File(name);
    test::WriteMp3(path, fixture);
    return path;
  }
  std::string GoodWav() { return Wav("good.wav", TWavFixture{.Frames = 4096}); }

  std::vector<int16_t> Data() const {
    const int16_t* data = File.AudioData.Data.get();
    return data == nullptr ? std::vector<int16_t>{} : std::vector<int16_t>(data, data + File.AudioData.DataBytes / 2);
  }
  void ExpectNoData() const {
    EXPECT_EQ(File.AudioData.Data, nullptr);
    EXPECT_EQ(File.AudioData.PlayPos.load(), nullptr);
    EXPECT_EQ(File.AudioData.DataBytes, 0u);
  }
  // What a load that fails must leave as it was: the file loaded before,
  // its block at the same address with the same bytes, where it would play
  // next, and its description.
  struct TLoaded {
    const int16_t* Data;
    std::vector<int16_t> Samples;
    const int16_t* PlayPos;
    int32_t LastBuffer;
    int32_t NumChannels;
    int32_t FormatCode;
    std::string FileName;
    SF_INFO SoundInfo;
    int32_t FileSampleRate;
  };
  TLoaded Loaded() const {
    const TAudioFileInt16& a = File.AudioData;
    return {a.Data.get(), Data(), a.PlayPos.load(), a.LastBuffer, a.NumChannels, a.FormatCode,
            File.FileName, File.SoundInfo, File.FileSampleRate};
  }
  void ExpectStillLoaded(const TLoaded& before) const {
    const TLoaded now = Loaded();
    EXPECT_EQ(now.Data, before.Data);
    EXPECT_EQ(now.Samples, before.Samples);
    EXPECT_EQ(now.PlayPos, before.PlayPos);
    EXPECT_EQ(now.LastBuffer, before.LastBuffer);
    EXPECT_EQ(now.NumChannels, before.NumChannels);
    EXPECT_EQ(now.FormatCode, before.FormatCode);
    EXPECT_EQ(now.FileName, before.FileName);
    EXPECT_EQ(std::memcmp(&now.SoundInfo, &before.SoundInfo, sizeof(SF_INFO)), 0);
    EXPECT_EQ(now.FileSampleRate, before.FileSampleRate);
  }
  // A good WAV loaded, and its position moved to buffer 2, as the player
  // leaves it when stopped there.
  TLoaded LoadGoodWavAndMoveToBufferTwo() {
    EXPECT_EQ(File.LoadFile(GoodWav(), kDeviceRate), 0);
    File.AudioData.PlayPos = File.AudioData.Data.get() + 2 * kSamplesPerBuffer;
    return Loaded();
  }

  // What the last load says after the quoted file name.
  std::string What(const std::string& path) const {
    const std::string what = LoadFailureText(File.LastLoad, path).What;
    const std::string name = "\"" + path + "\" ";
    return what.rfind(name, 0) == 0 ? what.substr(name.size()) : what;
  }

  void ExpectLoadedFromStart() const {
    ASSERT_NE(File.AudioData.Data, nullptr);
    EXPECT_EQ(File.AudioData.PlayPos.load(), File.AudioData.Data.get());
    EXPECT_GE(File.AudioData.DataBytes, (File.AudioData.LastBuffer + 1) * uint64_t{kBufferBytes});
  }

  test::TTempDir Dir;
  std::vector<std::string> Messages;
  MessageSink Previous;
  TSimpleAudioFile File;
};

TEST_F(AudioFileObjectTest, NewObjectHoldsNothing) {
  ExpectNoData();
  EXPECT_EQ(File.AudioData.LastBuffer, 0);
  EXPECT_EQ(File.AudioData.Tag, 0);
  EXPECT_EQ(File.FileNumChannels(), 0u);
  EXPECT_EQ(File.FileBitsPerSample(), 0u);
  EXPECT_EQ(File.RingBuffer.GetNumBuffers(), 1000u);
  EXPECT_EQ(File.RingBuffer.GetFramesPerBuffer(), 512u);
  const SF_INFO zero{};
  EXPECT_EQ(std::memcmp(&File.SoundInfo, &zero, sizeof zero), 0);
  EXPECT_TRUE(File.FileName.empty());
  EXPECT_FALSE(File.Finished);
  EXPECT_FALSE(File.RepeatPlay);
}

TEST_F(AudioFileObjectTest, WavAtTheDeviceRateLoadsEverySampleAndPlaysWholeBuffers) {
  ASSERT_EQ(File.LoadFile(Mp3("before.mp3", {}), kDeviceRate), 0);
  const TWavFixture fixture{.Frames = 100000};
  const std::string path = Wav("long.wav", fixture);

  const uint64_t before = GetTickCount64();
  ASSERT_EQ(File.LoadFile(path, kDeviceRate), 0);
  const uint64_t elapsed = GetTickCount64() - before;

  EXPECT_TRUE(Messages.empty());
  ExpectLoadedFromStart();
  EXPECT_EQ(Data(), test::ExpectedSamples(fixture));
  EXPECT_EQ(File.AudioData.LastBuffer, 194);  // 195 whole buffers; the last 160 frames never play
  EXPECT_EQ(File.AudioData.NumChannels, 2);
  EXPECT_EQ(File.FileBitsPerSample(), static_cast<uint32_t>(SF_FORMAT_WAV | SF_FORMAT_PCM_16));
  EXPECT_EQ(File.FileSampleRate, 44100);
  EXPECT_EQ(File.SoundInfo.frames, 100000);
  EXPECT_EQ(File.FileName, path);
  EXPECT_LE(File.FileLoadTime, elapsed);  // the span, not the start tick
  EXPECT_EQ(File.RingBuffer.GetLastValidBuf(), 0u);
}

struct TWavCase {
  const char* Name;
  int Format;
  int Channels;
  int64_t Frames;
  int32_t LastBuffer;
};

class WavLayout : public AudioFileObjectTest, public ::testing::WithParamInterface<TWavCase> {};

TEST_P(WavLayout, BecomesStereoFromTheFirstTwoChannels) {
  const TWavCase& c = GetParam();
  const TWavFixture fixture{.Channels = c.Channels, .Frames = c.Frames, .Format = c.Format};
  const std::string path = Wav("layout.wav", fixture);
  ASSERT_EQ(File.LoadFile(path, kDeviceRate), 0);
  EXPECT_TRUE(Messages.empty());
  ExpectLoadedFromStart();
  EXPECT_EQ(File.AudioData.DataBytes, static_cast<uint64_t>(c.Frames) * 4);
  // Floats hold the 16-bit signal they were written from exactly, at the
  // same level; the lossy integer subtypes hold what libsndfile reads back.
  const int subtype = c.Format & SF_FORMAT_SUBMASK;
  const bool isFloat = subtype == SF_FORMAT_FLOAT || subtype == SF_FORMAT_DOUBLE;
  EXPECT_EQ(Data(), Stereo(isFloat ? test::ExpectedSamples(fixture) : test::ReadWavSamples(path), c.Channels));
  EXPECT_EQ(File.AudioData.LastBuffer, c.LastBuffer);
  EXPECT_EQ(File.FileNumChannels(), static_cast<uint32_t>(c.Channels));
  EXPECT_EQ(File.FileBitsPerSample(), static_cast<uint32_t>(c.Format));
}

INSTANTIATE_TEST_SUITE_P(Cases, WavLayout,
                         ::testing::Values(TWavCase{"pcm16", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 2048, 3},
                                           TWavCase{"float", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, 1536, 2},
                                           TWavCase{"double", SF_FORMAT_WAV | SF_FORMAT_DOUBLE, 2, 1536, 2},
                                           TWavCase{"pcm_u8", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 2, 1100, 1},
                                           TWavCase{"pcm24", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 2, 600, 0},
                                           TWavCase{"six_channels", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 6, 1000, 0},
                                           // WAVE_FORMAT_EXTENSIBLE: read as any WAV, reported as itself
                                           TWavCase{"extensible_pcm24", SF_FORMAT_WAVEX | SF_FORMAT_PCM_24, 2, 600, 0},
                                           TWavCase{"extensible_six_channels", SF_FORMAT_WAVEX | SF_FORMAT_PCM_16, 6,
                                                    1100, 1},
                                           TWavCase{"extensible_float_mono", SF_FORMAT_WAVEX | SF_FORMAT_FLOAT, 1,
                                                    1024, 1}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(AudioFileObjectTest, MonoIsTheSameOnBothSides) {
  const TWavFixture fixture{.Channels = 1, .Frames = 1024};
  ASSERT_EQ(File.LoadFile(Wav("mono.wav", fixture), kDeviceRate), 0);
  EXPECT_EQ(File.FileNumChannels(), 1u);
  EXPECT_EQ(File.AudioData.LastBuffer, 1);
  const std::vector<int16_t> mono = test::ExpectedSamples(fixture);
  const std::vector<int16_t> data = Data();
  ASSERT_EQ(data.size(), 2048u);  // 1024 stereo frames, 4096 bytes
  for (size_t f = 0; f < 1024; ++f) {
    ASSERT_EQ(data[2 * f], mono[f]) << f;
    ASSERT_EQ(data[2 * f + 1], mono[f]) << f;
  }
}

struct TOtherMajor {
  const char* Name;
  int Format;
};

class OtherMajorFormat : public AudioFileObjectTest, public ::testing::WithParamInterface<TOtherMajor> {};

// Whatever its name says, a file libsndfile reads loads as it reads it, and
// the load leaves no file open.
TEST_P(OtherMajorFormat, LoadsWhateverItsNameAndClosesTheFile) {
  const std::string path = Wav("other.wav", {.Frames = 2048, .Format = GetParam().Format});
  const size_t openFiles = OpenFileCount();

  EXPECT_EQ(File.LoadFile(path, kDeviceRate), 0);

  EXPECT_TRUE(Messages.empty());
  EXPECT_EQ(OpenFileCount(), openFiles);
  EXPECT_EQ(Data(), Stereo(test::ReadWavSamples(path), 2));
  EXPECT_EQ(File.SoundInfo.format, GetParam().Format);
  EXPECT_EQ(File.AudioData.LastBuffer, 3);
}

INSTANTIATE_TEST_SUITE_P(Cases, OtherMajorFormat,
                         ::testing::Values(TOtherMajor{"w64", SF_FORMAT_W64 | SF_FORMAT_PCM_16},
                                           TOtherMajor{"rf64", SF_FORMAT_RF64 | SF_FORMAT_PCM_16},
                                           TOtherMajor{"aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16},
                                           TOtherMajor{"flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(AudioFileObjectTest, UnreadableFileShowsNothingSaysWhyAndKeepsTheFileLoadedBefore) {
  const std::string text = Dir.File("text.wav");
  std::ofstream(text) << "not a sound file\n";
  const std::string empty = Wav("empty.wav", {.Frames = 0});
  const std::pair<std::string, std::string> cases[] = {
      {Dir.File("missing.wav"), "cannot be read: No such file or directory."},
      {text, "is not a sound file that libsndfile or libmpg123 can read."},
      {empty, "is too short to play: it holds less than one buffer of 512 frames."}};
  for (const auto& [path, what] : cases) {
    const TLoaded before = LoadGoodWavAndMoveToBufferTwo();
    const size_t openFiles = OpenFileCount();
    EXPECT_EQ(File.LoadFile(path, kDeviceRate), -1) << path;
    EXPECT_TRUE(Messages.empty()) << path;
    EXPECT_EQ(What(path), what);
    EXPECT_EQ(OpenFileCount(), openFiles) << path;
    ExpectStillLoaded(before);
  }
}

struct TConvertedCase {
  const char* Name;
  int SampleRate;  // of the file, Hz
  int Channels;
  int64_t Frames;
  int Format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
};

class WavConverted : public AudioFileObjectTest, public ::testing::WithParamInterface<TConvertedCase> {};

TEST_P(WavConverted, HoldsTheConvertersOutputAndKeepsTheFileRate) {
  const TConvertedCase& c = GetParam();
  const TWavFixture fixture{
      .SampleRate = c.SampleRate, .Channels = c.Channels, .Frames = c.Frames, .Format = c.Format,
      .Generator = [rate = c.SampleRate](int64_t f, int ch) { return test::SineSample(f, ch, rate); }};
  const std::string path = Wav("other_rate.wav", fixture);
  const std::vector<int16_t> reference =
      ConvertedReference(test::ReadWavSamples(path), c.Channels, c.SampleRate, kDeviceRate);
  const int64_t frames = static_cast<int64_t>(reference.size()) / c.Channels;

  ASSERT_EQ(File.LoadFile(path, kDeviceRate), 0);

  EXPECT_TRUE(Messages.empty());
  ExpectLoadedFromStart();
  EXPECT_EQ(Data(), Stereo(reference, c.Channels));
  EXPECT_EQ(File.AudioData.LastBuffer, frames / kFramesPerBuffer - 1);
  EXPECT_EQ(File.FileSampleRate, c.SampleRate);
  EXPECT_EQ(File.SoundInfo.samplerate, c.SampleRate);
  EXPECT_EQ(File.FileNumChannels(), static_cast<uint32_t>(c.Channels));
  EXPECT_EQ(File.SoundInfo.format, c.Format);
}

INSTANTIATE_TEST_SUITE_P(Cases, WavConverted,
                         ::testing::Values(TConvertedCase{"stereo_48000", 48000, 2, 48000},
                                           TConvertedCase{"extensible_six_channels_48000", 48000, 6, 9600,
                                                          SF_FORMAT_WAVEX | SF_FORMAT_PCM_16},
                                           TConvertedCase{"mono_22050", 22050, 1, 11025},
                                           TConvertedCase{"six_channels_96000", 96000, 6, 9600}),
                         [](const auto& info) { return std::string(info.param.Name); });

struct TFailedConversion {
  const char* Name;
  int FileRate;         // Hz
  uint32_t DeviceRate;  // Hz
  int64_t Frames;
  const char* What;
};

class WavConversionFails : public AudioFileObjectTest, public ::testing::WithParamInterface<TFailedConversion> {};

// A conversion that gives no frames must not size a block from a count it
// never delivered: the load fails, says why, and the file loaded before
// stays.
TEST_P(WavConversionFails, SaysWhyAndKeepsTheFileLoadedBefore) {
  const TFailedConversion& c = GetParam();
  const TLoaded before = LoadGoodWavAndMoveToBufferTwo();
  const std::string path = Wav("rate.wav", {.SampleRate = c.FileRate, .Frames = c.Frames});
  EXPECT_EQ(File.LoadFile(path, c.DeviceRate), -1);
  EXPECT_TRUE(Messages.empty());
  EXPECT_EQ(What(path), c.What);
  ExpectStillLoaded(before);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WavConversionFails,
    ::testing::Values(TFailedConversion{"ratio_refused", 11025, 11025 * 300, 1024,
                                        "cannot be converted: libsamplerate cannot convert 11025 Hz to 3307500 Hz."},
                      TFailedConversion{"device_rate_beyond_31_bits", 44100, 3000000000u, 1024,
                                        "cannot be converted: it is too long to convert from 44100 Hz to "
                                        "3000000000 Hz in one piece."}),
    [](const auto& info) { return std::string(info.param.Name); });

struct TShortCase {
  const char* Name;
  int FileRate;  // Hz
  int64_t Frames;
  int32_t Result;
};

class WavLength : public AudioFileObjectTest, public ::testing::WithParamInterface<TShortCase> {};

TEST_P(WavLength, BelowOneBufferIsRefusedAsTooShort) {
  const TShortCase& c = GetParam();
  const TLoaded before = LoadGoodWavAndMoveToBufferTwo();
  const std::string path = Wav("short.wav", {.SampleRate = c.FileRate, .Frames = c.Frames});
  EXPECT_EQ(File.LoadFile(path, kDeviceRate), c.Result);
  if (c.Result == 0) {
    EXPECT_TRUE(Messages.empty());
    ExpectLoadedFromStart();
    EXPECT_EQ(File.AudioData.LastBuffer, 0);
  } else {
    EXPECT_TRUE(Messages.empty());
    EXPECT_EQ(What(path), "is too short to play: it holds less than one buffer of 512 frames.");
    ExpectStillLoaded(before);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, WavLength,
                         ::testing::Values(TShortCase{"one_frame", 44100, 1, -1},
                                           TShortCase{"511_frames", 44100, 511, -1},
                                           TShortCase{"512_frames_play_one_buffer", 44100, 512, 0},
                                           TShortCase{"540_frames_shrink_below_512", 48000, 540, -1},
                                           TShortCase{"560_frames_stay_above_512", 48000, 560, 0}),
                         [](const auto& info) { return std::string(info.param.Name); });

struct TMp3Case {
  const char* Name;
  int SampleRate;  // Hz
  double Seconds;
};

class Mp3Load : public AudioFileObjectTest, public ::testing::WithParamInterface<TMp3Case> {};

TEST_P(Mp3Load, HoldsEveryReadAsAWholeBuffer) {
  const TMp3Case& c = GetParam();
  const std::string path = Mp3("song.mp3", {.SampleRate = c.SampleRate, .Seconds = c.Seconds});
  const TMp3Reference reference = DecodeMp3(path);

  ASSERT_EQ(File.LoadFile(path, static_cast<uint32_t>(c.SampleRate)), 0);

  EXPECT_TRUE(Messages.empty());
  ExpectLoadedFromStart();
  EXPECT_EQ(Data(), reference.Block());
  EXPECT_EQ(File.RingBuffer.GetLastValidBuf(), reference.Reads);
  EXPECT_EQ(File.AudioData.LastBuffer, static_cast<int32_t>(reference.Reads) - 1);
  EXPECT_EQ(File.SoundInfo.format, kMp3FormatCode);
  EXPECT_EQ(File.SoundInfo.samplerate, c.SampleRate);
  EXPECT_EQ(File.SoundInfo.channels, 2);
  EXPECT_EQ(File.SoundInfo.seekable, 0);
  EXPECT_EQ(File.SoundInfo.frames, static_cast<sf_count_t>(reference.Bytes.size() / kBytesPerFrame));
  EXPECT_EQ(File.SoundInfo.sections, 1);
  EXPECT_EQ(File.FileSampleRate, c.SampleRate);
  EXPECT_EQ(File.FileNumChannels(), 2u);
  EXPECT_EQ(File.FileBitsPerSample(), 0u);  // only a WAV load records it
  EXPECT_EQ(File.FileName, path);
}

INSTANTIATE_TEST_SUITE_P(Cases, Mp3Load,
                         ::testing::Values(TMp3Case{"stereo_44100", 44100, 1.0}, TMp3Case{"stereo_48000", 48000, 1.0}),
                         [](const auto& info) { return std::string(info.param.Name); });

// 1800 frames: three full reads, and the fourth delivers the rest and ends
// the stream.
TEST_F(AudioFileObjectTest, Mp3OfFourReadsHoldsFourBuffers) {
  const std::string path = Mp3("tiny.mp3", {.Seconds = 1800.0 / 44100});
  ASSERT_EQ(File.LoadFile(path, kDeviceRate), 0);
  EXPECT_EQ(Data(), DecodeMp3(path).Block());
  EXPECT_EQ(File.RingBuffer.GetLastValidBuf(), 4u);
  EXPECT_EQ(File.AudioData.DataBytes, 8192u);
  EXPECT_EQ(File.AudioData.LastBuffer, 3);
}

// 13 s need more than 999 buffers: the ring grows once, and reads 1000 and
// on land in the new buffers in order.
TEST_F(AudioFileObjectTest, LongMp3GrowsTheRingByOneThousand) {
  const std::string path = Mp3("long.mp3", {.Seconds = 13.0});
  ASSERT_EQ(File.LoadFile(path, kDeviceRate), 0);
  EXPECT_EQ(Data(), DecodeMp3(path).Block());
  EXPECT_EQ(File.RingBuffer.GetNumBuffers(), 2000u);
  EXPECT_GT(File.RingBuffer.GetLastValidBuf(), 1000u);
}

// Without an Info tag libmpg123 guesses the length from the first frames,
// here far too short for the 1120 buffers of 13 s: the decode outgrows the
// room reserved for the guess and is made again into room for the length a
// scan tells, and the whole stream loads.
TEST_F(AudioFileObjectTest, Mp3LongerThanItsGuessedLengthLoadsWhole) {
  const std::string path = Mp3("guessed.mp3", {.Seconds = 13.0, .GuessedLength = true});
  const TMp3Reference reference = DecodeMp3(path);
  ASSERT_LT(reference.ExpectedFrames, 900 * kFramesPerBuffer) << "a guess that fits the first 1000 buffers";
  ASSERT_EQ(File.LoadFile(path, kDeviceRate), 0);
  EXPECT_TRUE(Messages.empty());
  EXPECT_EQ(Data(), reference.Block());
  EXPECT_EQ(File.RingBuffer.GetLastValidBuf(), reference.Reads);
  EXPECT_EQ(File.RingBuffer.GetNumBuffers(), 2000u);
}

// The final read delivers less than a buffer; the rest of that buffer must
// be silence, not the audio an earlier, longer load left in the ring.
TEST_F(AudioFileObjectTest, FinalReadNeverReplaysAnEarlierLoad) {
  ASSERT_EQ(File.LoadFile(Mp3("loud.mp3", {.Seconds = 3.0}), kDeviceRate), 0);
  const std::string path = Mp3("short.mp3", {.Seconds = 1.0});
  const TMp3Reference reference = DecodeMp3(path);
  ASSERT_LT(reference.Bytes.size(), reference.Reads * kBufferBytes) << "the final read must leave a gap";

  ASSERT_EQ(File.LoadFile(path, kDeviceRate), 0);

  EXPECT_EQ(Data(), reference.Block());
}

// The decoded buffers become the block as they are: Data is the memory the
// ring decoded into, the ring keeps no second block, and a second load
// decodes into fresh buffers while the first block stays whole until it
// has succeeded.
TEST_F(AudioFileObjectTest, Mp3BlockIsTheRingsOwnBuffers) {
  const std::string first = Mp3("first.mp3", {});
  File.RingBuffer.SetBufIndex(0);
  const uint8_t* ringBuffers = File.RingBuffer.GetNextBuffer();
  ASSERT_EQ(File.LoadFile(first, kDeviceRate), 0);
  EXPECT_EQ(reinterpret_cast<const uint8_t*>(File.AudioData.Data.get()), ringBuffers);
  EXPECT_EQ(File.RingBuffer.TakeBuffers(1), nullptr) << "the ring holds no buffers beside the block";

  const TLoaded before = Loaded();
  const std::string second = Mp3("second.mp3", {.Seconds = 8.0});
  int checksMidway = 0;  // reports between 0 and 100 % that found the first block whole
  ASSERT_EQ(File.LoadFile(second, kDeviceRate,
                          [&](const std::string&, int percent) {
                            if (percent > 0 && percent < 100 && Data() == before.Samples &&
                                File.AudioData.Data.get() == before.Data)
                              ++checksMidway;
                            return true;
                          }),
            0);
  EXPECT_GT(checksMidway, 0);
  EXPECT_EQ(Data(), DecodeMp3(second).Block());
  EXPECT_NE(File.AudioData.Data.get(), before.Data);
  EXPECT_EQ(File.FileName, second);
}

struct TConvertedMp3 {
  const char* Name;
  int SampleRate;  // of the file, Hz
  int Channels;
  uint32_t DeviceRate;  // Hz
};

class Mp3Converted : public AudioFileObjectTest, public ::testing::WithParamInterface<TConvertedMp3> {};

// Not stereo at the device rate: decoded, converted with one src_simple over
// the whole decode, made stereo; the report counts the frames decoded.
TEST_P(Mp3Converted, HoldsTheDecodeConvertedAndMadeStereo) {
  const TConvertedMp3& c = GetParam();
  const std::string path = Mp3("other.mp3", {.SampleRate = c.SampleRate, .Channels = c.Channels});
  const test::TDecodedFile decoded = test::DecodeWithMpg123(path, c.Channels, c.SampleRate);

  ASSERT_EQ(File.LoadFile(path, c.DeviceRate), 0);

  EXPECT_TRUE(Messages.empty());
  ExpectLoadedFromStart();
  std::vector<int16_t> played = Data();
  played.resize(static_cast<size_t>(File.AudioData.LastBuffer + 1) * kSamplesPerBuffer);
  EXPECT_EQ(played, test::PlayedBuffers(decoded, static_cast<int>(c.DeviceRate)));
  EXPECT_EQ(File.SoundInfo.format, kMp3FormatCode);
  EXPECT_EQ(File.SoundInfo.frames, decoded.Frames());
  EXPECT_EQ(File.SoundInfo.sections, 1);
  EXPECT_EQ(File.SoundInfo.channels, c.Channels);
  EXPECT_EQ(File.FileSampleRate, c.SampleRate);
  EXPECT_EQ(File.RingBuffer.GetLastValidBuf(), 0u) << "the ring holds no load";
}

INSTANTIATE_TEST_SUITE_P(Cases, Mp3Converted,
                         ::testing::Values(TConvertedMp3{"rate_44100_on_48000", 44100, 2, 48000},
                                           TConvertedMp3{"mono", 44100, 1, 44100},
                                           TConvertedMp3{"mono_22050", 22050, 1, 44100}),
                         [](const auto& info) { return std::string(info.param.Name); });

// An ID3 tag and no frame after it.
std::string TagOnly(test::TTempDir& dir) {
  const std::string path = dir.File("tag.mp3");
  std::ofstream(path, std::ios::binary) << std::string("ID3\x03\0\0\0\0\0\x10", 10) << std::string(16, '\0');
  return path;
}

// A decode that finds no frame fails, and whatever was loaded before, from
// an MP3 or a WAV, stays as it was.
TEST_F(AudioFileObjectTest, Mp3WithoutFramesKeepsTheFileLoadedBefore) {
  for (const std::string& first : {Mp3("first.mp3", {}), GoodWav()}) {
    ASSERT_EQ(File.LoadFile(first, kDeviceRate), 0);
    File.AudioData.PlayPos = File.AudioData.Data.get() + 3 * kSamplesPerBuffer;
    const TLoaded before = Loaded();
    const std::string tag = TagOnly(Dir);

    EXPECT_EQ(File.LoadFile(tag, kDeviceRate), MPG123_DONE);

    EXPECT_TRUE(Messages.empty());
    EXPECT_EQ(What(tag), "is not a sound file that libsndfile or libmpg123 can read.");
    ExpectStillLoaded(before);
    EXPECT_EQ(File.FileName, first);
  }
}

struct TNameCase {
  const char* Name;
  const char* FileName;
  bool IsWav;  // content and expected path
};

class LoadByContent : public AudioFileObjectTest, public ::testing::WithParamInterface<TNameCase> {};

TEST_P(LoadByContent, TakesThePathOfItsContentWhateverItsName) {
  const TNameCase& c = GetParam();
  std::filesystem::create_directories(std::filesystem::path(Dir.File(c.FileName)).parent_path());
  const std::string path = c.IsWav ? Wav(c.FileName, {.Frames = 2048}) : Mp3(c.FileName, {});
  ASSERT_EQ(File.LoadFile(path, kDeviceRate), 0);
  EXPECT_TRUE(Messages.empty());
  EXPECT_EQ(File.SoundInfo.format, c.IsWav ? SF_FORMAT_WAV | SF_FORMAT_PCM_16 : kMp3FormatCode);
  EXPECT_EQ(File.FileName, path);
}

INSTANTIATE_TEST_SUITE_P(Cases, LoadByContent,
                         ::testing::Values(TNameCase{"upper_case_wav", "Song.WAV", true},
                                           TNameCase{"mp3_named_wav", "Song.wav", false},
                                           TNameCase{"wav_named_mp3", "Song.mp3", true},
                                           TNameCase{"wav_named_flac", "Song.flac", true},
                                           TNameCase{"mixed_case_wav", "Song.Wav", true},
                                           TNameCase{"wave", "Song.wave", false},
                                           TNameCase{"flac", "Song.flac", false},
                                           TNameCase{"no_extension", "Song", false},
                                           TNameCase{"dot_in_folder_only", "takes.wav/Song", false},
                                           TNameCase{"accented_wav", "M\xC3\xA9lodie.wav", true},
                                           TNameCase{"accented_mp3", "M\xC3\xA9lodie.mp3", false}),
                         [](const auto& info) { return std::string(info.param.Name); });

// Caps this process's address space at what it maps now plus headroom for the
// duration of one call, so that a big allocation of the call really fails.
bool WithAddressSpaceHeadroom(uint64_t headroomBytes, const std::function<void()>& call) {
  std::ifstream status("/proc/self/status");
  uint64_t mappedKiB = 0;
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmSize:", 0) == 0) mappedKiB = std::stoull(line.substr(7));
  rlimit saved{};
  if (mappedKiB == 0 || getrlimit(RLIMIT_AS, &saved) != 0) return false;
  rlimit capped = saved;
  capped.rlim_cur = mappedKiB * 1024 + headroomBytes;
  if (setrlimit(RLIMIT_AS, &capped) != 0) return false;
  call();
  return setrlimit(RLIMIT_AS, &saved) == 0;
}

struct TMemoryCase {
  const char* Name;
  bool IsWav;
  int SampleRate;  // of the file, Hz
  double Seconds;  // stereo
  uint64_t HeadroomBytes;
  bool Mp3Before = false;  // the file loaded before is an MP3 (a WAV otherwise)
  bool ConverterState = false;  // the converter's own state fails, whose size is not known
};

class LoadOutOfMemory : public AudioFileObjectTest, public ::testing::WithParamInterface<TMemoryCase> {
 protected:
  // Loads path with the address space capped and reports what differs from
  // a clean failure; empty when the load failed as it should.
  std::string FailedLoadFaults(const std::string& path) {
    const TAudioFileInt16& audio = File.AudioData;
    const int16_t* data = audio.Data.get();
    const uint64_t dataBytes = audio.DataBytes;
    const std::string fileName = File.FileName;
    int32_t result = 0;
    Messages.reserve(4);
    if (!WithAddressSpaceHeadroom(GetParam().HeadroomBytes, [&] { result = File.LoadFile(path, kDeviceRate); }))
      return "cannot cap the address space";
    std::string faults;
    if (result != -1) faults += "result " + std::to_string(result) + "; ";
    if (!Messages.empty()) faults += std::to_string(Messages.size()) + " messages, first: " + Messages[0] + "; ";
    if (File.LastLoad.Status != TLoadStatus::NoMemory || (File.LastLoad.NeededBytes == 0) != GetParam().ConverterState)
      faults += "not a failure for want of memory: " + LoadFailureText(File.LastLoad, path).What + "; ";
    if (audio.Data.get() != data || audio.PlayPos.load() != data || audio.DataBytes != dataBytes ||
        File.FileName != fileName)
      faults += "the file loaded before is gone; ";
    if (File.RingBuffer.GetLastValidBuf() != 0) faults += "the ring still counts buffers; ";
    return faults;
  }
};

// Each case runs in a freshly started copy of this test program: memory that
// earlier tests freed would otherwise serve the allocation that must fail.
TEST_P(LoadOutOfMemory, FailsWithAClearMessageAndKeepsTheFileLoadedBefore) {
  if (kSanitized) GTEST_SKIP() << "the sanitizers' allocators abort instead of failing an allocation";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const TMemoryCase& c = GetParam();
  const std::string path =
      c.IsWav ? Wav("big.wav", {.SampleRate = c.SampleRate, .Frames = static_cast<int64_t>(c.Seconds * c.SampleRate)})
              : Mp3("big.mp3", {.SampleRate = c.SampleRate, .Seconds = c.Seconds});
  ASSERT_EQ(File.LoadFile(c.Mp3Before ? Mp3("before.mp3", {.Seconds = c.Seconds}) : GoodWav(), kDeviceRate), 0);
  EXPECT_EXIT(
      {
        const std::string faults = FailedLoadFaults(path);
        std::fprintf(stderr, "%s\n", faults.c_str());
        std::filesystem::remove_all(Dir.Path());
        std::_Exit(faults.empty() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

INSTANTIATE_TEST_SUITE_P(Cases, LoadOutOfMemory,
                         ::testing::Values(
                             // 3.5 MB of samples in 1 MB
                             TMemoryCase{"wav_block", true, 44100, 20.0, 1 << 20},
                             // the 3.8 MB read fits, its 7.7 MB of floats do not
                             TMemoryCase{"wav_conversion", true, 48000, 20.0, 6 << 20},
                             // the floats and their 7.1 MB converted fit once the read is
                             // gone, the converter's 0.9 MB state does not
                             TMemoryCase{"wav_converter_state", true, 48000, 20.0, (14 << 20) + (460 << 10), false,
                                         true},
                             // the ring of 1000 buffers needs room for 2000 (4 MB) to grow in place
                             TMemoryCase{"mp3_ring_growth", false, 44100, 15.0, 1 << 20},
                             // the MP3 before took the ring's buffers for its block; 1000 fresh
                             // ones (2 MB) do not fit
                             TMemoryCase{"mp3_fresh_ring_after_an_mp3", false, 44100, 10.0, 1 << 20, true}),
                         [](const auto& info) { return std::string(info.param.Name); });

// 860 decoded buffers fit the ring of 1000, and they become the block: the
// load needs no room for a second block of 1.8 MB.
TEST_F(AudioFileObjectTest, Mp3LoadNeedsNoRoomForASecondBlock) {
  if (kSanitized) GTEST_SKIP() << "the sanitizers' allocators abort instead of failing an allocation";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::string path = Mp3("ten_seconds.mp3", {.Seconds = 10.0});
  EXPECT_EXIT(
      {
        int32_t result = -100;
        const bool capped = WithAddressSpaceHeadroom(1 << 20, [&] { result = File.LoadFile(path, kDeviceRate); });
        std::fprintf(stderr, "capped %d, result %d\n", capped, result);
        std::filesystem::remove_all(Dir.Path());
        std::_Exit(capped && result == 0 && File.AudioData.DataBytes > (1u << 20) ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// A damaged MP3 whose header claims a length of terabytes (a fuzzer's find,
// 1 KB) gets room for what its bytes can hold, not for what it claims: with
// 64 MB to spare its load never fails for want of memory.
TEST_F(AudioFileObjectTest, Mp3ClaimingAHugeLengthReservesOnlyWhatItsBytesCanHold) {
  if (kSanitized) GTEST_SKIP() << "the sanitizers' allocators abort instead of failing an allocation";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::string path = std::string(DIZIDE_REGRESSIONS_DIR) + "/crash-ef3b5e1d.wav";
  EXPECT_EXIT(
      {
        const bool capped = WithAddressSpaceHeadroom(64 << 20, [&] { File.LoadFile(path, kDeviceRate); });
        std::fprintf(stderr, "capped %d: %s\n", capped, LoadFailureText(File.LastLoad, path).What.c_str());
        std::_Exit(capped && File.LastLoad.Status != TLoadStatus::NoMemory ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace dizide
