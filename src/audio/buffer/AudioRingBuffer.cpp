// SPDX-License-Identifier: MIT
#include "audio/buffer/AudioRingBuffer.h"

#include <stdexcept>
#include <utility>

#include "platform/MessageBox.h"

namespace dizide {
namespace {

constexpr uint64_t kMaxCount = 0x7FFFFFFF;  // buffers and bytes: used as array lengths

}  // namespace

TRingBuffer::TRingBuffer(uint32_t numBuffers, uint32_t bufferSize)
    : FBuffers(MapBlock<uint8_t>(uint64_t{numBuffers} * bufferSize)), FNumBuffers(numBuffers),
      FBufferSize(bufferSize) {}

uint32_t TRingBuffer::GetNumBuffers() const {
  // The count and the block agree unless the ring has been damaged; then the
  // block is what really exists, so report what it holds rather than the count.
  const uint64_t mapped = FBuffers.get_deleter().MappedBytes();
  if (FBuffers != nullptr && mapped < BlockBytes()) {
    ShowMessage("Exception - IntToStr( FNumBuffers)");
    return static_cast<uint32_t>(mapped / FBufferSize);
  }
  return FNumBuffers;
}

uint8_t* TRingBuffer::Buffers() {
  if (FBuffers == nullptr) FBuffers = MapBlock<uint8_t>(BlockBytes());
  return FBuffers.get();
}

TWavBuffer TRingBuffer::GetNextBuffer() {
  uint8_t* buffer = Buffers() + uint64_t{FBufIndex} * FBufferSize;
  if (FBufIndex + 1 != FNumBuffers) ++FBufIndex;
  return buffer;
}

void TRingBuffer::AddBuffers(uint32_t count) {
  const uint64_t total = uint64_t{FNumBuffers} + count;
  if (total > kMaxCount) throw std::length_error("ring buffer count above 2^31 - 1");
  // Growing the mapping moves pages, never bytes; a ring without buffers
  // maps them all when next used.
  if (FBuffers != nullptr) ResizeBlock(FBuffers, BlockBytes(), total * FBufferSize);
  FNumBuffers = static_cast<uint32_t>(total);
}

TMappedArray<uint8_t> TRingBuffer::TakeBuffers(uint32_t count) {
  if (FBuffers == nullptr) return {};
  // The buffers beyond count hold nothing the block needs: their pages go
  // back rather than stay with it. Should the kernel refuse, the block keeps
  // them, which wastes only address space.
  try {
    ResizeBlock(FBuffers, BlockBytes(), uint64_t{count} * FBufferSize);
  } catch (const std::bad_alloc&) {
  }
  return std::move(FBuffers);
}

TAudioRingBufferST16::TAudioRingBufferST16(uint32_t numBuffers, uint32_t bufferSize)
    : TRingBuffer(numBuffers, bufferSize), FramesPerBuffer(bufferSize / kBytesPerFrame) {}

}  // namespace dizide
