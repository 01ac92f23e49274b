// SPDX-License-Identifier: MIT
// The callback's usual path allocates nothing. This executable replaces
// malloc and its kin with counting versions; operator new allocates through
// malloc, so one hook counts both. Only allocations of the thread that has
// counting switched on are counted, so other threads cannot disturb it.
#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

#include "audio/io/PlayerTestSupport.h"
#include "support/TempDir.h"
#include "support/rig/AudioRig.h"

extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* p, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
}

namespace {

thread_local bool tCounting = false;
thread_local std::size_t tAllocations = 0;

void Count() {
  if (tCounting) ++tAllocations;
}

}  // namespace

extern "C" {
void* malloc(std::size_t size) {
  Count();
  return __libc_malloc(size);
}
void* calloc(std::size_t count, std::size_t size) {
  Count();
  return __libc_calloc(count, size);
}
void* realloc(void* p, std::size_t size) {
  Count();
  return __libc_realloc(p, size);
}
void* aligned_alloc(std::size_t alignment, std::size_t size) {
  Count();
  return __libc_memalign(alignment, size);
}
int posix_memalign(void** p, std::size_t alignment, std::size_t size) {
  Count();
  *p = __libc_memalign(alignment, size);
  return *p != nullptr ? 0 : 12;  // ENOMEM
}
}

namespace dizide::test {
namespace {

// Allocations made by this thread while it runs body.
template <typename F>
std::size_t AllocationsDuring(F body) {
  tAllocations = 0;
  tCounting = true;
  body();
  tCounting = false;
  return tAllocations;
}

TEST(PlayerAllocation, UsualCallbackPathAllocatesNothing) {
  TAudioEnvironment none;  // no stream: this thread is the only caller
  TTempDir dir;
  TMainWindowStandIn window;
  TDizidePortAudioIO player(nullptr, PlayerCallback);
  WritePlayerWav(dir.File("t.wav"), 8 * kFramesPerBuffer);
  ASSERT_EQ(player.Player_LoadFile(dir.File("t.wav")), 0);
  player.Player_SetRepeatPlay(true);

  std::vector<int16_t> input(kSamplesPerBuffer, 3);
  std::vector<int16_t> output(kSamplesPerBuffer);
  PaStreamCallbackTimeInfo time{0.0, 1.0, 1.0};
  TBasicPortAudioIO* userData = &player;
  EXPECT_EQ(std::size_t{0}, AllocationsDuring([&] {
              // Playing, through many passes: advance and rewind.
              player.Player_Start();
              for (int i = 0; i < 10000; ++i) {
                PlayerCallback(input.data(), output.data(), kFramesPerBuffer, &time, 0, userData);
              }
              // Stopped: input passed through, or silence.
              player.Player_Stop();
              for (int i = 0; i < 1000; ++i) {
                PlayerCallback(input.data(), output.data(), kFramesPerBuffer, &time, 0, userData);
                PlayerCallback(nullptr, output.data(), kFramesPerBuffer, &time, 0, userData);
              }
            }));

  // After the end of a pass without repeat, until the window stops the
  // player: input passed through, or silence. The end itself posts
  // LM_ENDOFDATA, which may allocate.
  player.Player_SetRepeatPlay(false);
  player.Player_Start();
  for (int i = 0; i < 8 && !player.Player_Finished(); ++i) {
    PlayerCallback(nullptr, output.data(), kFramesPerBuffer, &time, 0, userData);
  }
  ASSERT_TRUE(player.Player_Finished());
  EXPECT_EQ(std::size_t{0}, AllocationsDuring([&] {
              for (int i = 0; i < 1000; ++i) {
                PlayerCallback(input.data(), output.data(), kFramesPerBuffer, &time, 0, userData);
                PlayerCallback(nullptr, output.data(), kFramesPerBuffer, &time, 0, userData);
              }
            }));
  EXPECT_EQ(output, std::vector<int16_t>(kSamplesPerBuffer, 0));
  player.Player_Stop();

  // The hook does count: a reported status flag allocates its log line.
  EXPECT_GT(AllocationsDuring([&] { PlayerCallback(nullptr, output.data(), kFramesPerBuffer, &time, 4, userData); }),
            std::size_t{0});
}

}  // namespace
}  // namespace dizide::test
