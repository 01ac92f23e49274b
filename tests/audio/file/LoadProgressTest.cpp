// SPDX-License-Identifier: MIT
// The progress that the file object's loads report, and a load cancelled
// through it: nothing of the cancelled file stays, the file loaded before
// stays playable, no message is shown, and the next load works.
#include <gtest/gtest.h>

#include <fstream>
#include <mpg123.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "audio/file/ProgressRecorder.h"
#include "audio/file/AudioFileObject.h"
#include "platform/MessageBox.h"
#include "support/TempDir.h"
#include "support/fixtures/AudioFixtures.h"

namespace dizide {
namespace {

using test::TMp3Fixture;
using test::TWavFixture;

// Writes three sound files to a temporary folder and loads them through
// TSimpleAudioFile::LoadFile, with a recorder's sink as the optional third argument. The sink gets
// the stage text and the percentage, and its answer decides whether the load goes on. The device
// rate decides the path: the 48000 Hz WAV is converted and reports, the WAV at 44100 Hz does
// neither, and the MP3 reports while it is decoded. State kept from before a load is compared with
// the object afterwards, and messages are caught by a sink that the fixture installs.
constexpr uint32_t kDeviceRate = 44100;  // Hz
constexpr int kCancelPercent = 50;

using TRecorder = test::TProgressRecorder;

// The block of a load as bytes, for comparing two loads.
std::vector<uint8_t> Bytes(const TAudioFileInt16& audio) {
  // Viewing the samples as bytes is allowed by the aliasing rules for unsigned char. The result is
  // a copy, so it still holds the old content after the object loads again.
  const auto* data = reinterpret_cast<const uint8_t*>(audio.Data.get());
  return {data, data + audio.DataBytes};
}

class LoadProgressTest : public testing::Test {
 protected:
  void SetUp() override {
    // The sink captures this fixture, so TearDown must put the previous one back before the
    // fixture is destroyed.
    Previous = SetMessageSink([this](const std::string& text) { Messages.push_back(text); });
    test::WriteWav(Converted, {.SampleRate = 48000, .Frames = 48000 * 2,
                               .Generator = [](int64_t f, int c) { return test::SineSample(f, c, 48000); }});
    test::WriteMp3(Mp3, {.SampleRate = 44100, .Channels = 2, .Seconds = 8.0});
    test::WriteWav(Plain, {.SampleRate = 44100, .Frames = kFramesPerBuffer * 20});
  }
  void TearDown() override { SetMessageSink(Previous); }

  // Declared before the paths, whose initialisers call it: members are initialised in the order of
  // declaration.
  test::TTempDir Dir;
  const std::string Converted = Dir.File("converted.wav");  // 2 s at 48000 Hz: converted
  const std::string Mp3 = Dir.File("long.mp3");             // 8 s: several reports apart
  const std::string Plain = Dir.File("plain.wav");          // at the device rate
  std::vector<std::string> Messages;
  MessageSink Previous;
};

struct TStageCase {
  const char* Name;
  bool IsMp3;
  const char* Stage;
};

// Adds the parameter to the plain fixture, so that the TEST_F cases below can use the same files
// without one.
class LoadProgressStage : public LoadProgressTest, public testing::WithParamInterface<TStageCase> {
 protected:
  const std::string& File() const { return GetParam().IsMp3 ? Mp3 : Converted; }
};

TEST_P(LoadProgressStage, RunsFromZeroTo100WithoutFallingAndLoadsWhatALoadWithoutProgressLoads) {
  // The baseline: the same file loaded without a sink, to show that reporting does not change a
  // single byte of the result.
  TSimpleAudioFile quiet;
  ASSERT_EQ(quiet.LoadFile(File(), kDeviceRate), 0);
  TRecorder recorder;
  TSimpleAudioFile file;

  ASSERT_EQ(file.LoadFile(File(), kDeviceRate, recorder.Sink()), 0);

  ASSERT_GE(recorder.Percents.size(), 4u) << "0 %, reports between chunks, 100 %";
  EXPECT_EQ(recorder.Percents.front(), 0);
  EXPECT_EQ(recorder.Percents.back(), 100);
  EXPECT_TRUE(std::is_sorted(recorder.Percents.begin(), recorder.Percents.end()));
  // A sequence such as 0, 0, 100, 100 would pass the checks above, so at least one value must lie
  // strictly between the ends.
  EXPECT_TRUE(std::any_of(recorder.Percents.begin(), recorder.Percents.end(),
                          [](int p) { return p > 0 && p < 100; }));
  EXPECT_TRUE(std::all_of(recorder.Stages.begin(), recorder.Stages.end(),
                          [](const std::string& s) { return s == GetParam().Stage; }));
  EXPECT_EQ(file.AudioData.LastBuffer, quiet.AudioData.LastBuffer);
  EXPECT_EQ(Bytes(file.AudioData), Bytes(quiet.AudioData));
  EXPECT_TRUE(Messages.empty());
}

TEST_P(LoadProgressStage, CancelAtHalfKeepsTheFileLoadedBeforeShowsNothingAndTheNextLoadWorks) {
  TSimpleAudioFile file;
  ASSERT_EQ(file.LoadFile(Mp3, kDeviceRate), 0) << "an earlier load, which must stay playable";
  // Two buffers in, so that a cancelled load that reset the position to the start would be
  // noticed.
  file.AudioData.PlayPos = file.AudioData.Data.get() + 2 * kSamplesPerBuffer;
  const int16_t* data = file.AudioData.Data.get();
  // The content is copied as well as the pointer, because an overwrite in place would leave the
  // pointer equal. In the MP3 case the cancelled file is also the one loaded before, so there the
  // name, rate and bytes cannot tell the two loads apart, but the pointer and position can.
  const std::vector<uint8_t> bytes = Bytes(file.AudioData);
  const int32_t lastBuffer = file.AudioData.LastBuffer;
  const SF_INFO info = file.SoundInfo;
  TRecorder recorder;
  recorder.CancelAt = kCancelPercent;

  EXPECT_EQ(file.LoadFile(File(), kDeviceRate, recorder.Sink()), kLoadCancelled);

  // The reports need not land on 50 exactly, so the last may be anything from 50 to 99; 100 would
  // mean that the load ran to its end.
  EXPECT_GE(recorder.Percents.back(), kCancelPercent);
  EXPECT_LT(recorder.Percents.back(), 100);
  EXPECT_EQ(file.AudioData.Data.get(), data);
  EXPECT_EQ(Bytes(file.AudioData), bytes);
  EXPECT_EQ(file.AudioData.PlayPos.load(), data + 2 * kSamplesPerBuffer);
  EXPECT_EQ(file.AudioData.LastBuffer, lastBuffer);
  EXPECT_EQ(std::memcmp(&file.SoundInfo, &info, sizeof info), 0);
  // The rate of the earlier MP3; in the converted case a value left by the cancelled file would be
  // 48000.
  EXPECT_EQ(file.FileSampleRate, 44100);
  EXPECT_EQ(file.RingBuffer.GetLastValidBuf(), 0u) << "no count of a partial decode is left";
  EXPECT_EQ(file.RingBuffer.TakeBuffers(1), nullptr) << "nor its buffers";
  EXPECT_EQ(file.FileName, Mp3);
  EXPECT_TRUE(Messages.empty());

  ASSERT_EQ(file.LoadFile(Plain, kDeviceRate), 0);
  // Buffers count from 0, so the 20 buffers of the plain file end at 19. Its rate is the device's,
  // so its samples can be compared directly with the generated ones.
  EXPECT_EQ(file.AudioData.LastBuffer, 19);
  const std::vector<int16_t> expected = test::ExpectedSamples({.SampleRate = 44100, .Frames = kFramesPerBuffer * 20});
  EXPECT_EQ(std::memcmp(file.AudioData.Data.get(), expected.data(), expected.size() * sizeof(int16_t)), 0);
}

INSTANTIATE_TEST_SUITE_P(Loads, LoadProgressStage,
                         testing::Values(TStageCase{"wav_converted", false, "Converting 48000 Hz to 44100 Hz"},
                                         TStageCase{"mp3_decoded", true, "Decoding MP3"}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(LoadProgressTest, AFailedMp3AfterACancelledOneKeepsTheBlockLoadedBefore) {
  TSimpleAudioFile file;
  ASSERT_EQ(file.LoadFile(Mp3, kDeviceRate), 0);
  const int16_t* data = file.AudioData.Data.get();
  const std::vector<uint8_t> bytes = Bytes(file.AudioData);
  TRecorder recorder;
  recorder.CancelAt = kCancelPercent;
  ASSERT_EQ(file.LoadFile(Mp3, kDeviceRate, recorder.Sink()), kLoadCancelled);
  const std::string tagOnly = Dir.File("tag.mp3");
  // The length of 10 is needed because the header holds zero bytes, at which a plain C string
  // would end. Its size field, 0x10, covers the 16 zero bytes that follow, so the file is a tag
  // with no audio after it. The temporary stream closes the file at the end of the statement,
  // before the load opens it.
  std::ofstream(tagOnly, std::ios::binary) << std::string("ID3\x03\0\0\0\0\0\x10", 10) << std::string(16, '\0');

  EXPECT_NE(file.LoadFile(tagOnly, kDeviceRate), 0);

  EXPECT_EQ(file.AudioData.Data.get(), data) << "the half-decoded ring never becomes a block";
  EXPECT_EQ(Bytes(file.AudioData), bytes);
  EXPECT_TRUE(Messages.empty());
}

TEST_F(LoadProgressTest, AWavAtTheDeviceRateReportsNothing) {
  TRecorder recorder;
  TSimpleAudioFile file;
  ASSERT_EQ(file.LoadFile(Plain, kDeviceRate, recorder.Sink()), 0);
  // Not even 0 or 100 is reported when there is nothing to convert or decode.
  EXPECT_TRUE(recorder.Percents.empty());
}

// The load time counts from the start of the load to its end, so it holds
// whatever the progress receiver (the dialog) spends.
TEST_F(LoadProgressTest, TheLoadTimeIncludesTheTimeSpentInTheProgressReports) {
  constexpr auto kPause = std::chrono::milliseconds(40);
  TSimpleAudioFile file;
  // This needs the file that is converted, since the plain one would never call the receiver.
  ASSERT_EQ(file.LoadFile(Converted, kDeviceRate,
                          [&](const std::string&, int percent) {
                            // Sleeps at the 0 % report, which a conversion makes at its start, and
                            // returns true so that the load runs to its end.
                            if (percent == 0) std::this_thread::sleep_for(kPause);
                            return true;
                          }),
            0);
  // Only a lower bound: sleep_for blocks for at least 40 ms, while the rest of the load depends on
  // the machine.
  EXPECT_GE(file.FileLoadTime, static_cast<uint64_t>(kPause.count()));
}

}  // namespace
}  // namespace dizide
