// SPDX-License-Identifier: MIT
// TPostQueue: what other threads hand to the GUI thread, in the order they
// hand it over: window messages, queued calls and log lines. A bounded
// queue of fixed-size entries, allocated once, that any thread may fill and
// the GUI thread alone empties. Adding an entry takes no lock, allocates
// nothing and never waits, so the audio callback may add one; a full queue
// refuses the entry and counts it.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <variant>

#include "platform/WindowMessages.h"

namespace dizide {

// A window message for the window of Handle.
struct TRoutedMessage {
  WindowHandle Handle;
  uint32_t Msg;
  WPARAM WParam;
  LPARAM LParam;
};

// Call(Data) on the GUI thread; Discard(Data) instead, when set, if the
// call can never run.
struct TQueuedCall {
  void (*Call)(intptr_t data);
  intptr_t Data;
  void (*Discard)(intptr_t data);
};

// One line for the log, kept in the entry itself. A longer text is cut
// after kMaxChars bytes.
class TQueuedLogLine {
 public:
  static constexpr std::size_t kMaxChars = 127;
  explicit TQueuedLogLine(std::string_view text);
  std::string_view Text() const { return {FChars.data(), FSize}; }

 private:
  std::array<char, kMaxChars> FChars;
  std::size_t FSize;  // bytes of FChars in use
};

using TPosted = std::variant<TRoutedMessage, TQueuedCall, TQueuedLogLine>;

class TPostQueue {
 public:
  // capacity: entries, a power of two.
  explicit TPostQueue(std::size_t capacity);
  TPostQueue(const TPostQueue&) = delete;
  TPostQueue& operator=(const TPostQueue&) = delete;

  // Any thread: adds entry last. False when the queue is full: the entry is
  // dropped and counted.
  bool Push(const TPosted& entry);
  // GUI thread: takes the oldest entry into entry. False when there is none,
  // or when the oldest one is still being added.
  bool Pop(TPosted& entry);
  // GUI thread: whether Pop would find nothing.
  bool Empty() const;
  // Entries dropped because the queue was full.
  uint64_t Dropped() const { return FDropped.load(std::memory_order_relaxed); }

 private:
  // Sequence tells whose turn the cell is: the index of the push that may
  // fill it, that index + 1 once filled, and one lap more once taken.
  struct TCell {
    std::atomic<std::size_t> Sequence;
    TPosted Entry;
  };

  std::unique_ptr<TCell[]> FCells;
  const std::size_t FMask;  // capacity - 1
  // Index of the next push; written by every pushing thread.
  alignas(64) std::atomic<std::size_t> FTail{0};
  // Index of the next pop; GUI thread only.
  alignas(64) std::size_t FHead = 0;
  std::atomic<uint64_t> FDropped{0};
};

}  // namespace dizide
