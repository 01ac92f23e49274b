// SPDX-License-Identifier: MIT
// The loudness worker across threads: its result comes to the GUI thread
// from a block that only the worker still holds; a later start, a cancel or
// the worker's end drops the result of the measurement before, also one
// that already waits in the queue.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>
#include <chrono>
#include <memory>
#include <vector>

#include "meter/LoudnessWorker.h"
#include "support/EventLoopWait.h"
#include "support/fixtures/AudioFixtures.h"

namespace dizide {
namespace {

constexpr uint32_t kRate = 48000;  // Hz
constexpr auto kTimeout = std::chrono::seconds(30);

// seconds of a 1 kHz stereo sine at levelDbfs, in a block of its own.
TLoudnessWorker::TSharedBlock ToneBlock(double levelDbfs, double seconds) {
  const auto frames = static_cast<size_t>(seconds * kRate);
  std::shared_ptr<int16_t[]> block(new int16_t[2 * frames]);
  for (size_t f = 0; f < frames; ++f) {
    block[2 * f] = block[2 * f + 1] = test::ToneSample(static_cast<int64_t>(f), kRate, 1000.0, levelDbfs);
  }
  return block;
}

uint64_t Frames(double seconds) { return static_cast<uint64_t>(seconds * kRate); }

// The integrated loudness of every result that reached the GUI thread.
class LoudnessWorkerTest : public testing::Test {
 protected:
  TLoudnessWorker::TDone Record() {
    return [this](const TLoudnessResult& result) {
      EXPECT_EQ(QThread::currentThread(), QCoreApplication::instance()->thread());
      EXPECT_EQ(result.Status, TLoudnessStatus::Measured);
      Integrated.push_back(result.Loudness.IntegratedLufs);
    };
  }

  bool WaitForResults(size_t count) {
    return test::WaitUntil([&] { return Integrated.size() >= count; }, kTimeout);
  }

  // Everything queued to the GUI thread so far has been delivered.
  static void DeliverQueued() { QCoreApplication::sendPostedEvents(); }

  std::vector<double> Integrated;
};

TEST_F(LoudnessWorkerTest, TheResultComesToTheGuiThreadFromABlockOnlyTheWorkerHolds) {
  TLoudnessWorker worker;
  TLoudnessWorker::TSharedBlock block = ToneBlock(-23.0, 5.0);
  worker.Start(std::move(block), Frames(5.0), kRate, Record());
  ASSERT_TRUE(WaitForResults(1));
  EXPECT_NEAR(Integrated[0], -23.0, 0.1);
}

TEST_F(LoudnessWorkerTest, ALaterStartDropsTheResultOfTheOneBefore) {
  TLoudnessWorker worker;
  worker.Start(ToneBlock(-33.0, 5.0), Frames(5.0), kRate, Record());
  worker.Start(ToneBlock(-23.0, 5.0), Frames(5.0), kRate, Record());
  ASSERT_TRUE(WaitForResults(1));
  DeliverQueued();  // the first result, had it been queued, came before the second
  ASSERT_EQ(Integrated.size(), 1u);
  EXPECT_NEAR(Integrated[0], -23.0, 0.1);
}

// A short block is measured and its result queued before the cancel comes
// (the pause makes that all but sure; the test holds either way), a long
// one is stopped in the middle: neither reaches the GUI thread, and neither
// does one whose worker is gone.
TEST_F(LoudnessWorkerTest, ACancelOrTheWorkersEndDropsTheResult) {
  struct TCase {
    double Seconds;
    unsigned long PauseMs;  // before the cancel
  };
  for (const TCase c : {TCase{0.01, 50}, TCase{60.0, 0}}) {
    SCOPED_TRACE(c.Seconds);
    TLoudnessWorker worker;
    worker.Start(ToneBlock(-23.0, c.Seconds), Frames(c.Seconds), kRate, Record());
    QThread::msleep(c.PauseMs);
    worker.Cancel();
    DeliverQueued();
    EXPECT_TRUE(Integrated.empty());
    {
      TLoudnessWorker ending;
      ending.Start(ToneBlock(-23.0, c.Seconds), Frames(c.Seconds), kRate, Record());
      QThread::msleep(c.PauseMs);
    }
    DeliverQueued();
    EXPECT_TRUE(Integrated.empty());
  }
}

}  // namespace
}  // namespace dizide
