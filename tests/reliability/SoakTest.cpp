// SPDX-License-Identifier: MIT
// Soak: the player repeats a six-minute file for two hours of audio on the
// ALSA capture device, which runs as fast as the capture is read. Every
// sample of every pass is checked as it arrives, resident memory is taken
// at the end of each pass and must stay flat after the first, and in the
// AddressSanitizer build LeakSanitizer checks for leaks when the test ends.
#include <unistd.h>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <atomic>
#include <cmath>
#include <fstream>
#include <iostream>
#include <mutex>
#include <thread>

#include "audio/io/DizidePortaudioIOobject.h"
#include "platform/Application.h"
#include "platform/MainWindowRole.h"
#include "platform/MessageBox.h"
#include "reliability/ReliabilitySupport.h"
#include "support/Deadline.h"
#include "support/TempDir.h"
#include "support/fixtures/AudioFixtures.h"
#include "support/rig/AudioRig.h"

namespace dizide::test {
namespace {

constexpr int kRateHz = 44100;
constexpr int64_t kFileFrames = 6 * 60 * kRateHz;  // six minutes
constexpr double kSoakHours = 2.0;                  // of audio, played faster than real time
// The playing ends in time to report how far it came before ctest's
// timeout ends the test: the rest is for making, loading and checking the
// file.
constexpr auto kSoakTimeout = std::chrono::seconds(DIZIDE_TEST_TIMEOUT_S) - std::chrono::minutes(2);
// Resident memory may move a little between passes (the allocator, the
// sanitizer's bookkeeping), far less than one growth per pass would show.
constexpr int64_t kRssMarginBytes = 32 << 20;
constexpr std::size_t kReadBytes = 64 * 1024;  // one read of the capture

int64_t ResidentBytes() {
  std::ifstream statm("/proc/self/statm");
  int64_t size = 0, resident = 0;
  statm >> size >> resident;
  return resident * sysconf(_SC_PAGESIZE);
}

// The ALSA capture device with a reader that checks the capture on the fly
// instead of keeping it: leading silence, then the block over and over, and
// once Finish() was called, silence after the last (partial) pass.
class TCheckedCapture {
 public:
  explicit TCheckedCapture(std::vector<int16_t> block) : FBlock(std::move(block)), FAlsa(Options()) {}

  uint64_t Passes() const { return FPasses.load(); }
  // The player is about to stop: silence may follow any sample.
  void Finish() { FFinishing.store(true); }
  // The first sample that was not what the stream should have played.
  std::string Fault() const {
    std::lock_guard<std::mutex> guard(FFaultLock);
    return FFault;
  }

 private:
  enum class TState { Leading, Playing, Trailing };

  // Read as fast as the stream plays, in large reads, and keep nothing.
  TAlsaCaptureDevice::TOptions Options() {
    TAlsaCaptureDevice::TOptions options;
    options.ReadPause = std::chrono::microseconds(0);
    options.ReadBytes = kReadBytes;
    options.MaxBytes = 0;
    options.OnSample = [this](int16_t s) { Check(s); };
    return options;
  }

  void Check(int16_t s) {
    FSampleIndex++;
    switch (FState) {
      case TState::Leading:
        if (s == 0) return;
        FState = TState::Playing;
        [[fallthrough]];
      case TState::Playing:
        if (s == FBlock[FPos]) {
          if (++FPos == FBlock.size()) {
            FPos = 0;
            FPasses.fetch_add(1);
          }
          return;
        }
        // The player stopped: only silence from here, from a buffer on.
        if (s == 0 && FFinishing.load() && FPos % kSamplesPerBuffer == 0) {
          FState = TState::Trailing;
          return;
        }
        break;
      case TState::Trailing:
        if (s == 0) return;
        break;
    }
    std::lock_guard<std::mutex> guard(FFaultLock);
    if (FFault.empty()) {
      FFault = "capture sample " + std::to_string(FSampleIndex) + " in pass " + std::to_string(FPasses.load() + 1) +
               ", block sample " + std::to_string(FPos) + ": " + std::to_string(s);
    }
  }

  const std::vector<int16_t> FBlock;
  std::atomic<bool> FFinishing{false};  // written by the test thread
  std::atomic<uint64_t> FPasses{0};     // written by the reader thread
  // Reader thread only.
  TState FState = TState::Leading;
  std::size_t FPos = 0;
  uint64_t FSampleIndex = 0;
  mutable std::mutex FFaultLock;
  std::string FFault;  // guarded by FFaultLock
  // Last: its reader thread, which checks, stops before the state it checks
  // goes. Destroy the stream first: a stream whose capture is no longer read
  // blocks in its next write.
  TAlsaCaptureDevice FAlsa;
};

TEST(Soak, TwoHoursOfRepeatedPlayAreExactAndKeepMemoryFlat) {
  std::vector<std::string> messages;
  const MessageSink previous = SetMessageSink([&](const std::string& text) { messages.push_back(text); });
  int statusLines = 0;
  QObject logWindow;  // receives the log lines only: no main window, so flags are not posted
  const TMainWindowRole log(&logWindow, [&](std::string_view) { ++statusLines; });

  TTempDir dir;
  const std::string file = dir.File("six-minutes.wav");
  WriteWav(file, TWavFixture{.SampleRate = kRateHz, .Frames = kFileFrames, .Generator = NonSilentSample});
  // The block the player will hold, loaded by a file object of its own, so
  // that the capture's reader has it before the stream starts.
  TSimpleAudioFile reference;
  ASSERT_EQ(reference.LoadFile(file, kRateHz), 0);
  const std::vector<int16_t> block = PlayableBlock(reference.AudioData);
  const double passSeconds = static_cast<double>(block.size() / 2) / kRateHz;
  const auto passes = static_cast<uint64_t>(std::ceil(kSoakHours * 3600.0 / passSeconds));

  TCheckedCapture capture(block);  // before the player: the stream goes first
  auto player = std::make_unique<TDizidePortAudioIO>(nullptr, PlayerCallback);
  ASSERT_TRUE(player->PA_IsRunning());
  ASSERT_EQ(player->PA_SampleRate(), static_cast<uint32_t>(kRateHz));
  ASSERT_EQ(player->Player_LoadFile(file), 0);
  ASSERT_EQ(PlayableBlock(player->AudioFile->AudioData), block);
  player->Player_SetRepeatPlay(true);
  player->Player_Start();

  std::vector<int64_t> rss;  // bytes, at the end of each pass
  const TDeadline deadline(kSoakTimeout);
  while (rss.size() < passes && capture.Fault().empty() && !deadline.Passed()) {
    QCoreApplication::processEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    while (rss.size() < capture.Passes()) rss.push_back(ResidentBytes());
  }
  capture.Finish();
  player->Player_Stop();
  player.reset();
  QCoreApplication::processEvents();
  SetMessageSink(previous);

  std::cout << "soak: " << rss.size() << " passes of " << passSeconds << " s = "
            << rss.size() * passSeconds / 3600.0 << " hours of audio; resident memory per pass (MB):";
  for (const int64_t bytes : rss) std::cout << ' ' << bytes / (1 << 20);
  std::cout << "; status-flag log lines: " << statusLines << std::endl;
  RecordProperty("Passes", static_cast<int>(rss.size()));

  EXPECT_EQ(capture.Fault(), "") << "every pass byte-exact";
  ASSERT_EQ(rss.size(), passes) << "two hours of audio within " << kSoakTimeout.count() << " s";
  for (std::size_t i = 1; i < rss.size(); ++i) {
    EXPECT_LE(rss[i] - rss[0], kRssMarginBytes) << "pass " << i + 1 << " against pass 1";
  }
  EXPECT_TRUE(messages.empty()) << messages.front();
}

}  // namespace
}  // namespace dizide::test

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);  // the player's queued log lines
  dizide::Application::Initialize();
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
