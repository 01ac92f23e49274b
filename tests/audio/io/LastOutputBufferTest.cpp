// SPDX-License-Identifier: MIT
// The hand-over of the last output block from the audio thread to the GUI.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "audio/io/LastOutputBuffer.h"

namespace dizide {
namespace {

std::vector<int16_t> BlockOf(int16_t value) {
  return std::vector<int16_t>(kSamplesPerBuffer, value);
}

TEST(LastOutputBuffer, NilUntilPublishedAndAfterClear) {
  TLastOutputBuffer handover;
  EXPECT_EQ(handover.Get(), nullptr);
  // The vector is a temporary that dies at the end of this statement, so the reads below rely on
  // Publish having copied the samples.
  handover.Publish(BlockOf(5).data());
  ASSERT_NE(handover.Get(), nullptr);
  EXPECT_EQ(handover.Get()[0], 5);
  handover.Clear();
  EXPECT_EQ(handover.Get(), nullptr);
  EXPECT_EQ(handover.PublishCount(), 1u);
}

TEST(LastOutputBuffer, ReaderGetsNewestAndItsBlockStaysWhileWriterGoesOn) {
  TLastOutputBuffer handover;
  handover.Publish(BlockOf(1).data());
  handover.Publish(BlockOf(2).data());
  const int16_t* held = handover.Get();
  ASSERT_EQ(held[0], 2);
  // Seven more blocks, 3 to 9, go out while held is in use; its first and last samples must both
  // still be 2.
  for (int16_t v = 3; v < 10; ++v) handover.Publish(BlockOf(v).data());
  EXPECT_EQ(held[0], 2);
  EXPECT_EQ(held[kSamplesPerBuffer - 1], 2);
  EXPECT_EQ(handover.Get()[0], 9);
}

TEST(LastOutputBuffer, ConcurrentReaderNeverSeesATornBlock) {
  TLastOutputBuffer handover;
  std::atomic<bool> stop{false};
  std::thread writer([&] {
    std::vector<int16_t> block(kSamplesPerBuffer);
    // v + 1 is computed as int, so 32767 is followed by -32768 through the cast.
    for (int16_t v = 0; !stop.load(); v = static_cast<int16_t>(v + 1)) {
      std::fill(block.begin(), block.end(), v);
      handover.Publish(block.data());
    }
  });
  int torn = 0;
  for (int i = 0; i < 20000; ++i) {
    const int16_t* b = handover.Get();
    // Nothing may be published yet; such a round still counts towards the 20000.
    if (b == nullptr) continue;
    for (std::size_t k = 1; k < kSamplesPerBuffer; ++k) {
      // The writer fills a block with one value, so a differing sample means two blocks were
      // mixed.
      if (b[k] != b[0]) {
        ++torn;
        break;
      }
    }
  }
  // Must precede the join, since the writer loops until it sees stop.
  stop.store(true);
  writer.join();
  EXPECT_EQ(torn, 0);
}

}  // namespace
}  // namespace dizide
