// SPDX-License-Identifier: MIT
#include "audio/buffer/AudioRingBuffer.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "platform/MessageBox.h"

namespace dizide {
namespace {

constexpr uint64_t kMaxCount = 0x7FFFFFFF;  // buffers and bytes: used as array lengths

}  // namespace

TRingBuffer::TRingBuffer(uint32_t numBuffers, uint32_t bufferSize)
    : FBuffers(ReserveBytes(uint64_t{numBuffers} * bufferSize, uint64_t{numBuffers} * bufferSize)),
      FNumBuffers(numBuffers), FCapacity(numBuffers), FBufferSize(bufferSize) {}

uint32_t TRingBuffer::GetNumBuffers() const {
  // The count and the block agree unless the ring has been damaged; then the
  // block is what really exists, so report what it holds rather than the count.
  const uint64_t mapped = FBuffers.get_deleter().MappedBytes();
  if (FBuffers != nullptr && mapped < BytesOf(FNumBuffers)) {
    ShowMessage("Exception - IntToStr( FNumBuffers)");
    return static_cast<uint32_t>(mapped / FBufferSize);
  }
  return FNumBuffers;
}

uint8_t* TRingBuffer::Buffers() {
  if (FBuffers == nullptr) FBuffers = ReserveBytes(BytesOf(FCapacity), BytesOf(FNumBuffers));
  return FBuffers.get();
}

TWavBuffer TRingBuffer::GetNextBuffer() {
  uint8_t* buffer = Buffers() + uint64_t{FBufIndex} * FBufferSize;
  if (FBufIndex + 1 != FNumBuffers) ++FBufIndex;
  return buffer;
}

void TRingBuffer::WillFill(uint32_t first, uint32_t count) {
  if (first >= FNumBuffers) return;
  Buffers();  // maps them if the ring has none
  PrepareBytes(FBuffers, BytesOf(first), BytesOf(std::min(count, FNumBuffers - first)));
}

void TRingBuffer::Reserve(uint32_t capacity) {
  capacity = static_cast<uint32_t>(std::clamp<uint64_t>(capacity, FNumBuffers, kMaxCount));
  if (FBuffers != nullptr && capacity <= FCapacity) return;
  // The new addresses are had before the old ones go, so that a failure
  // leaves the ring as it was.
  FBuffers = ReserveBytes(BytesOf(capacity), BytesOf(FNumBuffers));
  FCapacity = capacity;
}

void TRingBuffer::AddBuffers(uint32_t count) {
  const uint64_t total = uint64_t{FNumBuffers} + count;
  if (total > kMaxCount) throw std::length_error("ring buffer count above 2^31 - 1");
  if (FBuffers == nullptr) {
    FCapacity = std::max(FCapacity, static_cast<uint32_t>(total));
  } else {
    if (total > FCapacity) throw std::length_error("ring buffer count above the room reserved");
    CommitBytes(FBuffers, BytesOf(FNumBuffers), BytesOf(static_cast<uint32_t>(total)));
  }
  FNumBuffers = static_cast<uint32_t>(total);
}

TMappedArray<uint8_t> TRingBuffer::TakeBuffers(uint32_t count) {
  if (FBuffers == nullptr) return {};
  // The buffers beyond count, and the room beyond them, hold nothing the
  // block needs: they go back rather than stay with it.
  TrimBytes(FBuffers, BytesOf(count));
  FCapacity = FNumBuffers;
  return std::move(FBuffers);
}

void TRingBuffer::ReleaseBuffers() {
  FBuffers.reset();
  FCapacity = FNumBuffers;
}

TAudioRingBufferST16::TAudioRingBufferST16(uint32_t numBuffers, uint32_t bufferSize)
    : TRingBuffer(numBuffers, bufferSize), FramesPerBuffer(bufferSize / kBytesPerFrame) {}

}  // namespace dizide
