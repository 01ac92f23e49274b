// SPDX-License-Identifier: MIT
#include "platform/PostQueue.h"

#include <algorithm>
#include <cstring>

namespace dizide {

TQueuedLogLine::TQueuedLogLine(std::string_view text) : FSize(std::min(text.size(), kMaxChars)) {
  std::memcpy(FChars.data(), text.data(), FSize);
}

TPostQueue::TPostQueue(std::size_t capacity)
    : FCells(std::make_unique<TCell[]>(capacity)), FMask(capacity - 1) {
  for (std::size_t i = 0; i < capacity; ++i) FCells[i].Sequence.store(i, std::memory_order_relaxed);
}

bool TPostQueue::Push(const TPosted& entry) {
  std::size_t pos = FTail.load(std::memory_order_relaxed);
  for (;;) {
    TCell& cell = FCells[pos & FMask];
    const std::size_t sequence = cell.Sequence.load(std::memory_order_acquire);
    const auto lead = static_cast<std::ptrdiff_t>(sequence - pos);
    if (lead == 0) {
      // The cell is free for this index: claim it, or see who did.
      if (FTail.compare_exchange_weak(pos, pos + 1, std::memory_order_relaxed)) {
        cell.Entry = entry;
        cell.Sequence.store(pos + 1, std::memory_order_release);
        return true;
      }
    } else if (lead < 0) {
      // The cell still holds the entry of the lap before: full.
      FDropped.fetch_add(1, std::memory_order_relaxed);
      return false;
    } else {
      pos = FTail.load(std::memory_order_relaxed);  // another thread claimed it
    }
  }
}

bool TPostQueue::Pop(TPosted& entry) {
  TCell& cell = FCells[FHead & FMask];
  if (cell.Sequence.load(std::memory_order_acquire) != FHead + 1) return false;
  entry = cell.Entry;
  cell.Sequence.store(FHead + FMask + 1, std::memory_order_release);
  ++FHead;
  return true;
}

bool TPostQueue::Empty() const {
  return FCells[FHead & FMask].Sequence.load(std::memory_order_acquire) != FHead + 1;
}

}  // namespace dizide
