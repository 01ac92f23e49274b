// SPDX-License-Identifier: MIT
// LastOutputBuffer: the blocks of audio (one buffer each, see BufferFormat)
// that the stream callback sent to the output, each with the moment it was
// sent, handed from the audio thread to the GUI thread through a small
// lock-free history. The audio thread copies each block it sends into the
// next of kHistoryBlocks slots and publishes it with an atomic store; it
// never waits for the reader. The GUI thread takes the blocks published
// since it last looked into copies of its own and keeps a copy only when
// the writer did not rewrite its slot meanwhile, so it never sees a torn
// block. The GUI's copies stay readable after the stream has stopped.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "audio/buffer/BufferFormat.h"
#include "platform/TickCount.h"

namespace dizide {

// A block as the GUI thread took it in.
struct TSentBlock {
  std::array<int16_t, kSamplesPerBuffer> Samples{};
  int64_t SentNs = 0;   // when the callback sent it, on the clock it was published with
  uint64_t Number = 0;  // how many blocks were published before it
  bool Silent = false;  // every sample 0
  bool Held = false;    // a whole copy: the slot was not rewritten while it was copied
};

class TLastOutputBuffer {
 public:
  // Room for about 370 ms at 44.1 kHz, ten frames at 30 frames a second.
  static constexpr std::size_t kHistoryBlocks = 32;
  using TClock = int64_t (*)() noexcept;

  // Audio thread: copies kSamplesPerBuffer samples from block into the
  // history, sent at clock's present reading. Lock-free, allocates nothing.
  void Publish(const int16_t* block, TClock clock = MonotonicNs) noexcept;

  // GUI thread: takes in the blocks published since the last call (those
  // the writer has rewritten meanwhile are lost). Returns the moment up to
  // which BlockAt answers for good: nowNs, which must be read from the
  // clock before the call; or, while the writer is busy with a block that
  // may be older than nowNs, just before the newest block taken in.
  int64_t Collect(int64_t nowNs) noexcept;

  // GUI thread, of the blocks taken in: the one sent last at or before
  // timeNs; the oldest one kept when all were sent later; nullptr when
  // none was taken in since construction or Clear().
  const TSentBlock* BlockAt(int64_t timeNs) const noexcept;
  // The newest block taken in, or nullptr as above.
  const TSentBlock* Newest() const noexcept;
  // The copies, for tests that follow the history.
  const std::array<TSentBlock, kHistoryBlocks>& Copies() const noexcept { return FCopies; }

  // GUI thread: Collect, then the samples of the newest block, or nullptr
  // as above. They do not change until the GUI thread calls Get(),
  // Collect() or Clear() again.
  const int16_t* Get() noexcept;

  // GUI thread: back to "nothing published" (nil); blocks published before
  // are never taken in.
  void Clear() noexcept;

  // Any thread: how many blocks have been published; a reader that remembers
  // it can tell whether a new block has come since it last looked.
  uint64_t PublishCount() const noexcept { return FSequence.load(std::memory_order_acquire) / 2; }

 private:
  static constexpr std::size_t kWords = kBufferBytes / sizeof(uint64_t);
  struct TSlot {
    std::array<std::atomic<uint64_t>, kWords> Words{};
    std::atomic<int64_t> SentNs{0};
  };

  void TakeIn(uint64_t number) noexcept;

  std::array<TSlot, kHistoryBlocks> FSlots{};
  // Twice the blocks published, plus one while the writer fills a slot.
  std::atomic<uint64_t> FSequence{0};
  std::array<TSentBlock, kHistoryBlocks> FCopies{};  // GUI thread only, block n at n % kHistoryBlocks
  uint64_t FTaken = 0;  // GUI thread only: blocks before this number are taken in or passed over
};

// The process-wide hand-over of the player's output.
extern TLastOutputBuffer LastOutputBuffer;

}  // namespace dizide
