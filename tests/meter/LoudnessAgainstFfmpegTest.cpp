// SPDX-License-Identifier: MIT
// The loudness of loaded files against an independent measurement: ffmpeg's
// own ebur128 filter over the same samples that play. Music-like noise as a
// file at the device rate, and as a 48000 Hz file converted on loading.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <numbers>
#include <string>

#include "audio/buffer/BufferFormat.h"
#include "audio/file/AudioFileObject.h"
#include "meter/LoudnessMeasurement.h"
#include "support/TempDir.h"
#include "support/fixtures/AudioFixtures.h"

namespace dizide {
namespace {

constexpr int kDeviceRate = 44100;  // Hz
constexpr double kSeconds = 20.0;

// Noise, smoothed over four frames so that it has less treble than white
// noise, over a chord, both at a level that swells and falls every 4 s and
// pulses with a beat of 0,5 s: a loudness range, and crests between the
// samples, as music has.
int16_t MusicLikeSample(int64_t frame, int channel, int rate) {
  const double t = static_cast<double>(frame) / rate;
  double noise = 0.0;
  for (int64_t k = 0; k < 4; ++k) noise += test::PatternSample(frame - k, channel) / (4.0 * 32768.0);
  double chord = 0.0;
  for (const double hz : {220.0, 277.2, 329.6, 2637.0}) {
    chord += 0.12 * std::sin(2.0 * std::numbers::pi * hz * t + channel);
  }
  const double swell = std::pow(10.0, (-12.0 + 8.0 * std::sin(2.0 * std::numbers::pi * t / 4.0)) / 20.0);
  const double beat = 0.4 + 0.6 * std::exp(-8.0 * std::fmod(t, 0.5));
  return static_cast<int16_t>(std::lround(32767.0 * swell * beat * (0.5 * noise + chord)));
}

// What ffmpeg's summary says: integrated loudness and true peak.
struct TFfmpegLoudness {
  double IntegratedLufs = NAN;
  double TruePeakDbtp = NAN;
};

// The number after label in the last line of text that holds it.
double LastReading(const std::string& path, const std::string& label) {
  std::ifstream log(path);
  double value = NAN;
  for (std::string line; std::getline(log, line);) {
    const size_t at = line.find(label);
    if (at != std::string::npos) value = std::stod(line.substr(at + label.size()));
  }
  return value;
}

TFfmpegLoudness FfmpegLoudness(const std::string& wav, const std::string& log) {
  test::RunTool({"ffmpeg", "-hide_banner", "-nostats", "-nostdin", "-i", wav, "-af",
                 "ebur128=peak=true:framelog=verbose", "-f", "null", "-"},
                log);
  return {LastReading(log, " I:"), LastReading(log, " Peak:")};
}

// The block that plays, as a file ffmpeg reads: 16-bit stereo at the device rate.
void WriteBlock(const std::string& path, const int16_t* samples, int64_t frames) {
  test::WriteWav(path, {.SampleRate = kDeviceRate,
                        .Frames = frames,
                        .Generator = [samples](int64_t f, int c) { return samples[f * kChannelsPerFrame + c]; }});
}

TEST(LoudnessAgainstFfmpeg, LoadedFilesAgreeWithinATenth) {
  for (const int fileRate : {kDeviceRate, 48000}) {
    SCOPED_TRACE(fileRate);
    test::TTempDir dir;
    test::WriteWav(dir.File("music.wav"),
                   {.SampleRate = fileRate,
                    .Frames = static_cast<int64_t>(kSeconds * fileRate),
                    .Generator = [fileRate](int64_t f, int c) { return MusicLikeSample(f, c, fileRate); }});
    TSimpleAudioFile file;
    ASSERT_EQ(file.LoadFile(dir.File("music.wav"), kDeviceRate), 0);
    const int16_t* samples = file.AudioData.Data.get();
    const auto frames = static_cast<int64_t>(file.AudioData.DataBytes / kBytesPerFrame);
    WriteBlock(dir.File("played.wav"), samples, frames);

    const std::atomic<bool> cancel{false};
    const TLoudnessResult ours = MeasureLoudness(samples, frames, kDeviceRate, cancel);
    const TFfmpegLoudness theirs = FfmpegLoudness(dir.File("played.wav"), dir.File("ffmpeg.log"));
    ASSERT_EQ(ours.Status, TLoudnessStatus::Measured);
    const double ourTruePeak = std::max(ours.Loudness.TruePeakDbtp[0], ours.Loudness.TruePeakDbtp[1]);
    EXPECT_NEAR(ours.Loudness.IntegratedLufs, theirs.IntegratedLufs, 0.1);
    EXPECT_NEAR(ourTruePeak, theirs.TruePeakDbtp, 0.1);
    // The signal is what it is meant to be: loud, with crests between samples.
    EXPECT_GT(ours.Loudness.IntegratedLufs, -30.0);
    EXPECT_GT(ourTruePeak, ours.Loudness.SamplePeakDbfs);
  }
}

}  // namespace
}  // namespace dizide
