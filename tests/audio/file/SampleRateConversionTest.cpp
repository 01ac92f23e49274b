// SPDX-License-Identifier: MIT
#include "audio/file/SampleRateConversion.h"

#include <gtest/gtest.h>
#include <samplerate.h>

#include <limits>
#include <stdexcept>
#include <vector>

#include "support/SrcSimpleReference.h"
#include "support/fixtures/FloatBlocks.h"

namespace dizide {
namespace {

using test::SineBlock;

// OutputFrames is InputFrames * DestRate / SourceRate, rounded. 3 frames from 44100 to 22050 Hz
// give 1.5 and so 2; 5 frames give 2.5, which also goes to 2, the even neighbour.
struct TConversionCase {
  const char* Name;
  int32_t InputFrames;
  int32_t SourceRate;  // Hz
  int32_t DestRate;    // Hz
  uint32_t Channels;
  int32_t OutputFrames;  // the block the conversion must size: rounded, ties to even
};

class ConversionFrameCount : public ::testing::TestWithParam<TConversionCase> {};

// The result and the samples are what one bare src_simple call gives when it
// is handed exactly the expected output size.
TEST_P(ConversionFrameCount, MatchesTheLibraryWithTheRoundedOutputSize) {
  const TConversionCase& c = GetParam();
  std::unique_ptr<float[]> block = SineBlock(c.InputFrames, c.Channels, c.SourceRate);
  // The conversion takes block by reference and its result is read back from there, so the
  // reference call needs a second block with the same samples as its source.
  const std::unique_ptr<float[]> input = SineBlock(c.InputFrames, c.Channels, c.SourceRate);
  const test::TSrcSimpleResult reference = test::SrcSimpleReference(
      input.get(), c.InputFrames, c.SourceRate, c.DestRate, static_cast<int>(c.Channels), c.OutputFrames);
  // Fatal, because the reference's samples mean nothing when the library reported an error.
  ASSERT_EQ(reference.Error, 0);

  const int32_t frames = ConvertSampleRate_Float32(block, c.SourceRate, c.DestRate, c.Channels, c.InputFrames,
                                                   SRC_SINC_BEST_QUALITY);

  EXPECT_EQ(frames, reference.Frames);
  EXPECT_GT(frames, 0);
  // The library may deliver fewer frames than the output has room for, so OutputFrames is only an
  // upper bound; the exact count comes from the reference.
  EXPECT_LE(frames, c.OutputFrames);
  // Samples are interleaved, so frames * Channels values are compared, and bit for bit: both sides
  // must run the same converter on the same input with the same output size. The first difference
  // ends the test instead of printing thousands.
  for (size_t i = 0; i < static_cast<size_t>(frames) * c.Channels; ++i) ASSERT_EQ(block[i], reference.Samples[i]) << i;
}

INSTANTIATE_TEST_SUITE_P(Cases, ConversionFrameCount,
                         ::testing::Values(TConversionCase{"stereo_48000_to_44100", 96000, 48000, 44100, 2, 88200},
                                           TConversionCase{"half_of_3_frames_rounds_up", 3, 44100, 22050, 2, 2},
                                           TConversionCase{"half_of_5_frames_ties_to_even", 5, 44100, 22050, 2, 2},
                                           TConversionCase{"mono_11025", 1000, 11025, 44100, 1, 4000},
                                           TConversionCase{"six_channels_192000", 19200, 192000, 48000, 6, 4800},
                                           // telephony and beyond 192 kHz: as far as the ratios reach
                                           TConversionCase{"mono_telephony_8000", 800, 8000, 44100, 1, 4410},
                                           TConversionCase{"stereo_384000", 38400, 384000, 44100, 2, 4410}),
                         [](const auto& info) { return std::string(info.param.Name); });

// The ratio is DestRate / SourceRate: 300 in the second case and 600 / 192000 = 1/320 in the
// third, both just outside the library's range of 1/256 to 256.
struct TRefusedCase {
  const char* Name;
  int32_t SourceRate;
  int32_t DestRate;
  int32_t Result;
};

class ConversionRefused : public ::testing::TestWithParam<TRefusedCase> {};

TEST_P(ConversionRefused, LeavesTheBlockWithTheCaller) {
  const TRefusedCase& c = GetParam();
  std::unique_ptr<float[]> block = SineBlock(100, 2, 44100);
  // A plain pointer that owns nothing, kept to show that block still holds the same allocation
  // after the refusal and not an equal copy.
  const float* before = block.get();
  const float first = block[1];
  EXPECT_EQ(ConvertSampleRate_Float32(block, c.SourceRate, c.DestRate, 2, 100, SRC_SINC_BEST_QUALITY), c.Result);
  EXPECT_EQ(block.get(), before);
  EXPECT_EQ(block[1], first);
}

INSTANTIATE_TEST_SUITE_P(Cases, ConversionRefused,
                         ::testing::Values(TRefusedCase{"source_rate_0", 0, 44100, 0},
                                           TRefusedCase{"ratio_above_256", 11025, 11025 * 300, 0},
                                           TRefusedCase{"ratio_below_1_256", 192000, 600, 0}),
                         [](const auto& info) { return std::string(info.param.Name); });

// Doubling 2147483647 frames gives 4294967294, more than an int32_t holds. The block really has 4
// frames, so the size check has to come before any sample is read.
TEST(ConversionSize, AnOutputCountAbove31BitsRaisesBeforeTouchingTheBlock) {
  std::unique_ptr<float[]> block = SineBlock(4, 2, 44100);
  const float* before = block.get();
  EXPECT_THROW(ConvertSampleRate_Float32(block, 44100, 88200, 2, std::numeric_limits<int32_t>::max(),
                                         SRC_SINC_BEST_QUALITY),
               std::length_error);
  EXPECT_EQ(block.get(), before);
}

TEST(ConversionRatio, FollowsTheLibrary) {
  // Both limits, 256 and 1/256, are valid themselves; 257, 1/300 and 0 are not.
  for (double ratio : {1.0, 0.91875, 256.0, 1.0 / 256, 257.0, 1.0 / 300, 0.0})
    EXPECT_EQ(IsValidRatio(ratio), src_is_valid_ratio(ratio) != 0) << ratio;
  // Fixed answers, so that the test does not rest on agreement with the library alone.
  EXPECT_TRUE(IsValidRatio(44100.0 / 48000));
  EXPECT_FALSE(IsValidRatio(300.0));
}

TEST(ConversionVersion, IsTheLibrarysAsciiTextUnchanged) { EXPECT_EQ(GetSampleRateVersion(), src_get_version()); }

}  // namespace
}  // namespace dizide
