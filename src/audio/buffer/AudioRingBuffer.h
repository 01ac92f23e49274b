// SPDX-License-Identifier: MIT
// A growable sequence of equally sized byte buffers with one position index:
// the staging area the MP3 decoder fills one buffer at a time before the
// buffers are copied into one flat block. The index never wraps: fetching at
// the last buffer hands out that buffer again. GUI thread only.
#pragma once

#include <cstdint>
#include <vector>

namespace dizide {

// One buffer; in audio use interleaved 16-bit stereo, 4 bytes per frame.
using TWavBuffer = std::vector<uint8_t>;

class TRingBuffer {
 public:
  // Both values at least 1 and at most 2^31 - 1; every buffer starts zeroed.
  TRingBuffer(uint32_t numBuffers, uint32_t bufferSize);
  virtual ~TRingBuffer() = default;
  TRingBuffer(const TRingBuffer&) = delete;
  TRingBuffer& operator=(const TRingBuffer&) = delete;

  uint32_t GetBufferSize() const { return FBufferSize; }
  // Should the count ever disagree with the array, shows a message and
  // returns the number of buffers that really exist.
  uint32_t GetNumBuffers() const;
  // The buffer at the index; then the index moves on unless it is at the last
  // buffer. The pointer stays valid for the ring's life.
  uint8_t* GetNextBuffer();
  // index < GetNumBuffers(); indexes are not clamped.
  void SetBufIndex(uint32_t index) { FBufIndex = index; }
  uint32_t GetLastValidBuf() const { return LastValidBuf; }
  // Stored as it is; the ring itself never reads it.
  void SetLastValidBuf(uint32_t value) { LastValidBuf = value; }
  // Appends count zeroed buffers; existing buffers keep their place and
  // bytes. Throws std::length_error when the total would pass 2^31 - 1 and
  // std::bad_alloc when memory runs out; the ring is unchanged then.
  void AddBuffers(uint32_t count);

 private:
  std::vector<TWavBuffer> FBuffers;  // always FNumBuffers long
  uint32_t FNumBuffers;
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
  static constexpr uint32_t kBytesPerFrame = 4;  // two 16-bit samples
  uint64_t FramesPerBuffer;
};

}  // namespace dizide
