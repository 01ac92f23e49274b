// SPDX-License-Identifier: MIT
// Cost of one PlayerCallback invocation without status flags (CPU-load
// query, one 2048-byte copy from the loaded file, publication of the output
// block), as a ratio to a bare 2048-byte memcpy measured in the same run.
// The player has no running stream here, so nothing else calls the callback.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "audio/io/DizidePortaudioIOobject.h"
#include "platform/MessageBox.h"
#include "support/TempDir.h"
#include "support/fixtures/AudioFixtures.h"

namespace {

using dizide::kBufferBytes;  // one buffer: one callback of 512 stereo 16-bit frames
constexpr double kTargetRatio = 4.0;

void BM_Memcpy2048(benchmark::State& state) {
  std::vector<char> source(kBufferBytes, 1);
  std::vector<char> target(kBufferBytes);
  for (auto _ : state) {
    std::memcpy(target.data(), source.data(), kBufferBytes);
    benchmark::DoNotOptimize(target.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_Memcpy2048);

void BM_PlayerCallback(benchmark::State& state) {
  dizide::SetMessageSink([](const std::string&) {});  // a machine without a device says so
  dizide::test::TTempDir dir;
  dizide::TDizidePortAudioIO player(nullptr, dizide::PlayerCallback);
  if (player.PA_IsRunning()) player.PA_stop_and_close_Stream();  // this loop is the only caller
  dizide::test::TWavFixture spec;
  spec.Frames = 64 * dizide::kFramesPerBuffer;
  dizide::test::WriteWav(dir.File("bench.wav"), spec);
  if (player.Player_LoadFile(dir.File("bench.wav")) != 0) {
    state.SkipWithError("cannot load the WAV");
    return;
  }
  player.Player_SetRepeatPlay(true);
  player.Player_Start();

  std::vector<int16_t> output(kBufferBytes / sizeof(int16_t));
  PaStreamCallbackTimeInfo time{0.0, 1.0, 1.0};
  dizide::TBasicPortAudioIO* userData = &player;
  for (auto _ : state) {
    dizide::PlayerCallback(nullptr, output.data(), dizide::kFramesPerBuffer, &time, 0, userData);
    benchmark::DoNotOptimize(output.data());
    benchmark::ClobberMemory();
  }
  player.Player_Stop();
  dizide::SetMessageSink({});
}
BENCHMARK(BM_PlayerCallback);

// Console output as usual, and each benchmark's time per iteration kept.
class TRatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) NanosPerIteration[run.benchmark_name()] = run.GetAdjustedRealTime();
  }
  std::map<std::string, double> NanosPerIteration;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  TRatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double memcpyTime = reporter.NanosPerIteration["BM_Memcpy2048"];
  const double callbackTime = reporter.NanosPerIteration["BM_PlayerCallback"];
  if (memcpyTime <= 0.0 || callbackTime <= 0.0) return 1;
  const double ratio = callbackTime / memcpyTime;
  std::printf("PlayerCallback / memcpy of 2048 bytes: %.2f (target at most %.0f)\n", ratio, kTargetRatio);
  benchmark::Shutdown();
  return 0;
}
