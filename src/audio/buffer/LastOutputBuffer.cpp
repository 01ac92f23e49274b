// SPDX-License-Identifier: MIT
#include "audio/buffer/LastOutputBuffer.h"

#include <algorithm>
#include <cstring>

namespace dizide {

TLastOutputBuffer LastOutputBuffer;

// The sequence turns odd before the slot is touched and even again once it
// is whole: a reader that checks it after copying knows whether the writer
// reached the slot meanwhile. The block is stamped only after the sequence
// has turned odd, so a reader that sees it even has every block sent before
// the moment it read beforehand.
void TLastOutputBuffer::Publish(const int16_t* block, TClock clock) noexcept {
  const uint64_t sequence = FSequence.load(std::memory_order_relaxed);
  FSequence.store(sequence + 1, std::memory_order_relaxed);
  std::atomic_thread_fence(std::memory_order_seq_cst);
  TSlot& slot = FSlots[(sequence / 2) % kHistoryBlocks];
  slot.SentNs.store(clock(), std::memory_order_relaxed);
  for (std::size_t i = 0; i < kWords; ++i) {
    uint64_t word;
    std::memcpy(&word, block + i * 4, sizeof word);
    slot.Words[i].store(word, std::memory_order_relaxed);
  }
  FSequence.store(sequence + 2, std::memory_order_release);
}

int64_t TLastOutputBuffer::Collect(int64_t nowNs) noexcept {
  std::atomic_thread_fence(std::memory_order_seq_cst);
  const uint64_t sequence = FSequence.load(std::memory_order_acquire);
  const uint64_t published = sequence / 2;
  // The oldest slot is the one the writer fills next: it is passed over.
  const uint64_t first = published >= kHistoryBlocks ? published - kHistoryBlocks + 1 : 0;
  for (uint64_t n = std::max(FTaken, first); n < published; ++n) TakeIn(n);
  FTaken = std::max(FTaken, published);
  const TSentBlock* newest = Newest();
  if (sequence % 2 == 0 || newest == nullptr) return nowNs;
  return std::min(nowNs, newest->SentNs - 1);
}

void TLastOutputBuffer::TakeIn(uint64_t number) noexcept {
  const TSlot& slot = FSlots[number % kHistoryBlocks];
  TSentBlock& copy = FCopies[number % kHistoryBlocks];
  copy.SentNs = slot.SentNs.load(std::memory_order_relaxed);
  for (std::size_t i = 0; i < kWords; ++i) {
    const uint64_t word = slot.Words[i].load(std::memory_order_relaxed);
    std::memcpy(copy.Samples.data() + i * 4, &word, sizeof word);
  }
  std::atomic_thread_fence(std::memory_order_acquire);
  // Blocks the writer has begun: the slot is rewritten by block number + kHistoryBlocks.
  const uint64_t begun = (FSequence.load(std::memory_order_relaxed) + 1) / 2;
  copy.Held = begun <= number + kHistoryBlocks;
  copy.Number = number;
  copy.Silent = std::all_of(copy.Samples.begin(), copy.Samples.end(), [](int16_t s) { return s == 0; });
}

const TSentBlock* TLastOutputBuffer::BlockAt(int64_t timeNs) const noexcept {
  const TSentBlock* at = nullptr;
  const TSentBlock* oldest = nullptr;
  for (const TSentBlock& copy : FCopies) {
    if (!copy.Held) continue;
    if (oldest == nullptr || copy.Number < oldest->Number) oldest = &copy;
    if (copy.SentNs <= timeNs && (at == nullptr || copy.Number > at->Number)) at = &copy;
  }
  return at != nullptr ? at : oldest;
}

const TSentBlock* TLastOutputBuffer::Newest() const noexcept {
  const TSentBlock* newest = nullptr;
  for (const TSentBlock& copy : FCopies) {
    if (copy.Held && (newest == nullptr || copy.Number > newest->Number)) newest = &copy;
  }
  return newest;
}

const int16_t* TLastOutputBuffer::Get() noexcept {
  Collect(MonotonicNs());
  const TSentBlock* newest = Newest();
  return newest != nullptr ? newest->Samples.data() : nullptr;
}

void TLastOutputBuffer::Clear() noexcept {
  for (TSentBlock& copy : FCopies) copy.Held = false;
  FTaken = PublishCount();
}

}  // namespace dizide
