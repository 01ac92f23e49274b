// SPDX-License-Identifier: MIT
// What one meter tick costs: one Measure of a block of music-like noise,
// one DrawLevels of changing readings, the skipped redraw of unchanged
// readings and the paint that copies the bitmap onto the control. Each is
// printed at the end as its time per call in percent of the 11 ms tick.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QWidget>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "audio/buffer/LastOutputBuffer.h"
#include "meter/AudioLevelMeterWithDSP.h"
#include "meter/MeasureAudio.h"

namespace dizide {
namespace {

constexpr double kTickSeconds = 0.011;

// Share of the tick per call, by what was measured; the last run counts.
std::map<std::string, double> gTickShares;

// Runs body once per iteration and notes its time per call as a share of
// the tick.
template <class TBody>
void RunAsTicks(benchmark::State& state, const std::string& what, TBody&& body) {
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) body();
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  gTickShares[what] = elapsed.count() / static_cast<double>(state.iterations()) / kTickSeconds;
}

void PublishNoise() {
  std::minstd_rand random(7);
  std::normal_distribution<double> noise(0.0, 6000.0);
  std::vector<int16_t> block(kSamplesPerBuffer);
  for (int16_t& s : block) s = static_cast<int16_t>(std::clamp(noise(random), -32768.0, 32767.0));
  LastOutputBuffer.Publish(block.data());
}

void BM_Measure(benchmark::State& state) {
  const TMeterMode mode = state.range(0) == 0 ? mmPeak : mmQPPM;
  PublishNoise();
  TAudioMeasurement measurement;
  measurement.AutoFallback = true;
  TLevelReadings readings{};
  RunAsTicks(state, mode == mmPeak ? "Measure, Peak" : "Measure, QPPM", [&] {
    measurement.Measure(mode, 11, readings);
    benchmark::DoNotOptimize(readings);
  });
}
BENCHMARK(BM_Measure)->ArgName("qppm")->Arg(0)->Arg(1);

// A shown window holding a meter placed as the main window places it.
struct TMeterWindow {
  explicit TMeterWindow(bool upright) {
    Window.resize(800, 700);
    Window.show();
    Meter = new TAudioLevelMeterEx(&Window, mmPeak);
    Meter->move(250, 218);
    Meter->SetOrientation(upright);
    Meter->show();
  }
  QWidget Window;
  TAudioLevelMeterEx* Meter;
};

// Readings that change on every call, as they do while music plays.
void BM_DrawLevels(benchmark::State& state) {
  TMeterWindow w(state.range(0) != 0);
  int32_t level = -600;
  RunAsTicks(state, state.range(0) != 0 ? "DrawLevels, upright" : "DrawLevels, lying", [&] {
    level = level >= 0 ? -600 : level + 7;
    w.Meter->DrawLevels(level + 30, level + 20, level, level - 10);
  });
}
BENCHMARK(BM_DrawLevels)->ArgName("upright")->Arg(0)->Arg(1);

void BM_DrawLevelsUnchanged(benchmark::State& state) {
  TMeterWindow w(false);
  RunAsTicks(state, "DrawLevels, unchanged readings",
             [&] { w.Meter->DrawLevels(-100, -90, -200, -210); });
}
BENCHMARK(BM_DrawLevelsUnchanged);

// The one copy of the bitmap onto the control: its paint event, rendered
// into an image as the window's backing store would receive it.
void BM_CopyToScreen(benchmark::State& state) {
  TMeterWindow w(false);
  w.Meter->DrawLevels(-100, -90, -200, -210);
  QImage target(w.Meter->size(), QImage::Format_RGB32);
  RunAsTicks(state, "copy to the screen", [&] { w.Meter->render(&target); });
}
BENCHMARK(BM_CopyToScreen);

}  // namespace
}  // namespace dizide

int main(int argc, char** argv) {
  // Off screen unless a platform is asked for (xcb under Xvfb paints as the program does).
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  for (const auto& [what, share] : dizide::gTickShares) {
    std::printf("%-32s %9.5f %% of the 11 ms tick\n", what.c_str(), 100 * share);
  }
  return 0;
}
