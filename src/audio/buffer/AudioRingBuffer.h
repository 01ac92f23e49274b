// SPDX-License-Identifier: MIT
// A growable sequence of equally sized byte buffers with one position index:
// the staging area the MP3 decoder fills one buffer at a time. The buffers
// lie one after another in one block whose addresses are reserved ahead, so
// that the ring grows where it lies and its buffers never move; once
// decoding ends they are handed over as the flat block that plays, without a
// copy. The index never wraps: fetching at the last buffer hands out that
// buffer again. GUI thread only.
#pragma once

#include <cstdint>

#include "audio/buffer/AudioBlock.h"
#include "audio/buffer/BufferFormat.h"

namespace dizide {

// One buffer, as the ring hands it out: a pointer to its first byte. In
// audio use interleaved 16-bit stereo, 4 bytes per frame.
using TWavBuffer = uint8_t*;

class TRingBuffer {
 public:
  // Both values at least 1 and at most 2^31 - 1; every buffer starts zeroed.
  TRingBuffer(uint32_t numBuffers, uint32_t bufferSize);
  virtual ~TRingBuffer() = default;
  TRingBuffer(const TRingBuffer&) = delete;
  TRingBuffer& operator=(const TRingBuffer&) = delete;

  uint32_t GetBufferSize() const { return FBufferSize; }
  // Should the count ever pass what its block holds, shows a message and
  // returns the number of buffers that really exist.
  uint32_t GetNumBuffers() const;
  // The buffers the ring can hold in place, at least GetNumBuffers().
  uint32_t GetCapacity() const { return FCapacity; }
  // The buffer at the index; then the index moves on unless it is at the last
  // buffer. The pointer stays valid, whatever AddBuffers does, until Reserve
  // moves the ring, TakeBuffers, ReleaseBuffers or the ring's end. After
  // TakeBuffers or ReleaseBuffers the ring first maps fresh zeroed buffers,
  // and throws std::bad_alloc when it cannot (ring unchanged then).
  TWavBuffer GetNextBuffer();
  // index < GetNumBuffers(); indexes are not clamped.
  void SetBufIndex(uint32_t index) { FBufIndex = index; }
  uint32_t GetLastValidBuf() const { return LastValidBuf; }
  // Stored as it is; the ring itself never reads it.
  void SetLastValidBuf(uint32_t value) { LastValidBuf = value; }
  // The ring holds no load: no valid buffers, the index at the first one.
  void Empty() {
    FBufIndex = 0;
    LastValidBuf = 0;
  }
  // Makes room for capacity buffers in place (at least the count, at most
  // 2^31 - 1): up to that count AddBuffers moves no buffer. A ring with room
  // enough is left as it is; otherwise its buffers move to addresses
  // reserved anew and come back zeroed, and earlier pointers are stale. Call
  // it before a writer fills the ring. Throws std::bad_alloc when the
  // addresses cannot be had (ring unchanged then).
  void Reserve(uint32_t capacity);
  // Appends count zeroed buffers where the ring lies: existing buffers keep
  // their bytes, order and addresses. Throws std::length_error when the
  // total would pass GetCapacity() and std::bad_alloc when memory runs out;
  // the ring is unchanged then. A ring without buffers (taken or released)
  // only counts them, and maps them all when next used.
  void AddBuffers(uint32_t count);
  // The writer fills buffers first to first + count - 1 next: their memory
  // is had in one go, which makes the writes faster. Buffers beyond the
  // count are left alone; a ring without buffers maps them first, as
  // GetNextBuffer does.
  void WillFill(uint32_t first, uint32_t count);
  // Hands over the first count buffers (1 <= count <= GetNumBuffers()) as one
  // block without copying them: buffer i starts at byte i x GetBufferSize().
  // The ring keeps its count, index and LastValidBuf; its buffers are zero
  // the next time it is used. Null when the ring holds no buffers (taken or
  // released, and not used since).
  TMappedArray<uint8_t> TakeBuffers(uint32_t count);
  // Releases the buffers' memory; they are zero the next time the ring is
  // used.
  void ReleaseBuffers();

 private:
  uint64_t BytesOf(uint32_t buffers) const { return uint64_t{buffers} * FBufferSize; }
  uint8_t* Buffers();  // maps FNumBuffers zeroed buffers if there are none

  // FNumBuffers buffers, one after another, in addresses reserved for
  // FCapacity; null after TakeBuffers or ReleaseBuffers until the ring is
  // used again.
  TMappedArray<uint8_t> FBuffers;
  uint32_t FNumBuffers;
  uint32_t FCapacity;
  uint32_t FBufferSize;  // bytes per buffer, fixed for the ring's life
  uint32_t FBufIndex = 0;  // buffer that GetNextBuffer hands out next
  uint32_t LastValidBuf = 0;  // leading buffers that hold data, as the writer says
};

// The ring of 16-bit stereo buffers (4 bytes per frame).
class TAudioRingBufferST16 : public TRingBuffer {
 public:
  TAudioRingBufferST16(uint32_t numBuffers, uint32_t bufferSize);

  uint64_t GetFramesPerBuffer() const { return FramesPerBuffer; }

 private:
  uint64_t FramesPerBuffer;
};

}  // namespace dizide
