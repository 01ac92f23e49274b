// SPDX-License-Identifier: MIT
// Blocks of audio data in anonymous memory mappings of their own. The kernel
// hands out zeroed pages when they are first touched, so a block is never
// written twice, and a block grows or shrinks by moving its pages (mremap)
// instead of copying its bytes. A block may also reserve addresses beyond
// its size, so that it grows where it lies: the ring's buffers live in such
// a block, which becomes the played block when an MP3 load succeeds.
#pragma once

#include <cstdint>
#include <memory>

namespace dizide {

// Unmaps a block made by MapBlock or ResizeBlock.
class TUnmapBlock {
 public:
  TUnmapBlock() = default;
  explicit TUnmapBlock(uint64_t mappedBytes) : FMappedBytes(mappedBytes) {}
  void operator()(void* start) const;
  uint64_t MappedBytes() const { return FMappedBytes; }

 private:
  uint64_t FMappedBytes = 0;  // whole pages
};

template <typename T>
using TMappedArray = std::unique_ptr<T[], TUnmapBlock>;

// count zeroed elements; null for 0. Throws std::bad_alloc when the mapping
// fails or its size does not fit.
template <typename T>
TMappedArray<T> MapBlock(uint64_t count);

// Makes block hold count elements: the first min(old, new) keep their
// values, the ones added are zero. The block may move. Throws std::bad_alloc
// when the mapping cannot grow (block unchanged then). oldCount is the count
// it was made or last resized with.
template <typename T>
void ResizeBlock(TMappedArray<T>& block, uint64_t oldCount, uint64_t count);

// A block of bytes with addresses reserved for reservedBytes and the first
// bytes of them usable (zeroed); the rest cannot be touched until
// CommitBytes. Reserved addresses take no memory, but count towards the
// address-space limit. Throws std::bad_alloc when the mapping fails.
TMappedArray<uint8_t> ReserveBytes(uint64_t reservedBytes, uint64_t bytes);

// Makes the reserved block's first bytes usable, in place: its first
// oldBytes keep their values, the ones added are zero. bytes must lie within
// the reservation. Throws std::bad_alloc when the system refuses (block
// unchanged then).
void CommitBytes(TMappedArray<uint8_t>& block, uint64_t oldBytes, uint64_t bytes);

// Has the system give bytes bytes of the block from offset their memory
// now, in one call, rather than on a fault for each page as they are first
// written: a writer about to fill them does so faster. Only a hint: when
// the system refuses, the pages come on their faults as before. The bytes
// must be usable.
void PrepareBytes(TMappedArray<uint8_t>& block, uint64_t offset, uint64_t bytes);

// Gives back the block's addresses and memory beyond its first bytes, in
// place.
void TrimBytes(TMappedArray<uint8_t>& block, uint64_t bytes);

// The same memory seen as elements of another type (both of them plain
// integers, so any bytes are valid values).
template <typename To, typename From>
TMappedArray<To> ReinterpretBlock(TMappedArray<From> block) {
  const TUnmapBlock unmap = block.get_deleter();
  return TMappedArray<To>(reinterpret_cast<To*>(block.release()), unmap);
}

namespace detail {
void* MapBytes(uint64_t bytes, uint64_t& mappedBytes);
void* RemapBytes(void* start, uint64_t oldBytes, uint64_t bytes, uint64_t& mappedBytes);
uint64_t BytesOf(uint64_t count, uint64_t size);
}  // namespace detail

template <typename T>
TMappedArray<T> MapBlock(uint64_t count) {
  if (count == 0) return {};
  uint64_t mapped = 0;
  void* start = detail::MapBytes(detail::BytesOf(count, sizeof(T)), mapped);
  return TMappedArray<T>(static_cast<T*>(start), TUnmapBlock(mapped));
}

template <typename T>
void ResizeBlock(TMappedArray<T>& block, uint64_t oldCount, uint64_t count) {
  if (count == 0) {
    block.reset();
    return;
  }
  if (block == nullptr) {
    block = MapBlock<T>(count);
    return;
  }
  uint64_t mapped = block.get_deleter().MappedBytes();
  void* start = detail::RemapBytes(block.get(), detail::BytesOf(oldCount, sizeof(T)),
                                   detail::BytesOf(count, sizeof(T)), mapped);
  (void)block.release();  // the old mapping is gone or is this one
  block = TMappedArray<T>(static_cast<T*>(start), TUnmapBlock(mapped));
}

}  // namespace dizide
