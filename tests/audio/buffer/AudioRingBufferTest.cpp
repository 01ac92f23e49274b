// SPDX-License-Identifier: MIT
#include "audio/buffer/AudioRingBuffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/MessageBox.h"

namespace dizide {
namespace {

// Records every message box, so a test sees a message the ring should not show.
class AudioRingBufferTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Previous = SetMessageSink([this](const std::string& text) { Messages.push_back(text); });
  }
  void TearDown() override {
    SetMessageSink(Previous);
    EXPECT_TRUE(Messages.empty()) << Messages.front();
  }

  // Pointers to buffers 0 .. count - 1, through SetBufIndex and GetNextBuffer.
  static std::vector<uint8_t*> BufferAddresses(TRingBuffer& ring, uint32_t count) {
    std::vector<uint8_t*> addresses;
    for (uint32_t i = 0; i < count; ++i) {
      ring.SetBufIndex(i);
      addresses.push_back(ring.GetNextBuffer());
    }
    return addresses;
  }

  std::vector<std::string> Messages;
  MessageSink Previous;
};

TEST_F(AudioRingBufferTest, NewRingIsZeroedAndStartsAtBufferZero) {
  TAudioRingBufferST16 ring(1000, kBufferBytes);
  EXPECT_EQ(ring.GetNumBuffers(), 1000u);
  EXPECT_EQ(ring.GetBufferSize(), kBufferBytes);
  EXPECT_EQ(ring.GetFramesPerBuffer(), 512u);
  EXPECT_EQ(ring.GetLastValidBuf(), 0u);
  uint8_t* first = ring.GetNextBuffer();
  ring.SetBufIndex(0);
  uint64_t nonZero = 0;
  for (uint32_t i = 0; i < 1000; ++i) {
    const uint8_t* buffer = ring.GetNextBuffer();
    if (i == 0) {
      EXPECT_EQ(buffer, first);
    }
    nonZero += static_cast<uint64_t>(std::count_if(buffer, buffer + kBufferBytes, [](uint8_t b) { return b != 0; }));
  }
  EXPECT_EQ(nonZero, 0u) << "of 2,048,000 bytes";
}

TEST_F(AudioRingBufferTest, FetchingStopsAtTheLastBuffer) {
  constexpr uint32_t kCount = 5;
  TRingBuffer ring(kCount, 16);
  const std::vector<uint8_t*> buffers = BufferAddresses(ring, kCount);
  EXPECT_EQ(std::set<uint8_t*>(buffers.begin(), buffers.end()).size(), kCount);
  ring.SetBufIndex(0);
  for (uint32_t i = 0; i < kCount; ++i) EXPECT_EQ(ring.GetNextBuffer(), buffers[i]) << i;
  EXPECT_EQ(ring.GetNextBuffer(), buffers[kCount - 1]);
  EXPECT_EQ(ring.GetNextBuffer(), buffers[kCount - 1]);
}

TEST_F(AudioRingBufferTest, SetBufIndexSelectsThatBuffer) {
  constexpr uint32_t kCount = 7;
  TRingBuffer ring(kCount, 8);
  for (uint32_t i = 0; i < kCount; ++i) {
    ring.SetBufIndex(i);
    std::fill_n(ring.GetNextBuffer(), 8, static_cast<uint8_t>(i + 1));
  }
  // Visit the indexes out of order: the index before must not matter.
  for (uint32_t i : {6u, 0u, 3u, 3u, 5u, 1u, 2u, 4u}) {
    ring.SetBufIndex(i);
    const uint8_t* buffer = ring.GetNextBuffer();
    EXPECT_TRUE(std::all_of(buffer, buffer + 8, [i](uint8_t b) { return b == i + 1; })) << i;
  }
}

// Growing within the room reserved keeps every buffer where it is, with its
// bytes and its place in the order, and the index where it was.
TEST_F(AudioRingBufferTest, AddBuffersKeepsBytesOrderAndIndex) {
  constexpr uint32_t kCount = 10;
  TAudioRingBufferST16 ring(kCount, kBufferBytes);
  ring.Reserve(kCount + 1000);
  const std::vector<uint8_t*> before = BufferAddresses(ring, kCount);
  for (uint32_t i = 0; i < kCount; ++i) std::fill_n(before[i], kBufferBytes, static_cast<uint8_t>(0xA0 + i));
  ring.SetLastValidBuf(3);
  ring.SetBufIndex(kCount - 2);

  ring.AddBuffers(1000);

  EXPECT_EQ(ring.GetNumBuffers(), kCount + 1000);
  EXPECT_EQ(ring.GetLastValidBuf(), 3u);
  // The index stayed at N - 2: the next fetches are the old last two
  // buffers, and then the first new one.
  EXPECT_EQ(ring.GetNextBuffer()[0], 0xA0 + kCount - 2);
  EXPECT_EQ(ring.GetNextBuffer()[0], 0xA0 + kCount - 1);
  const uint8_t* firstNew = ring.GetNextBuffer();
  EXPECT_EQ(std::count(firstNew, firstNew + kBufferBytes, 0), kBufferBytes);
  const std::vector<uint8_t*> after = BufferAddresses(ring, kCount + 1000);
  for (uint32_t i = 0; i < kCount; ++i)
    EXPECT_EQ(std::count(after[i], after[i] + kBufferBytes, 0xA0 + i), kBufferBytes) << i;
  uint64_t nonZero = 0;
  for (uint32_t i = kCount; i < kCount + 1000; ++i)
    nonZero += static_cast<uint64_t>(kBufferBytes - std::count(after[i], after[i] + kBufferBytes, 0));
  EXPECT_EQ(nonZero, 0u);
  for (uint32_t i = 0; i < kCount + 1000; ++i) ASSERT_EQ(after[i], after[0] + uint64_t{i} * kBufferBytes) << i;
  EXPECT_EQ(after[0], before[0]) << "the buffers did not move";
}

// A pointer handed out stays valid while the ring grows: the decoder's
// growth steps, many of them, move no buffer and change no byte written.
TEST_F(AudioRingBufferTest, PointersStayValidWhileTheRingGrows) {
  constexpr uint32_t kSteps = 60;
  TAudioRingBufferST16 ring(1000, kBufferBytes);
  ring.Reserve(1000 * (kSteps + 1));
  ring.SetBufIndex(999);
  uint8_t* last = ring.GetNextBuffer();
  ring.SetBufIndex(0);
  uint8_t* first = ring.GetNextBuffer();
  std::fill_n(first, kBufferBytes, 0x5A);
  std::fill_n(last, kBufferBytes, 0xA5);
  for (uint32_t step = 1; step <= kSteps; ++step) {
    ring.AddBuffers(1000);
    ring.SetBufIndex(1000 * (step + 1) - 1);
    std::fill_n(ring.GetNextBuffer(), kBufferBytes, static_cast<uint8_t>(step));  // touch the new memory
    ring.SetBufIndex(0);
    ASSERT_EQ(ring.GetNextBuffer(), first) << "after step " << step;
    ASSERT_EQ(std::count(first, first + kBufferBytes, 0x5A), kBufferBytes) << "after step " << step;
    ASSERT_EQ(std::count(last, last + kBufferBytes, 0xA5), kBufferBytes) << "after step " << step;
  }
  EXPECT_EQ(ring.GetNumBuffers(), 1000 * (kSteps + 1));
}

// Room enough keeps the ring as it is; more room moves it once, before a
// writer fills it, and its buffers come back zeroed.
TEST_F(AudioRingBufferTest, ReserveMovesTheRingOnlyForMoreRoom) {
  TRingBuffer ring(4, 16);
  uint8_t* first = ring.GetNextBuffer();
  std::fill_n(first, 16, 0xFF);
  ring.Reserve(3);
  ring.Reserve(4);
  ring.SetBufIndex(0);
  EXPECT_EQ(ring.GetNextBuffer(), first);
  EXPECT_EQ(ring.GetCapacity(), 4u);

  ring.Reserve(40);

  EXPECT_EQ(ring.GetCapacity(), 40u);
  EXPECT_EQ(ring.GetNumBuffers(), 4u);
  const std::vector<uint8_t*> buffers = BufferAddresses(ring, 4);
  for (uint8_t* buffer : buffers) EXPECT_EQ(std::count(buffer, buffer + 16, 0), 16);
  ring.AddBuffers(36);
  ring.SetBufIndex(0);
  EXPECT_EQ(ring.GetNextBuffer(), buffers[0]);
}

// The decoded buffers become the played block as they are: the block handed
// over is the ring's own memory, buffer after buffer, and the ring goes on
// with fresh zeroed buffers and its count, index and valid count unchanged.
TEST_F(AudioRingBufferTest, TakeBuffersHandsTheBuffersOverWithoutACopy) {
  constexpr uint32_t kCount = 5;
  constexpr uint32_t kTaken = 3;
  TRingBuffer ring(kCount, kBufferBytes);
  const std::vector<uint8_t*> buffers = BufferAddresses(ring, kCount);
  for (uint32_t i = 0; i < kCount; ++i) std::fill_n(buffers[i], kBufferBytes, static_cast<uint8_t>(i + 1));
  ring.SetLastValidBuf(kTaken);
  ring.SetBufIndex(2);

  const TMappedArray<uint8_t> block = ring.TakeBuffers(kTaken);

  ASSERT_EQ(block.get(), buffers[0]) << "the same memory, not a copy";
  for (uint32_t i = 0; i < kTaken; ++i)
    EXPECT_EQ(std::count(&block[i * kBufferBytes], &block[(i + 1) * kBufferBytes], i + 1), kBufferBytes) << i;
  EXPECT_EQ(ring.TakeBuffers(kTaken), nullptr) << "nothing is left to hand over until the ring is used";
  EXPECT_EQ(ring.GetNumBuffers(), kCount);
  EXPECT_EQ(ring.GetLastValidBuf(), kTaken);
  const uint8_t* next = ring.GetNextBuffer();
  EXPECT_NE(next, buffers[2]);
  const std::vector<uint8_t*> fresh = BufferAddresses(ring, kCount);
  EXPECT_EQ(next, fresh[2]) << "the index stayed at 2";
  for (uint32_t i = 0; i < kCount; ++i) EXPECT_EQ(std::count(fresh[i], fresh[i] + kBufferBytes, 0), kBufferBytes) << i;
  EXPECT_EQ(block[0], 1) << "the block handed over is not the ring's any more";
}

TEST_F(AudioRingBufferTest, ReleasedBuffersComeBackZeroedAndGrowWithTheCount) {
  TRingBuffer ring(2, 16);
  std::fill_n(ring.GetNextBuffer(), 16, 0xFF);
  ring.ReleaseBuffers();
  ring.AddBuffers(3);
  EXPECT_EQ(ring.GetNumBuffers(), 5u);
  const std::vector<uint8_t*> buffers = BufferAddresses(ring, 5);
  for (uint8_t* buffer : buffers) EXPECT_EQ(std::count(buffer, buffer + 16, 0), 16);
  EXPECT_EQ(buffers[4], buffers[0] + 4 * 16);
}

// Above 2^31 - 1 buffers, or beyond the room reserved, where the buffers
// would have to move.
TEST_F(AudioRingBufferTest, AddBuffersRefusesACountAboveTheLimitAndKeepsTheRing) {
  for (uint32_t count : {0x7FFFFFFFu, 7u}) {
    TRingBuffer ring(2, 4);
    ring.Reserve(8);
    uint8_t* first = ring.GetNextBuffer();
    EXPECT_THROW(ring.AddBuffers(count), std::length_error) << count;
    EXPECT_EQ(ring.GetNumBuffers(), 2u) << count;
    ring.SetBufIndex(0);
    EXPECT_EQ(ring.GetNextBuffer(), first) << count;
  }
}

TEST_F(AudioRingBufferTest, LastValidBufStoresAnyValue) {
  TRingBuffer ring(3, 4);
  for (uint32_t value : {0u, 3u, 4u, 0xFFFFFFFFu}) {
    ring.SetLastValidBuf(value);
    EXPECT_EQ(ring.GetLastValidBuf(), value);
  }
  EXPECT_EQ(ring.GetNumBuffers(), 3u);
}

}  // namespace
}  // namespace dizide
