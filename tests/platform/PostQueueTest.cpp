// SPDX-License-Identifier: MIT
// The queue that carries what other threads hand to the GUI thread: order
// kept for each thread, nothing lost while there is room, a full queue
// refuses and counts, log lines kept in the entry.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/PostQueue.h"
#include "support/Deadline.h"

namespace dizide {
namespace {

// An entry that tells which thread pushed it and its number there.
TPosted Tagged(int thread, int index) { return TQueuedCall{nullptr, thread * 1000000 + index, nullptr}; }

TEST(PostQueue, EntriesOfEachThreadArriveInTheirOrderAndNoneIsLost) {
  constexpr int kThreads = 4;
  constexpr int kEach = 1000;
  TPostQueue queue(4096);  // room for all
  std::vector<std::thread> senders;
  for (int t = 0; t < kThreads; ++t) {
    senders.emplace_back([&queue, t] {
      for (int i = 0; i < kEach; ++i) EXPECT_TRUE(queue.Push(Tagged(t, i)));
    });
  }
  std::vector<int> next(kThreads, 0);
  int taken = 0;
  TPosted entry;
  const test::TDeadline deadline(std::chrono::seconds(20));
  while (taken < kThreads * kEach && !deadline.Passed()) {
    if (!queue.Pop(entry)) continue;  // taken while they push
    const intptr_t tag = std::get<TQueuedCall>(entry).Data;
    const int t = static_cast<int>(tag / 1000000);
    EXPECT_EQ(tag % 1000000, next[t]) << "thread " << t;
    next[t] = static_cast<int>(tag % 1000000) + 1;
    ++taken;
  }
  for (std::thread& s : senders) s.join();
  EXPECT_EQ(taken, kThreads * kEach) << "taken before the deadline";
  EXPECT_TRUE(queue.Empty());
  EXPECT_EQ(queue.Dropped(), 0u);
}

TEST(PostQueue, AFullQueueRefusesAndCountsAndTakesEntriesAgainOnceEmptied) {
  TPostQueue queue(4);
  TPosted entry;
  for (int lap = 0; lap < 3; ++lap) {
    SCOPED_TRACE(lap);
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(queue.Push(Tagged(lap, i)));
    EXPECT_FALSE(queue.Push(Tagged(lap, 4)));
    EXPECT_FALSE(queue.Push(Tagged(lap, 5)));
    EXPECT_EQ(queue.Dropped(), 2u * (lap + 1));
    for (int i = 0; i < 4; ++i) {
      ASSERT_TRUE(queue.Pop(entry));
      EXPECT_EQ(std::get<TQueuedCall>(entry).Data, lap * 1000000 + i);
    }
    EXPECT_FALSE(queue.Pop(entry));
  }
}

TEST(PostQueue, ALogLineTravelsInItsEntryCutAfter127Bytes) {
  const struct {
    const char* Name;
    std::string Text;
    std::string Arrives;
  } cases[] = {
      {"empty", "", ""},
      {"status_flags", "PAStatusFlags = 00000004", "PAStatusFlags = 00000004"},
      {"utf8_and_tab", "LM_STATUSFLAGS\t- \xC3\xA9", "LM_STATUSFLAGS\t- \xC3\xA9"},
      {"127_bytes", std::string(127, 'x'), std::string(127, 'x')},
      {"200_bytes", std::string(127, 'y') + std::string(73, 'z'), std::string(127, 'y')},
  };
  TPostQueue queue(8);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    std::string text = c.Text;
    ASSERT_TRUE(queue.Push(TQueuedLogLine(text)));
    text.assign(text.size(), '!');  // the entry keeps its own copy
    TPosted entry;
    ASSERT_TRUE(queue.Pop(entry));
    EXPECT_EQ(std::get<TQueuedLogLine>(entry).Text(), c.Arrives);
  }
}

}  // namespace
}  // namespace dizide
