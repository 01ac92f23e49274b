// SPDX-License-Identifier: MIT
#include "audio/buffer/AudioBlock.h"

#include <sanitizer/asan_interface.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <new>

namespace dizide {
namespace {

uint64_t PageBytes() {
  static const auto kPageBytes = static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
  return kPageBytes;
}

uint64_t WholePages(uint64_t bytes) {
  if (bytes > UINT64_MAX - PageBytes()) throw std::bad_alloc();
  return (bytes + PageBytes() - 1) / PageBytes() * PageBytes();
}

// Only the first bytes of the mapping belong to the block: in the address
// sanitizer's build a read beyond them is an overrun, as it would be beyond
// an allocation of that size. (No-ops in other builds.)
void MarkBlockEnd(void* start, uint64_t bytes, uint64_t mappedBytes) {
  ASAN_UNPOISON_MEMORY_REGION(start, bytes);
  ASAN_POISON_MEMORY_REGION(static_cast<char*>(start) + bytes, mappedBytes - bytes);
}

// The sanitizer's marks must not outlive the mapping: the addresses may be
// mapped again for something else.
void ClearMarks(void* start, uint64_t mappedBytes) { ASAN_UNPOISON_MEMORY_REGION(start, mappedBytes); }

}  // namespace

TMappedArray<uint8_t> ReserveBytes(uint64_t reservedBytes, uint64_t bytes) {
  if (reservedBytes == 0) return {};
  const uint64_t reserved = WholePages(reservedBytes);
  void* start = mmap(nullptr, reserved, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (start == MAP_FAILED) throw std::bad_alloc();
  TMappedArray<uint8_t> block(static_cast<uint8_t*>(start), TUnmapBlock(reserved));
  CommitBytes(block, 0, bytes);
  return block;
}

void CommitBytes(TMappedArray<uint8_t>& block, uint64_t oldBytes, uint64_t bytes) {
  const uint64_t reserved = block.get_deleter().MappedBytes();
  if (bytes > reserved) throw std::bad_alloc();
  const uint64_t usable = WholePages(oldBytes);
  if (bytes > usable && mprotect(block.get() + usable, WholePages(bytes) - usable, PROT_READ | PROT_WRITE) != 0)
    throw std::bad_alloc();
  MarkBlockEnd(block.get(), bytes, reserved);
  // The rest of the last usable page must read as zero like the pages
  // added, whatever was written there before.
  if (bytes > oldBytes) std::memset(block.get() + oldBytes, 0, std::min(bytes, usable) - oldBytes);
}

void PrepareBytes(TMappedArray<uint8_t>& block, uint64_t offset, uint64_t bytes) {
  const uint64_t start = offset / PageBytes() * PageBytes();
  (void)madvise(block.get() + start, bytes + (offset - start), MADV_POPULATE_WRITE);
}

void TrimBytes(TMappedArray<uint8_t>& block, uint64_t bytes) {
  if (bytes == 0) {
    block.reset();
    return;
  }
  uint64_t mapped = block.get_deleter().MappedBytes();
  const uint64_t kept = WholePages(bytes);
  // Should the kernel refuse, the block keeps the rest, which wastes no more
  // than the pages of it that were written.
  if (kept < mapped) {
    ClearMarks(block.get() + kept, mapped - kept);
    if (munmap(block.get() + kept, mapped - kept) == 0) {
      mapped = kept;
      block = TMappedArray<uint8_t>(block.release(), TUnmapBlock(kept));
    }
  }
  MarkBlockEnd(block.get(), bytes, mapped);
}

void TUnmapBlock::operator()(void* start) const {
  ClearMarks(start, FMappedBytes);
  munmap(start, FMappedBytes);
}

namespace detail {

uint64_t BytesOf(uint64_t count, uint64_t size) {
  uint64_t bytes = 0;
  if (__builtin_mul_overflow(count, size, &bytes)) throw std::bad_alloc();
  return bytes;
}

void* MapBytes(uint64_t bytes, uint64_t& mappedBytes) {
  const uint64_t mapped = WholePages(bytes);
  void* start = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (start == MAP_FAILED) throw std::bad_alloc();
  MarkBlockEnd(start, bytes, mapped);
  mappedBytes = mapped;
  return start;
}

void* RemapBytes(void* start, uint64_t oldBytes, uint64_t bytes, uint64_t& mappedBytes) {
  const uint64_t mapped = WholePages(bytes);
  ClearMarks(start, mappedBytes);
  if (bytes > oldBytes) {
    // The rest of the last page may hold what the block held before it
    // shrank; the bytes added must read as zero. Pages beyond it are new.
    std::memset(static_cast<char*>(start) + oldBytes, 0, std::min(bytes, mappedBytes) - oldBytes);
  }
  void* moved = start;
  if (mapped != mappedBytes) {
    moved = mremap(start, mappedBytes, mapped, MREMAP_MAYMOVE);
    if (moved == MAP_FAILED) {
      MarkBlockEnd(start, oldBytes, mappedBytes);
      throw std::bad_alloc();
    }
  }
  MarkBlockEnd(moved, bytes, mapped);
  mappedBytes = mapped;
  return moved;
}

}  // namespace detail
}  // namespace dizide
