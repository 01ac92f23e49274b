// SPDX-License-Identifier: MIT
// Load times of the file object against the bare libraries doing the same
// work in the same run, in the process's CPU time, which a busy machine
// lengthens far less than the wall clock, printed as ratios of medians
// (target: at most 1.10, and 1.05 for the MP3 and the conversion), with the
// peak memory each load adds (for the MP3 at most 1.10 times the block it
// decodes):
//   a 10-minute 44100 Hz stereo MP3      vs libmpg123 decoding into memory
//     (into a fresh file object, and again into one that holds it already;
//     the three back to back in rounds, the figure the median of the
//     rounds' ratios, with their range)
//   a 10-minute 44100 Hz stereo WAV      vs one sf_readf_short
//   a 3-minute 48000 Hz WAV to 44100 Hz  vs one src_simple over the same floats
//     (the load converts in chunks and reports its progress after each one)
//   a 10-minute 44100 Hz stereo FLAC     vs one sf_readf_short
//   a 10-minute 48000 Hz stereo MP3 on the 44100 Hz stream
//                                        vs libmpg123 decoding into memory, then
//                                          one src_simple over its floats
// and the loudness of the loaded 10-minute WAV, measured as the window does
// it on the worker's thread, against one bare libebur128 run over the same
// samples (target: at most 1.05); and its wall time beside the load's.
#include <benchmark/benchmark.h>
#include <ebur128.h>
#include <malloc.h>
#include <mpg123.h>
#include <samplerate.h>
#include <sndfile.h>
#include <time.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "audio/file/AudioFileObject.h"
#include "meter/LoudnessWorker.h"
#include "platform/MessageBox.h"
#include "support/TempDir.h"
#include "support/fixtures/AudioFixtures.h"

namespace {

constexpr uint32_t kDeviceRate = 44100;  // Hz
constexpr double kLongSeconds = 600.0;
constexpr double kConvertedSeconds = 180.0;
constexpr int kConvertedRate = 48000;  // Hz
constexpr size_t kBareMp3ReadBytes = 65536;
constexpr double kBytesPerMiB = 1024.0 * 1024.0;
constexpr double kLoadTarget = 1.10;               // load time / bare library time
constexpr double kMp3LoadTarget = 1.05;            // the MP3 load / libmpg123 decoding into memory
constexpr double kChunkedConversionTarget = 1.05;  // the whole converting load / one src_simple call
constexpr double kMp3PeakTarget = 1.10;            // peak memory of the MP3 load / the block it decodes
constexpr double kEveryKindTarget = 1.05;          // a FLAC or converted MP3 load / the bare path
constexpr double kEveryKindPeakTarget = 1.10;      // its peak memory / the bare path's
constexpr double kLoudnessTarget = 1.05;           // the window's measurement / one bare libebur128 run

struct TFiles {
  dizide::test::TTempDir Dir;
  std::string Mp3 = Dir.File("long.mp3");
  std::string Wav = Dir.File("long.wav");
  std::string Converted = Dir.File("converted.wav");
  std::string Flac = Dir.File("long.flac");
  std::string Mp3At48k = Dir.File("long48k.mp3");

  TFiles() {
    std::fprintf(stderr, "writing the fixtures (10 min MP3, WAV, FLAC and 48 kHz MP3, 3 min 48 kHz WAV)...\n");
    dizide::test::WriteWav(Flac, {.SampleRate = 44100, .Frames = static_cast<int64_t>(kLongSeconds * 44100),
                                  .Format = SF_FORMAT_FLAC | SF_FORMAT_PCM_16,
                                  .Generator = [](int64_t f, int c) { return dizide::test::SineSample(f, c, 44100); }});
    dizide::test::WriteMp3(Mp3At48k, {.SampleRate = kConvertedRate, .Channels = 2, .Seconds = kLongSeconds});
    dizide::test::WriteMp3(Mp3, {.SampleRate = 44100, .Channels = 2, .Seconds = kLongSeconds});
    dizide::test::WriteWav(Wav, {.SampleRate = 44100, .Frames = static_cast<int64_t>(kLongSeconds * 44100)});
    dizide::test::WriteWav(Converted, {.SampleRate = kConvertedRate,
                                       .Frames = static_cast<int64_t>(kConvertedSeconds * kConvertedRate),
                                       .Generator = [](int64_t f, int c) {
                                         return dizide::test::SineSample(f, c, kConvertedRate);
                                       }});
  }
};

TFiles& Files() {
  static TFiles files;
  return files;
}

uint64_t StatusKiB(const std::string& key) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind(key + ":", 0) == 0) return std::stoull(line.substr(key.size() + 1));
  return 0;
}

// What a bare reference decodes or converts into; released after the clock
// has stopped, as a loaded file object is.
struct TBareBlock {
  std::unique_ptr<unsigned char[]> Bytes;
  std::unique_ptr<float[]> Floats;
};

// The CPU time of the whole process, all its threads: the work done, which
// waiting for the cores of a busy machine does not lengthen.
struct TProcessCpuClock {
  using duration = std::chrono::nanoseconds;
  using rep = duration::rep;
  using period = duration::period;
  using time_point = std::chrono::time_point<TProcessCpuClock>;
  static constexpr bool is_steady = true;
  static time_point now() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return time_point(std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec));
  }
};

// One timed run: its seconds, how far it raised the resident size, and the
// block it made.
struct TMeasurement {
  double Seconds = 0;
  double PeakMiB = 0;
  double BlockMiB = 0;
};

// Times work(subject) and records how far it raised the resident size above
// where it started (the kernel's peak, reset just before). The subject is
// built before the clock starts and released after it stops.
// work returns the bytes of the block it made. Clock: TProcessCpuClock, or
// the wall clock.
template <typename Subject, typename Clock = TProcessCpuClock, typename Work>
TMeasurement MeasureOnce(Work work) {
  Subject subject;
  malloc_trim(0);
  std::ofstream("/proc/self/clear_refs") << "5";
  const uint64_t startKiB = StatusKiB("VmRSS");
  const auto start = Clock::now();
  const uint64_t blockBytes = work(subject);
  const auto stop = Clock::now();
  return {std::chrono::duration<double>(stop - start).count(),
          (static_cast<double>(StatusKiB("VmHWM")) - static_cast<double>(startKiB)) * 1024 / kBytesPerMiB,
          static_cast<double>(blockBytes) / kBytesPerMiB};
}

template <typename Subject, typename Clock = TProcessCpuClock, typename Work>
void Measure(benchmark::State& state, Work work) {
  TMeasurement last;
  for (auto _ : state) {
    last = MeasureOnce<Subject, Clock>(work);
    state.SetIterationTime(last.Seconds);
  }
  state.counters["peak_MiB"] = last.PeakMiB;
  state.counters["block_MiB"] = last.BlockMiB;
}

uint64_t LoadedBytes(benchmark::State& state, dizide::TSimpleAudioFile& file, const std::string& path,
                     const dizide::TLoadProgressSink& progress = {}) {
  if (file.LoadFile(path, kDeviceRate, progress) != 0) state.SkipWithError("load failed");
  return file.AudioData.DataBytes;
}

// A fresh file object for every load, as the player's first load finds it,
// with a progress sink as the window gives it (one that only counts here).
void Load(benchmark::State& state, const std::string& path) {
  uint64_t reports = 0;
  const dizide::TLoadProgressSink countReports = [&](const std::string&, int) { return ++reports != 0; };
  Measure<dizide::TSimpleAudioFile>(
      state, [&](dizide::TSimpleAudioFile& file) { return LoadedBytes(state, file, path, countReports); });
  state.counters["progress_reports"] = static_cast<double>(reports);
}

// The player keeps one file object for its life: a later load of the long
// MP3 finds the ring at its grown count and the first block still loaded,
// which stays until the new one has been decoded.
struct TLoadedOnce {
  dizide::TSimpleAudioFile File;
  TLoadedOnce() { File.LoadFile(Files().Mp3, kDeviceRate); }
};

void BM_LoadWav(benchmark::State& state) { Load(state, Files().Wav); }
void BM_LoadConvertedWav(benchmark::State& state) { Load(state, Files().Converted); }
void BM_LoadFlac(benchmark::State& state) { Load(state, Files().Flac); }
void BM_LoadMp3At48k(benchmark::State& state) { Load(state, Files().Mp3At48k); }

// Bare libmpg123 decoding path into bare.Bytes, which it allocates: the
// bytes decoded.
uint64_t DecodeMp3(const std::string& path, TBareBlock& bare) {
  mpg123_handle* handle = mpg123_new(nullptr, nullptr);
  mpg123_open(handle, path.c_str());
  long rate = 0;
  int channels = 0;
  int encoding = 0;
  mpg123_getformat(handle, &rate, &channels, &encoding);
  mpg123_format_none(handle);
  mpg123_format(handle, rate, channels, encoding);
  const auto bytes = static_cast<size_t>(mpg123_length(handle)) * 4 + kBareMp3ReadBytes;
  bare.Bytes = std::make_unique_for_overwrite<unsigned char[]>(bytes);
  size_t filled = 0;
  for (size_t done = 0; mpg123_read(handle, bare.Bytes.get() + filled, kBareMp3ReadBytes, &done) == MPG123_OK;) {
    filled += done;
    if (filled + kBareMp3ReadBytes > bytes) break;
  }
  mpg123_close(handle);
  mpg123_delete(handle);
  return static_cast<uint64_t>(filled);
}

// One round of the long MP3: the bare decode, a first load into a fresh
// file object and a load over the first, back to back in an order that
// turns with each round, so that a busy neighbour slows all three alike.
// The round's ratios are its counters; their median over the rounds is the
// figure, and their range its spread.
void BM_Mp3Round(benchmark::State& state) {
  static int round = 0;
  uint64_t reports = 0;
  const dizide::TLoadProgressSink countReports = [&](const std::string&, int) { return ++reports != 0; };
  const std::array<std::function<TMeasurement()>, 3> runs = {
      [&] { return MeasureOnce<TBareBlock>([&](TBareBlock& bare) { return DecodeMp3(Files().Mp3, bare); }); },
      [&] {
        return MeasureOnce<dizide::TSimpleAudioFile>(
            [&](dizide::TSimpleAudioFile& file) { return LoadedBytes(state, file, Files().Mp3, countReports); });
      },
      [&] {
        return MeasureOnce<TLoadedOnce>([&](TLoadedOnce& loaded) {
          return LoadedBytes(state, loaded.File, Files().Mp3);
        });
      }};
  for (auto _ : state) {
    std::array<TMeasurement, 3> measured;  // bare, load, reload
    for (size_t k = 0; k < runs.size(); ++k) {
      const size_t which = (static_cast<size_t>(round) + k) % runs.size();
      measured[which] = runs[which]();
    }
    ++round;
    const auto& [bare, load, reload] = measured;
    state.SetIterationTime(bare.Seconds + load.Seconds + reload.Seconds);
    state.counters["load_ratio"] = load.Seconds / bare.Seconds;
    state.counters["reload_ratio"] = reload.Seconds / bare.Seconds;
    state.counters["bare_ms"] = bare.Seconds * 1000;
    state.counters["load_ms"] = load.Seconds * 1000;
    state.counters["reload_ms"] = reload.Seconds * 1000;
    state.counters["bare_peak_MiB"] = bare.PeakMiB;
    state.counters["load_peak_MiB"] = load.PeakMiB;
    state.counters["reload_peak_MiB"] = reload.PeakMiB;
    state.counters["block_MiB"] = load.BlockMiB;
  }
  state.counters["progress_reports"] = static_cast<double>(reports);
}

// The bare path of a converted MP3: decoded, its samples as floats, one
// src_simple over them and back to 16 bits, each step's input released once
// the next has its output, as a careful program would.
void BM_BareMp3Converted(benchmark::State& state) {
  Measure<TBareBlock>(state, [&](TBareBlock& bare) {
    const auto samples = static_cast<long>(DecodeMp3(Files().Mp3At48k, bare) / 2);
    auto in = std::make_unique_for_overwrite<float[]>(static_cast<size_t>(samples));
    src_short_to_float_array(reinterpret_cast<const short*>(bare.Bytes.get()), in.get(), static_cast<int>(samples));
    bare.Bytes.reset();
    const double ratio = static_cast<double>(kDeviceRate) / kConvertedRate;
    const auto outputFrames = static_cast<long>(std::nearbyint(static_cast<double>(samples / 2) * ratio));
    bare.Floats = std::make_unique_for_overwrite<float[]>(static_cast<size_t>(outputFrames) * 2);
    SRC_DATA data{};
    data.data_in = in.get();
    data.data_out = bare.Floats.get();
    data.input_frames = samples / 2;
    data.output_frames = outputFrames;
    data.src_ratio = ratio;
    if (src_simple(&data, SRC_SINC_BEST_QUALITY, 2) != 0) state.SkipWithError("src_simple failed");
    in.reset();
    bare.Bytes = std::make_unique_for_overwrite<unsigned char[]>(static_cast<size_t>(data.output_frames_gen) * 4);
    src_float_to_short_array(bare.Floats.get(), reinterpret_cast<short*>(bare.Bytes.get()),
                             static_cast<int>(data.output_frames_gen * 2));
    bare.Floats.reset();
    return static_cast<uint64_t>(data.output_frames_gen) * 4;
  });
}

// One sf_readf_short of a whole file into bare.Bytes: the bytes read.
uint64_t ReadWithSndFile(const std::string& path, TBareBlock& bare) {
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  bare.Bytes = std::make_unique_for_overwrite<unsigned char[]>(static_cast<size_t>(info.frames * info.channels) * 2);
  sf_readf_short(file, reinterpret_cast<short*>(bare.Bytes.get()), info.frames);
  sf_close(file);
  return static_cast<uint64_t>(info.frames * info.channels) * 2;
}

void BM_BareWav(benchmark::State& state) {
  Measure<TBareBlock>(state, [&](TBareBlock& bare) { return ReadWithSndFile(Files().Wav, bare); });
}
void BM_BareFlac(benchmark::State& state) {
  Measure<TBareBlock>(state, [&](TBareBlock& bare) { return ReadWithSndFile(Files().Flac, bare); });
}

void BM_BareSrcSimple(benchmark::State& state) {
  const std::vector<int16_t> samples = dizide::test::ReadWavSamples(Files().Converted);
  std::vector<float> in(samples.size());
  src_short_to_float_array(samples.data(), in.data(), static_cast<int>(samples.size()));
  const double ratio = static_cast<double>(kDeviceRate) / kConvertedRate;
  const long inputFrames = static_cast<long>(samples.size() / 2);
  const auto outputFrames = static_cast<long>(std::nearbyint(static_cast<double>(inputFrames) * ratio));
  Measure<TBareBlock>(state, [&](TBareBlock& bare) {
    bare.Floats = std::make_unique_for_overwrite<float[]>(static_cast<size_t>(outputFrames) * 2);
    SRC_DATA data{};
    data.data_in = in.data();
    data.data_out = bare.Floats.get();
    data.input_frames = inputFrames;
    data.output_frames = outputFrames;
    data.src_ratio = ratio;
    if (src_simple(&data, SRC_SINC_BEST_QUALITY, 2) != 0) state.SkipWithError("src_simple failed");
    return static_cast<uint64_t>(data.output_frames_gen) * 2 * sizeof(float);
  });
}

// The long WAV loaded once: the block whose loudness is measured.
struct TLoadedWav {
  dizide::TSimpleAudioFile File;
  bool Loaded = File.LoadFile(Files().Wav, kDeviceRate) == 0;
  uint64_t Frames() const { return File.AudioData.DataBytes / dizide::kBytesPerFrame; }
};

const TLoadedWav& LoadedWav() {
  static const TLoadedWav wav;
  return wav;
}

struct TNothing {};

// The worker measures on its own thread and hands the result to this
// thread's event loop, as to the window's.
template <typename Clock>
void Loudness(benchmark::State& state) {
  const TLoadedWav& wav = LoadedWav();
  if (!wav.Loaded) state.SkipWithError("the WAV did not load");
  dizide::TLoudnessWorker worker;
  Measure<TNothing, Clock>(state, [&](TNothing&) {
    QEventLoop loop;
    worker.Start(wav.File.AudioData.Data, wav.Frames(), kDeviceRate, [&](const dizide::TLoudnessResult& result) {
      if (result.Status != dizide::TLoudnessStatus::Measured) state.SkipWithError("loudness not measured");
      loop.quit();
    });
    loop.exec();
    return uint64_t{0};
  });
}
void BM_Loudness(benchmark::State& state) { Loudness<TProcessCpuClock>(state); }
void BM_LoudnessWallTime(benchmark::State& state) { Loudness<std::chrono::steady_clock>(state); }

// One libebur128 state fed the whole block at once, then the same readings.
void BM_BareEbur128(benchmark::State& state) {
  const TLoadedWav& wav = LoadedWav();
  if (!wav.Loaded) state.SkipWithError("the WAV did not load");
  Measure<TNothing, TProcessCpuClock>(state, [&](TNothing&) {
    ebur128_state* st = ebur128_init(2, kDeviceRate, EBUR128_MODE_I | EBUR128_MODE_LRA | EBUR128_MODE_TRUE_PEAK);
    ebur128_add_frames_short(st, wav.File.AudioData.Data.get(), wav.Frames());
    double value = 0;
    for (unsigned channel = 0; channel < 2; ++channel) {
      ebur128_sample_peak(st, channel, &value);
      ebur128_true_peak(st, channel, &value);
    }
    ebur128_loudness_global(st, &value);
    ebur128_loudness_range(st, &value);
    benchmark::DoNotOptimize(value);
    ebur128_destroy(&st);
    return uint64_t{0};
  });
}

// One iteration per repetition: each is a whole load, up to seconds long.
// The repetitions of all benchmarks run interleaved (see main), so that a
// busy neighbour slows a load and its reference alike.
void Register(const char* name, void (*function)(benchmark::State&), int repetitions) {
  benchmark::RegisterBenchmark(name, function)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond)
      ->Iterations(1)
      ->Repetitions(repetitions)
      ->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); })
      ->ComputeStatistics("max", [](const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); })
      ->ReportAggregatesOnly(true);
}

// Prints as usual and keeps each benchmark's aggregates: the median, min and
// max of its time and counters over the repetitions.
class TRatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs)
      if (run.run_type == Run::RT_Aggregate) Aggregates[run.run_name.function_name][run.aggregate_name] = run;
  }

  // The load's median time against the bare library's, and its peak memory
  // against the bare one's; with a peak target, also the load's peak against
  // the block it made.
  void PrintRatio(const char* what, const std::string& load, const std::string& bare, double target,
                  double peakTarget = 0) const {
    const Run* l = Find(load, "median");
    const Run* b = Find(bare, "median");
    if (l == nullptr || b == nullptr) return;
    PrintLine(what, {l->GetAdjustedRealTime(), Counter(*l, "peak_MiB")},
              {b->GetAdjustedRealTime(), Counter(*b, "peak_MiB")}, Counter(*l, "block_MiB"), target, peakTarget,
              {l->GetAdjustedRealTime() / b->GetAdjustedRealTime(), ""});
  }

  // The median of the rounds' ratios of one load (prefix "load" or
  // "reload") to the bare decode, with their range.
  void PrintRounds(const char* what, const std::string& rounds, const std::string& prefix, double target,
                   double peakTarget) const {
    const Run* median = Find(rounds, "median");
    const Run* min = Find(rounds, "min");
    const Run* max = Find(rounds, "max");
    if (median == nullptr || min == nullptr || max == nullptr) return;
    const std::string ratio = prefix + "_ratio";
    char spread[64];
    std::snprintf(spread, sizeof spread, ", rounds %.3f to %.3f", Counter(*min, ratio), Counter(*max, ratio));
    PrintLine(what, {Counter(*median, prefix + "_ms"), Counter(*median, prefix + "_peak_MiB")},
              {Counter(*median, "bare_ms"), Counter(*median, "bare_peak_MiB")}, Counter(*median, "block_MiB"),
              target, peakTarget, {Counter(*median, ratio), spread});
  }

  // Two medians side by side, with no target between them.
  void PrintBeside(const char* what, const std::string& first, const std::string& second) const {
    const Run* f = Find(first, "median");
    const Run* s = Find(second, "median");
    if (f == nullptr || s == nullptr) return;
    std::printf("%-42s %.0f ms beside %.0f ms\n", what, f->GetAdjustedRealTime(), s->GetAdjustedRealTime());
  }

  // The load's peak memory against the bare path's.
  void PrintPeakRatio(const char* what, const std::string& load, const std::string& bare, double target) const {
    const Run* l = Find(load, "median");
    const Run* b = Find(bare, "median");
    if (l == nullptr || b == nullptr || Counter(*b, "peak_MiB") <= 0) return;
    const double ratio = Counter(*l, "peak_MiB") / Counter(*b, "peak_MiB");
    std::printf("%-42s ratio %.3f (target %.2f%s)  (%.1f MiB / %.1f MiB)\n", what, ratio, target,
                ratio <= target ? "" : ", MISSED", Counter(*l, "peak_MiB"), Counter(*b, "peak_MiB"));
  }

 private:
  struct TFigure {
    double Milliseconds = 0;
    double PeakMiB = 0;
  };

  const Run* Find(const std::string& name, const std::string& aggregate) const {
    const auto runs = Aggregates.find(name);
    if (runs == Aggregates.end()) return nullptr;
    const auto run = runs->second.find(aggregate);
    return run == runs->second.end() ? nullptr : &run->second;
  }

  static double Counter(const Run& run, const std::string& name) {
    const auto c = run.counters.find(name);
    return c == run.counters.end() ? 0.0 : c->second.value;
  }

  // A ratio measured apart from the two times, and how far it ranged.
  struct TRatio {
    double Value = 0;
    std::string Spread;
  };

  // One line: the time ratio against its target, the two times, and the
  // peak memory beside them.
  static void PrintLine(const char* what, const TFigure& load, const TFigure& bare, double blockMiB, double target,
                        double peakTarget, const TRatio& ratio) {
    std::printf("%-42s ratio %.3f (target %.2f%s%s)  (%.0f ms / %.0f ms)  peak memory: load %.1f MiB, bare %.1f MiB",
                what, ratio.Value, target, ratio.Value <= target ? "" : ", MISSED", ratio.Spread.c_str(),
                load.Milliseconds, bare.Milliseconds, load.PeakMiB, bare.PeakMiB);
    if (peakTarget > 0 && blockMiB > 0) {
      const double peakRatio = load.PeakMiB / blockMiB;
      std::printf(", %.3f x its %.1f MiB block (target %.2f%s)", peakRatio, blockMiB, peakTarget,
                  peakRatio <= peakTarget ? "" : ", MISSED");
    }
    std::printf("\n");
  }

  std::map<std::string, std::map<std::string, Run>> Aggregates;
};

}  // namespace

int main(int argc, char** argv) {
  // A failed load must say so on the console, not wait for a dialog.
  dizide::SetMessageSink([](const std::string& text) { std::fprintf(stderr, "message: %s\n", text.c_str()); });
  mpg123_init();
  QCoreApplication app(argc, argv);  // the event loop that the loudness result comes back to
  Files();
  Register("BM_Mp3Round", BM_Mp3Round, 15);
  Register("BM_LoadWav", BM_LoadWav, 9);
  Register("BM_BareWav", BM_BareWav, 9);
  Register("BM_LoadConvertedWav", BM_LoadConvertedWav, 5);
  Register("BM_BareSrcSimple", BM_BareSrcSimple, 5);
  Register("BM_LoadFlac", BM_LoadFlac, 5);
  Register("BM_BareFlac", BM_BareFlac, 5);
  Register("BM_LoadMp3At48k", BM_LoadMp3At48k, 3);
  Register("BM_BareMp3Converted", BM_BareMp3Converted, 3);
  Register("BM_Loudness", BM_Loudness, 9);
  Register("BM_BareEbur128", BM_BareEbur128, 9);
  Register("BM_LoudnessWallTime", BM_LoudnessWallTime, 3);
  std::vector<char*> args(argv, argv + argc);
  char interleave[] = "--benchmark_enable_random_interleaving=true";
  args.insert(args.begin() + 1, interleave);
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  TRatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\nmedian load time against the bare library (the long MP3: the median of the rounds' ratios)\n");
  reporter.PrintRounds("10 min MP3, 44100 Hz stereo", "BM_Mp3Round", "load", kMp3LoadTarget, kMp3PeakTarget);
  reporter.PrintRounds("  the same, loaded again over the first", "BM_Mp3Round", "reload", kMp3LoadTarget,
                       kMp3PeakTarget);
  reporter.PrintRatio("10 min WAV at the device rate", "BM_LoadWav", "BM_BareWav", kLoadTarget);
  reporter.PrintRatio("3 min WAV, 48000 Hz to 44100 Hz, chunked", "BM_LoadConvertedWav", "BM_BareSrcSimple",
                      kChunkedConversionTarget);
  reporter.PrintRatio("10 min FLAC, 44100 Hz stereo", "BM_LoadFlac", "BM_BareFlac", kEveryKindTarget);
  reporter.PrintRatio("10 min MP3, 48000 Hz to 44100 Hz", "BM_LoadMp3At48k", "BM_BareMp3Converted", kEveryKindTarget);
  reporter.PrintPeakRatio("  its peak memory", "BM_LoadMp3At48k", "BM_BareMp3Converted", kEveryKindPeakTarget);
  reporter.PrintPeakRatio("10 min FLAC peak memory", "BM_LoadFlac", "BM_BareFlac", kEveryKindPeakTarget);
  reporter.PrintRatio("10 min WAV loudness (CPU time), on a thread", "BM_Loudness", "BM_BareEbur128", kLoudnessTarget);
  reporter.PrintBeside("  its wall time, and the WAV's load", "BM_LoudnessWallTime", "BM_LoadWav");
  benchmark::Shutdown();
  return 0;
}
