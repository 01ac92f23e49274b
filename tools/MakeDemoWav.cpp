// SPDX-License-Identifier: MIT
// Writes Demo.wav, the file the program plays at start: about eight seconds
// of synthesised stereo music (a I-vi-IV-V progression played by a soft
// electric-piano voice over a bass line, with a little arpeggio), 44100 Hz,
// 16-bit. Everything is computed, so the file is the same on every build.
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <vector>

namespace {

constexpr int kSampleRateHz = 44100;
constexpr double kChordSeconds = 2.0;
constexpr double kTailSeconds = 0.6;      // lets the last chord ring out
constexpr double kArpStepSeconds = 0.25;  // eighth notes at 120 bpm
constexpr double kMasterGain = 0.45;      // peaks at about -2.5 dBFS

struct TStereo {
  std::vector<double> Left;
  std::vector<double> Right;
};

double MidiToHz(int note) { return 440.0 * std::pow(2.0, (note - 69) / 12.0); }

// A plucked, slowly decaying tone with a few harmonics, and soft attack and
// release so that no note starts or ends with a click. pan: -1 left, +1 right.
void AddNote(TStereo& out, int note, double startS, double lengthS, double gain, double pan) {
  constexpr double kAttackS = 0.015;
  constexpr double kReleaseS = 0.25;
  constexpr double kPartialGain[] = {1.0, 0.45, 0.2, 0.08};
  const double hz = MidiToHz(note);
  const double leftGain = gain * std::cos((pan + 1.0) * std::numbers::pi / 4.0);
  const double rightGain = gain * std::sin((pan + 1.0) * std::numbers::pi / 4.0);
  const auto first = static_cast<std::size_t>(startS * kSampleRateHz);
  const auto count = static_cast<std::size_t>((lengthS + kReleaseS) * kSampleRateHz);
  for (std::size_t i = 0; i < count && first + i < out.Left.size(); ++i) {
    const double t = static_cast<double>(i) / kSampleRateHz;
    double envelope = std::min(1.0, t / kAttackS) * std::exp(-1.6 * t);
    if (t > lengthS) envelope *= 0.5 * (1.0 + std::cos(std::numbers::pi * (t - lengthS) / kReleaseS));
    double value = 0.0;
    for (int p = 0; p < 4; ++p) {
      // Higher partials fade faster, as on a struck string.
      value += kPartialGain[p] * std::exp(-1.5 * p * t) *
               std::sin(2.0 * std::numbers::pi * hz * (p + 1) * t);
    }
    out.Left[first + i] += leftGain * envelope * value;
    out.Right[first + i] += rightGain * envelope * value;
  }
}

TStereo Compose() {
  // C major, A minor, F major, G major; MIDI notes, root first.
  constexpr int kChords[4][3] = {{60, 64, 67}, {57, 60, 64}, {53, 57, 60}, {55, 59, 62}};
  constexpr double kVoicePan[3] = {-0.6, 0.0, 0.6};
  constexpr int kArpPattern[8] = {0, 1, 2, 1, 0, 2, 1, 2};
  const auto frames = static_cast<std::size_t>((4 * kChordSeconds + kTailSeconds) * kSampleRateHz);
  TStereo music{std::vector<double>(frames), std::vector<double>(frames)};
  for (int c = 0; c < 4; ++c) {
    const double start = c * kChordSeconds;
    for (int v = 0; v < 3; ++v) AddNote(music, kChords[c][v], start, kChordSeconds, 0.5, kVoicePan[v]);
    AddNote(music, kChords[c][0] - 24, start, kChordSeconds * 0.9, 0.9, 0.0);
    for (int s = 0; s < 8; ++s) {
      const int note = kChords[c][kArpPattern[s]] + 12;
      const double pan = (s % 2 == 0) ? -0.8 : 0.8;  // the arpeggio swings across the stereo field
      AddNote(music, note, start + s * kArpStepSeconds, kArpStepSeconds, 0.25, pan);
    }
  }
  return music;
}

std::vector<short> ToInterleaved16(const TStereo& music) {
  std::vector<short> samples(music.Left.size() * 2);
  for (std::size_t i = 0; i < music.Left.size(); ++i) {
    const double l = std::clamp(music.Left[i] * kMasterGain, -1.0, 1.0);
    const double r = std::clamp(music.Right[i] * kMasterGain, -1.0, 1.0);
    samples[2 * i] = static_cast<short>(std::lround(l * 32767.0));
    samples[2 * i + 1] = static_cast<short>(std::lround(r * 32767.0));
  }
  return samples;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT.wav\n", argv[0]);
    return 2;
  }
  const std::vector<short> samples = ToInterleaved16(Compose());
  SF_INFO info{};
  info.samplerate = kSampleRateHz;
  info.channels = 2;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* file = sf_open(argv[1], SFM_WRITE, &info);
  if (file == nullptr) {
    std::fprintf(stderr, "%s: %s\n", argv[1], sf_strerror(nullptr));
    return 1;
  }
  const sf_count_t frames = static_cast<sf_count_t>(samples.size() / 2);
  const bool written = sf_writef_short(file, samples.data(), frames) == frames;
  const bool closed = sf_close(file) == 0;
  if (!written || !closed) {
    std::fprintf(stderr, "%s: could not write the file\n", argv[1]);
    return 1;
  }
  return 0;
}
