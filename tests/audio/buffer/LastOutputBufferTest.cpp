// SPDX-License-Identifier: MIT
// The hand-over of the output blocks from the audio thread to the GUI: the
// newest block, and the history of blocks with the moments they were sent.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "audio/buffer/LastOutputBuffer.h"

namespace dizide {
namespace {

std::vector<int16_t> BlockOf(int16_t value) {
  return std::vector<int16_t>(kSamplesPerBuffer, value);
}

TEST(LastOutputBuffer, NilUntilPublishedAndAfterClear) {
  TLastOutputBuffer handover;
  EXPECT_EQ(handover.Get(), nullptr);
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
  for (int16_t v = 3; v < 10; ++v) handover.Publish(BlockOf(v).data());
  EXPECT_EQ(held[0], 2);
  EXPECT_EQ(held[kSamplesPerBuffer - 1], 2);
  EXPECT_EQ(handover.Get()[0], 9);
}

// The clock the tests publish with: each block is sent at gSentNs.
int64_t gSentNs = 0;
int64_t TestClock() noexcept { return gSentNs; }

void PublishAt(TLastOutputBuffer& history, int16_t value, int64_t sentNs) {
  gSentNs = sentNs;
  history.Publish(BlockOf(value).data(), TestClock);
}

// The value of the block BlockAt gives, or -1 for none.
int ValueAt(const TLastOutputBuffer& history, int64_t timeNs) {
  const TSentBlock* block = history.BlockAt(timeNs);
  return block != nullptr ? block->Samples[0] : -1;
}

TEST(LastOutputBuffer, BlockAtIsTheOneSentLastAtOrBeforeTheMoment) {
  TLastOutputBuffer history;
  EXPECT_EQ(ValueAt(history, 0), -1);
  for (int16_t v = 1; v <= 4; ++v) PublishAt(history, v, 1000 * v);  // block v sent at 1000 v
  EXPECT_EQ(history.Collect(9000), 9000);
  struct TCase {
    int64_t timeNs;
    int value;
  };
  const TCase cases[] = {{1000, 1}, {1999, 1}, {2000, 2}, {3500, 3}, {4000, 4}, {9000, 4},
                         {999, 1} /* before every block: the oldest */};
  for (const TCase& c : cases) EXPECT_EQ(ValueAt(history, c.timeNs), c.value) << c.timeNs;
  const TSentBlock* newest = history.Newest();
  ASSERT_NE(newest, nullptr);
  EXPECT_EQ(newest->Number, 3u);
  EXPECT_FALSE(newest->Silent);

  // Blocks published after the last Collect are not seen until the next.
  PublishAt(history, 0, 5000);
  EXPECT_EQ(ValueAt(history, 5000), 4);
  history.Collect(9000);
  EXPECT_EQ(ValueAt(history, 5000), 0);
  EXPECT_TRUE(history.Newest()->Silent);
}

TEST(LastOutputBuffer, KeepsTheNewestBlocksWhenTheReaderFallsBehind) {
  TLastOutputBuffer history;
  const int published = 3 * TLastOutputBuffer::kHistoryBlocks;
  for (int v = 0; v < published; ++v) PublishAt(history, static_cast<int16_t>(v), 1000 * v);
  history.Collect(1000 * published);
  // All but the slot the writer fills next.
  const int oldest = published - static_cast<int>(TLastOutputBuffer::kHistoryBlocks) + 1;
  EXPECT_EQ(ValueAt(history, 0), oldest);
  EXPECT_EQ(ValueAt(history, 1000 * oldest + 500), oldest);
  EXPECT_EQ(ValueAt(history, 1000 * published), published - 1);
  int held = 0;
  for (const TSentBlock& copy : history.Copies()) held += copy.Held ? 1 : 0;
  EXPECT_EQ(held, static_cast<int>(TLastOutputBuffer::kHistoryBlocks) - 1);
}

// A reader that looks while the writer is busy with a block cannot tell
// when that block was sent: it answers only up to just before the newest
// block it has.
TLastOutputBuffer* gReadDuringPublish = nullptr;
int64_t gAnsweredDuringPublish = 0;
int64_t ClockThatReads() noexcept {
  gAnsweredDuringPublish = gReadDuringPublish->Collect(50000);
  return 3000;
}

TEST(LastOutputBuffer, CollectAnswersOnlyBeforeABlockBeingPublished) {
  TLastOutputBuffer history;
  PublishAt(history, 1, 1000);
  PublishAt(history, 2, 2000);
  gReadDuringPublish = &history;
  history.Publish(BlockOf(3).data(), ClockThatReads);
  EXPECT_EQ(gAnsweredDuringPublish, 1999);
  EXPECT_EQ(ValueAt(history, 2500), 2);
  EXPECT_EQ(history.Collect(50000), 50000);
  EXPECT_EQ(ValueAt(history, 3000), 3);
}

TEST(LastOutputBuffer, ConcurrentReaderNeverSeesATornBlock) {
  TLastOutputBuffer handover;
  std::atomic<bool> stop{false};
  std::thread writer([&] {
    std::vector<int16_t> block(kSamplesPerBuffer);
    for (int16_t v = 0; !stop.load(); v = static_cast<int16_t>(v + 1)) {
      std::fill(block.begin(), block.end(), v);
      handover.Publish(block.data());
    }
  });
  int torn = 0;
  for (int i = 0; i < 20000; ++i) {
    const int16_t* b = handover.Get();
    if (b == nullptr) continue;
    for (std::size_t k = 1; k < kSamplesPerBuffer; ++k) {
      if (b[k] != b[0]) {
        ++torn;
        break;
      }
    }
  }
  stop.store(true);
  writer.join();
  EXPECT_EQ(torn, 0);
}

}  // namespace
}  // namespace dizide
