// SPDX-License-Identifier: MIT
// LastOutputBuffer: the block of audio (one buffer, see BufferFormat) that
// the stream callback sent to the output last, handed from the audio
// thread to the GUI thread through a lock-free triple buffer. The audio
// thread copies the block it sent into the back block and swaps it in; the
// GUI thread takes the newest block before it reads. A block the GUI holds is
// never rewritten while it holds it, and the last block stays readable after
// the stream has stopped.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

#include "audio/buffer/BufferFormat.h"

namespace dizide {

class TLastOutputBuffer {
 public:
  // Audio thread: copies kSamplesPerBuffer samples from block and makes them the
  // newest block. Lock-free, allocates nothing.
  void Publish(const int16_t* block) noexcept;

  // GUI thread: the newest published block, or nullptr when nothing was
  // published since construction or Clear(). The returned block does not
  // change until the GUI thread calls Get() or Clear() again.
  const int16_t* Get() noexcept;

  // GUI thread: back to "nothing published" (nil).
  void Clear() noexcept;

  // Any thread: how many blocks have been published; a reader that remembers
  // it can tell whether a new block has come since it last looked.
  uint64_t PublishCount() const noexcept {
    return FPublishCount.load(std::memory_order_acquire);
  }

 private:
  static constexpr uint8_t kFresh = 4;  // set in FMiddle when the writer swapped in a block

  std::array<std::array<int16_t, kSamplesPerBuffer>, 3> FBlocks{};
  std::atomic<uint8_t> FMiddle{0};           // index of the hand-over block | kFresh
  uint8_t FBack = 1;                         // audio thread only
  uint8_t FFront = 2;                        // GUI thread only
  bool FFrontValid = false;                  // GUI thread only
  std::atomic<uint64_t> FPublishCount{0};    // written by the audio thread
};

// The process-wide hand-over of the player's output.
extern TLastOutputBuffer LastOutputBuffer;

}  // namespace dizide
