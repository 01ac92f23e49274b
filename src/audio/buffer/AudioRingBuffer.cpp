// SPDX-License-Identifier: MIT
#include "audio/buffer/AudioRingBuffer.h"

#include <algorithm>
#include <iterator>
#include <stdexcept>

#include "platform/MessageBox.h"

namespace dizide {
namespace {

constexpr uint64_t kMaxCount = 0x7FFFFFFF;  // buffers and bytes: used as array lengths

}  // namespace

TRingBuffer::TRingBuffer(uint32_t numBuffers, uint32_t bufferSize)
    : FBuffers(numBuffers, TWavBuffer(bufferSize, 0)), FNumBuffers(numBuffers), FBufferSize(bufferSize) {}

uint32_t TRingBuffer::GetNumBuffers() const {
  // The count and the array agree unless the ring has been damaged; then the
  // array is what really exists, so report that rather than the count.
  if (FBuffers.size() != FNumBuffers) {
    ShowMessage("Exception - IntToStr( FNumBuffers)");
    return static_cast<uint32_t>(FBuffers.size());
  }
  return FNumBuffers;
}

uint8_t* TRingBuffer::GetNextBuffer() {
  uint8_t* buffer = FBuffers[FBufIndex].data();
  if (FBufIndex + 1 != FNumBuffers) ++FBufIndex;
  return buffer;
}

void TRingBuffer::AddBuffers(uint32_t count) {
  const uint64_t total = uint64_t{FNumBuffers} + count;
  if (total > kMaxCount) throw std::length_error("ring buffer count above 2^31 - 1");
  // Allocate the new buffers before touching the ring, so that a failure
  // leaves it as it was. Growing the array moves the old buffers, which keeps
  // their bytes in place: pointers handed out earlier stay valid.
  std::vector<TWavBuffer> added(count, TWavBuffer(FBufferSize, 0));
  FBuffers.reserve(total);
  std::move(added.begin(), added.end(), std::back_inserter(FBuffers));
  FNumBuffers = static_cast<uint32_t>(total);
}

TAudioRingBufferST16::TAudioRingBufferST16(uint32_t numBuffers, uint32_t bufferSize)
    : TRingBuffer(numBuffers, bufferSize), FramesPerBuffer(bufferSize / kBytesPerFrame) {}

}  // namespace dizide
