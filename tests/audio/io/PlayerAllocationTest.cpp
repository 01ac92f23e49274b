// SPDX-License-Identifier: MIT
// No path of the callback allocates or takes a lock. This executable
// replaces malloc and its kin with counting versions (operator new
// allocates through malloc, so one hook counts both), and
// pthread_mutex_lock and pthread_mutex_trylock with counting versions that
// forward to the real ones. Only the calls of the thread that has counting
// switched on are counted, so other threads cannot disturb it.
#include <dlfcn.h>
#include <pthread.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <functional>
#include <mutex>
#include <vector>

#include "audio/io/MainWindowMessages.h"
#include "audio/io/WakeOnChange.h"
#include "audio/io/PlayerTestSupport.h"
#include "platform/Application.h"
#include "platform/Dispatcher.h"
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
thread_local std::size_t tLocks = 0;

void CountAllocation() {
  if (tCounting) ++tAllocations;
}

using TMutexCall = int (*)(pthread_mutex_t*);

// The C library's own function of that name, found once.
TMutexCall RealMutexCall(std::atomic<TMutexCall>& real, const char* name) {
  TMutexCall call = real.load(std::memory_order_acquire);
  if (call == nullptr) {
    call = reinterpret_cast<TMutexCall>(dlsym(RTLD_NEXT, name));
    real.store(call, std::memory_order_release);
  }
  return call;
}

std::atomic<TMutexCall> gRealLock{nullptr};
std::atomic<TMutexCall> gRealTryLock{nullptr};

}  // namespace

extern "C" {
void* malloc(std::size_t size) {
  CountAllocation();
  return __libc_malloc(size);
}
void* calloc(std::size_t count, std::size_t size) {
  CountAllocation();
  return __libc_calloc(count, size);
}
void* realloc(void* p, std::size_t size) {
  CountAllocation();
  return __libc_realloc(p, size);
}
void* aligned_alloc(std::size_t alignment, std::size_t size) {
  CountAllocation();
  return __libc_memalign(alignment, size);
}
int posix_memalign(void** p, std::size_t alignment, std::size_t size) {
  CountAllocation();
  *p = __libc_memalign(alignment, size);
  return *p != nullptr ? 0 : 12;  // ENOMEM
}
int pthread_mutex_lock(pthread_mutex_t* mutex) {
  if (tCounting) ++tLocks;
  return RealMutexCall(gRealLock, "pthread_mutex_lock")(mutex);
}
int pthread_mutex_trylock(pthread_mutex_t* mutex) {
  if (tCounting) ++tLocks;
  return RealMutexCall(gRealTryLock, "pthread_mutex_trylock")(mutex);
}
}

namespace dizide::test {
namespace {

struct TCounts {
  std::size_t Allocations = 0;
  std::size_t Locks = 0;
};

// Allocations and locks of this thread while it runs body.
TCounts CountsDuring(const std::function<void()>& body) {
  tAllocations = 0;
  tLocks = 0;
  tCounting = true;
  body();
  tCounting = false;
  return {tAllocations, tLocks};
}

// Public: the table of paths below works on it.
class PlayerAllocationTest : public testing::Test {
 public:
  void SetUp() override {
    WritePlayerWav(Dir.File("t.wav"), 8 * kFramesPerBuffer);
    ASSERT_EQ(Player.Player_LoadFile(Dir.File("t.wav")), 0);
  }

  // What the callbacks posted goes to this test's window.
  void TearDown() override { EXPECT_TRUE(HandlePosted()); }

  void Invoke(const void* in, PaStreamCallbackFlags flags = 0) {
    PlayerCallback(in, Output.data(), kFramesPerBuffer, &Time, flags, static_cast<TBasicPortAudioIO*>(&Player));
  }

  TAudioEnvironment None;  // no stream: this thread is the only caller
  TTempDir Dir;
  TMainWindowStandIn Window;
  TDizidePortAudioIO Player{nullptr, PlayerCallback};
  std::vector<int16_t> Input = std::vector<int16_t>(kSamplesPerBuffer, 3);
  std::vector<int16_t> Output = std::vector<int16_t>(kSamplesPerBuffer);
  PaStreamCallbackTimeInfo Time{0.0, 1.0, 1.0};
  uint64_t DroppedBefore = 0;
};

struct TPathCase {
  const char* Name;
  std::function<void(PlayerAllocationTest&)> Prepare = [](PlayerAllocationTest&) {};  // not counted
  std::function<void(PlayerAllocationTest&)> Run;  // counted
  std::function<bool(PlayerAllocationTest&)> Took = [](PlayerAllocationTest&) { return true; };  // the path
};

// Every path of the callback, each from the state it needs.
TEST_F(PlayerAllocationTest, NoCallbackPathAllocatesOrLocks) {
  const auto playFromStart = [](bool repeat) {
    return [repeat](PlayerAllocationTest& t) {
      t.Player.Player_Stop();
      t.Player.Player_SetRepeatPlay(repeat);
      t.Player.Player_SetFinished(false);
      t.Player.Player_Rewind();
      t.Player.Player_Start();
    };
  };
  const TPathCase cases[] = {
      {"playing_through_passes", playFromStart(true),
       [](PlayerAllocationTest& t) {
         for (int i = 0; i < 10000; ++i) t.Invoke(t.Input.data());
       }},
      {"stopped_input_or_silence", [](PlayerAllocationTest& t) { t.Player.Player_Stop(); },
       [](PlayerAllocationTest& t) {
         for (int i = 0; i < 1000; ++i) {
           t.Invoke(t.Input.data());
           t.Invoke(nullptr);
         }
       }},
      {"end_of_data_and_after", playFromStart(false),
       [](PlayerAllocationTest& t) {
         for (int i = 0; i < 1000; ++i) {
           t.Invoke(t.Input.data());
           t.Invoke(nullptr);
         }
       },
       [](PlayerAllocationTest& t) { return t.Player.Player_Finished(); }},
      {.Name = "status_flags", .Run = [](PlayerAllocationTest& t) { t.Invoke(nullptr, paOutputUnderflow); }},
      // A resting window armed with a time the stream does not show:
      // the callback publishes, finds the wake-up due and posts it, then
      // publishes on with the wake-up spent.
      {"wake_resting_window", [](PlayerAllocationTest& t) { t.Player.Player_Stop(); StreamWake.Arm(UINT32_MAX); },
       [](PlayerAllocationTest& t) {
         for (int i = 0; i < 100; ++i) t.Invoke(t.Input.data());
       },
       [](PlayerAllocationTest& t) {
         EXPECT_TRUE(HandlePosted());
         return std::count(t.Window.Messages.begin(), t.Window.Messages.end(), TPostedMessage{LM_STREAMCHANGE, 0, 0}) == 1;
       }},
      {.Name = "fill_already_running",
       .Run = [](PlayerAllocationTest& t) {
         CallbackBusy.store(true);
         t.Invoke(t.Input.data());
         CallbackBusy.store(false);
       }},
      {.Name = "no_user_data",
       .Run = [](PlayerAllocationTest& t) {
         PlayerCallback(nullptr, t.Output.data(), kFramesPerBuffer, &t.Time, 4, nullptr);
       }},
      {"queue_full", [](PlayerAllocationTest& t) { t.DroppedBefore = TMainThreadDispatcher::Dropped(); },
       [](PlayerAllocationTest& t) {
         for (int i = 0; i < 5000; ++i) t.Invoke(nullptr, paOutputUnderflow);
       },
       [](PlayerAllocationTest& t) { return TMainThreadDispatcher::Dropped() > t.DroppedBefore; }},
      // Last: the window's handle is not set again.
      {"status_flags_without_main_window", [](PlayerAllocationTest&) { Application::SetMainFormHandle(0); },
       [](PlayerAllocationTest& t) { t.Invoke(nullptr, paInputOverflow | paOutputUnderflow); }},
  };
  for (const TPathCase& c : cases) {
    SCOPED_TRACE(c.Name);
    c.Prepare(*this);
    const TCounts counts = CountsDuring([&] { c.Run(*this); });
    EXPECT_EQ(counts.Allocations, 0u);
    EXPECT_EQ(counts.Locks, 0u);
    EXPECT_TRUE(c.Took(*this));
  }
}

// What the counted paths reported did reach the window, and making the
// window's record of a line allocates there, on the GUI thread: the hooks
// count.
TEST_F(PlayerAllocationTest, TheReportsArriveAndTheHooksCount) {
  Player.Player_SetRepeatPlay(false);
  Player.Player_Start();
  const TCounts callbacks = CountsDuring([&] {
    for (int i = 0; i < 8; ++i) Invoke(nullptr);
    Invoke(nullptr, paOutputUnderflow);
  });
  EXPECT_EQ(callbacks.Allocations, 0u);
  EXPECT_EQ(callbacks.Locks, 0u);

  const TCounts delivery = CountsDuring([] { EXPECT_TRUE(HandlePosted()); });
  EXPECT_GT(delivery.Allocations, 0u);
  EXPECT_EQ(Window.Messages, (std::vector<TPostedMessage>{{LM_ENDOFDATA, 0, 0}, {LM_STATUSFLAGS, 4, 0}}));
  EXPECT_EQ(Window.LogLines, std::vector<std::string>{"PAStatusFlags = 00000004"});

  std::mutex mutex;
  EXPECT_EQ(CountsDuring([&] { std::lock_guard<std::mutex> lock(mutex); }).Locks, 1u);
}

}  // namespace
}  // namespace dizide::test
