// SPDX-License-Identifier: MIT
// The chunked rate conversion against one bare src_simple call over the same
// block: the same samples, bit for bit, and the same frame count; and the
// progress it reports between its chunks.
#include <gtest/gtest.h>
#include <samplerate.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "audio/file/ProgressRecorder.h"
#include "audio/file/SampleRateConversion.h"
#include "support/SrcSimpleReference.h"
#include "support/fixtures/FloatBlocks.h"

namespace dizide {
namespace {

// Converts the same noise twice, by a reference call and by ConvertSampleRate_Float32, and
// compares the results. The block goes in as a unique_ptr and is read back through it; the return
// value is the frame count, or 0 after a failure or a cancel. The progress tests wrap a recorder's
// sink in a TLoadProgress, so the recorder both keeps the reports and asks for the cancel. Lengths
// are multiples of the chunk length, so the cases stay at the chunk edges if it changes.
constexpr int32_t kChunk = kConversionChunkFrames;

using test::NoiseBlock;

struct TChunkCase {
  const char* Name;
  int32_t Frames;
  int32_t FromRate;  // Hz
  int32_t ToRate;    // Hz
  uint32_t Channels;
  // Only the last two cases name another converter.
  int Converter = SRC_SINC_BEST_QUALITY;
};

class ChunkedConversion : public testing::TestWithParam<TChunkCase> {};

TEST_P(ChunkedConversion, IsBitIdenticalToOneSrcSimpleCall) {
  const TChunkCase& c = GetParam();
  const std::unique_ptr<float[]> input = NoiseBlock(c.Frames, c.Channels);
  const test::TSrcSimpleResult reference = test::SrcSimpleAtRoundedSize(
      input.get(), c.Frames, c.FromRate, c.ToRate, static_cast<int>(c.Channels), c.Converter);
  ASSERT_EQ(reference.Error, 0) << src_strerror(reference.Error);

  // A second block, because the conversion takes the unique_ptr itself and may put another array
  // in it. The comparison rests on NoiseBlock giving equal samples for equal arguments.
  std::unique_ptr<float[]> block = NoiseBlock(c.Frames, c.Channels);
  const int32_t frames = ConvertSampleRate_Float32(block, c.FromRate, c.ToRate, c.Channels, c.Frames,
                                                   static_cast<uint32_t>(c.Converter));

  // Stops here on a mismatch: the byte count below comes from frames and could run past the end of
  // the reference.
  ASSERT_EQ(frames, reference.Frames);
  EXPECT_EQ(std::memcmp(block.get(), reference.Samples.data(), static_cast<size_t>(frames) * c.Channels * sizeof(float)),
            0);
}

// The first five lengths lead up to and just over one chunk. Of the longer ones, 7 * kChunk + 17
// leaves a tail of 17 frames, while 4 * kChunk leaves none. The ratios run from about 17.4 (11025
// to 192000) down to its inverse, about 0.057.
INSTANTIATE_TEST_SUITE_P(
    Cases, ChunkedConversion,
    testing::Values(TChunkCase{"one_frame", 1, 48000, 44100, 2}, TChunkCase{"shorter_than_a_chunk", 1000, 48000, 44100, 2},
                    TChunkCase{"a_chunk_less_one", kChunk - 1, 48000, 44100, 2},
                    TChunkCase{"one_chunk", kChunk, 48000, 44100, 2},
                    TChunkCase{"a_chunk_and_one", kChunk + 1, 48000, 44100, 2},
                    TChunkCase{"many_chunks_stereo_down", 7 * kChunk + 17, 48000, 44100, 2},
                    TChunkCase{"many_chunks_stereo_up", 5 * kChunk + 3, 44100, 48000, 2},
                    TChunkCase{"mono_halved", 2 * kChunk + 3, 44100, 22050, 1},
                    TChunkCase{"six_channels_96k", 2 * kChunk + 1, 96000, 44100, 6},
                    TChunkCase{"largest_up_ratio", 2 * kChunk + 5, 11025, 192000, 2},
                    TChunkCase{"largest_down_ratio", 4 * kChunk, 192000, 11025, 1},
                    TChunkCase{"sinc_fastest", 3 * kChunk + 9, 48000, 44100, 2, SRC_SINC_FASTEST},
                    TChunkCase{"linear", 3 * kChunk + 9, 32000, 44100, 2, SRC_LINEAR}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(ChunkedConversionFailure, AConverterTheLibraryRefusesFailsAsOneSrcSimpleCallDoes) {
  constexpr int kNoSuchConverter = 99;
  const std::unique_ptr<float[]> input = NoiseBlock(kChunk, 2);
  // Without this refusal by the library itself, the result of 0 below would have nothing to match.
  ASSERT_NE(test::SrcSimpleAtRoundedSize(input.get(), kChunk, 48000, 44100, 2, kNoSuchConverter).Error, 0);
  std::unique_ptr<float[]> block = NoiseBlock(kChunk, 2);
  const float* before = block.get();
  EXPECT_EQ(ConvertSampleRate_Float32(block, 48000, 44100, 2, kChunk, kNoSuchConverter), 0);
  EXPECT_EQ(block.get(), before);
}

using TRecorder = test::TProgressRecorder;

TEST(ChunkedConversionProgress, RunsFromZeroTo100WithoutFallingBetweenTheChunks) {
  // Ten full chunks and a tail of 100 frames make 11 chunks, so 10 reports fall between them; with
  // 0 and 100 that gives 12.
  constexpr int32_t kFrames = 10 * kChunk + 100;
  TRecorder recorder;
  TLoadProgress progress(recorder.Sink(), ConvertingStage(48000, 44100));
  std::unique_ptr<float[]> block = NoiseBlock(kFrames, 2);

  ASSERT_GT(ConvertSampleRate_Float32(block, 48000, 44100, 2, kFrames, SRC_SINC_BEST_QUALITY, &progress), 0);

  ASSERT_EQ(recorder.Percents.size(), 12u) << "0 %, one report after each chunk but the last, 100 %";
  EXPECT_EQ(recorder.Percents.front(), 0);
  EXPECT_EQ(recorder.Percents.back(), 100);
  EXPECT_TRUE(std::is_sorted(recorder.Percents.begin(), recorder.Percents.end()));
  // Entry 0 is the report of 0 %, so entry 5 follows the fifth chunk. The tail keeps this share
  // just under 50, and the division truncates it.
  EXPECT_EQ(recorder.Percents[5], 5 * kChunk * 100 / kFrames) << "the share of the input converted";
  EXPECT_EQ(recorder.Stages.front(), "Converting 48000 Hz to 44100 Hz");
}

TEST(ChunkedConversionProgress, ACancelLeavesTheBlockWithTheCallerAndReportsNoMore) {
  // No tail here: five of ten chunks are exactly 50 %, the value that the last report is compared
  // with.
  constexpr int32_t kFrames = 10 * kChunk;
  TRecorder recorder;
  recorder.CancelAt = 50;
  TLoadProgress progress(recorder.Sink(), ConvertingStage(48000, 44100));
  std::unique_ptr<float[]> block = NoiseBlock(kFrames, 2);
  const float* before = block.get();

  EXPECT_EQ(ConvertSampleRate_Float32(block, 48000, 44100, 2, kFrames, SRC_SINC_BEST_QUALITY, &progress), 0);

  EXPECT_EQ(block.get(), before);
  // Tells a cancel from a failure, as the conversion returns 0 for both.
  EXPECT_TRUE(progress.Cancelled());
  EXPECT_EQ(recorder.Percents.back(), 50) << "nothing after the report that cancelled";
  // Once cancelled, a report returns false without reaching the sink, which would otherwise have
  // recorded 100.
  EXPECT_FALSE(progress.Report(1, 1));
  EXPECT_EQ(recorder.Percents.back(), 50);
}

}  // namespace
}  // namespace dizide
