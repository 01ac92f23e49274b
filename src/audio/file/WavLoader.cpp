// SPDX-License-Identifier: MIT
#include "audio/file/WavLoader.h"

#include <samplerate.h>

#include <algorithm>
#include <climits>
#include <limits>
#include <new>
#include <optional>
#include <utility>

#include "audio/buffer/BufferFormat.h"
#include "audio/file/SampleRateConversion.h"
#include "platform/FileNames.h"

namespace dizide {
namespace {

constexpr int kSliceSamples = INT_MAX;  // libsamplerate's array routines take an int length

// frames x channels, the samples of a block; nothing when a count is
// negative or the samples would not fit the address space as floats.
std::optional<uint64_t> SampleCount(int64_t frames, int64_t channels) {
  uint64_t samples = 0;
  const bool fits =
      frames >= 0 && channels >= 0 &&
      !__builtin_mul_overflow(static_cast<uint64_t>(frames), static_cast<uint64_t>(channels), &samples) &&
      samples <= std::numeric_limits<size_t>::max() / sizeof(float);
  if (!fits) return std::nullopt;
  return samples;
}

// A block of frames x channels 16-bit samples, null for none. Its pages are
// zeroed by the kernel when first touched, which is when the samples are
// written: nothing is written twice. Nothing when it does not fit or cannot
// be mapped.
std::optional<TSampleBlock> AllocateSamples(int64_t frames, int64_t channels) {
  const std::optional<uint64_t> samples = SampleCount(frames, channels);
  if (!samples) return std::nullopt;
  try {
    return MapBlock<int16_t>(*samples);
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
}

// Runs convert(offset, length) over samples in slices that fit an int.
template <typename Convert>
void ForEachSlice(uint64_t samples, Convert convert) {
  for (uint64_t done = 0; done < samples;) {
    const int slice = static_cast<int>(std::min<uint64_t>(samples - done, kSliceSamples));
    convert(done, slice);
    done += static_cast<uint64_t>(slice);
  }
}

// RIFF WAVE, with the classic header or with WAVE_FORMAT_EXTENSIBLE, which
// sox, DAWs and libsndfile write for 24-bit and multichannel files. The
// samples read the same either way; the format code keeps telling them apart.
bool IsWavMajorFormat(int format) {
  const int major = format & SF_FORMAT_TYPEMASK;
  return major == SF_FORMAT_WAV || major == SF_FORMAT_WAVEX;
}

bool IsFloatSubtype(int format) {
  const int subtype = format & SF_FORMAT_SUBMASK;
  return subtype == SF_FORMAT_FLOAT || subtype == SF_FORMAT_DOUBLE;
}

// Reads all frames of a float or double file as 16-bit samples, 1.0 being
// full scale: a peak above it clips at the 16-bit limits and never wraps.
// libsndfile's own reading of floats as shorts would leave them near zero,
// or, with its float scale command, normalise the whole file to its peak,
// which raises or lowers the level of every file that does not peak at
// exactly 1.0 and costs a second pass over the file. Nothing when the slice
// cannot be allocated.
std::optional<sf_count_t> ReadFloatFramesAsShorts(SNDFILE* file, int16_t* block, const SF_INFO& info) {
  constexpr sf_count_t kSliceFrames = 4096;
  const std::unique_ptr<float[]> slice(new (std::nothrow) float[static_cast<std::size_t>(kSliceFrames) *
                                                                static_cast<std::size_t>(info.channels)]);
  if (slice == nullptr) return std::nullopt;
  sf_count_t total = 0;
  while (total < info.frames) {
    const sf_count_t wanted = std::min(kSliceFrames, info.frames - total);
    const sf_count_t got = sf_readf_float(file, slice.get(), wanted);
    if (got <= 0) break;
    src_float_to_short_array(slice.get(), block + total * info.channels, static_cast<int>(got * info.channels));
    total += got;
    if (got < wanted) break;
  }
  return total;
}

// Allocates wav's block for all the frames its record announces and reads
// them; the frames read, or nothing when there is no memory for them.
std::optional<sf_count_t> ReadAllFrames(SNDFILE* file, TDecodedWav& wav) {
  std::optional<TSampleBlock> block = AllocateSamples(wav.Info.frames, wav.Info.channels);
  if (!block) return std::nullopt;
  wav.Block = std::move(*block);
  if (IsFloatSubtype(wav.Info.format)) return ReadFloatFramesAsShorts(file, wav.Block.get(), wav.Info);
  return sf_readf_short(file, wav.Block.get(), wav.Info.frames);
}

// Closes file; an error of the close is shown and the load goes on.
void CloseSoundFile(SNDFILE* file, const std::string& fileName) {
  const int error = sf_close(file);
  if (error != 0) ReportLoadOutcome({TLoadStatus::SoundFileNotClosed, error}, fileName);
}

// Converts wav's block from its file's rate to deviceRate, and its frame
// count with it.
TLoadOutcome ConvertToDeviceRate(TDecodedWav& wav, uint32_t deviceRate, TLoadProgress& progress) {
  const auto channels = static_cast<uint32_t>(wav.Info.channels);
  std::unique_ptr<float[]> floats = ShortToFloat(wav.Block, channels, wav.Frames);
  if (floats == nullptr) return {TLoadStatus::NoMemory};
  if (wav.Frames > std::numeric_limits<int32_t>::max() || deviceRate > std::numeric_limits<int32_t>::max())
    return {TLoadStatus::ConversionException};
  int32_t converted = 0;
  try {
    converted = ConvertSampleRate_Float32(floats, wav.Info.samplerate, static_cast<int32_t>(deviceRate), channels,
                                          static_cast<int32_t>(wav.Frames), SRC_SINC_BEST_QUALITY, &progress);
  } catch (const std::exception&) {  // its output does not fit or cannot be allocated
    return {TLoadStatus::ConversionException};
  }
  if (converted <= 0) return {progress.Cancelled() ? TLoadStatus::Cancelled : TLoadStatus::ConversionFailed};
  std::optional<TSampleBlock> block = AllocateSamples(converted, channels);
  if (!block) return {TLoadStatus::NoMemory};
  ForEachSlice(static_cast<uint64_t>(converted) * channels, [&](uint64_t offset, int length) {
    src_float_to_short_array(floats.get() + offset, block->get() + offset, length);
  });
  wav.Block = std::move(*block);
  wav.Frames = converted;
  return {};
}

// wav's block with only its first two channels, or its one channel twice;
// a stereo block stays as it is.
TLoadOutcome MakeStereo(TDecodedWav& wav) {
  const auto channels = static_cast<uint32_t>(wav.Info.channels);
  if (channels == kChannelsPerFrame) return {};
  std::optional<TSampleBlock> stereo = AllocateSamples(wav.Frames, kChannelsPerFrame);
  if (!stereo) return {TLoadStatus::NoMemory};
  const int16_t* in = wav.Block.get();
  int16_t* out = stereo->get();
  const uint32_t right = channels == 1 ? 0 : 1;
  for (int64_t f = 0; f < wav.Frames; ++f, in += channels, out += kChannelsPerFrame) {
    out[0] = in[0];
    out[1] = in[right];
  }
  wav.Block = std::move(*stereo);
  return {};
}

}  // namespace

uint64_t TDecodedWav::StereoBytes() const { return static_cast<uint64_t>(Frames) * kBytesPerFrame; }

TLoadOutcome LoadWav(const std::string& fileName, uint32_t deviceSampleRate, const TLoadProgressSink& progress,
                     TDecodedWav& wav) {
  TLoadOutcome outcome = ReadWavFile(fileName, wav);
  if (!outcome.Failed() && static_cast<int64_t>(wav.Info.samplerate) != deviceSampleRate) {
    TLoadProgress conversion(progress, ConvertingStage(wav.Info.samplerate, static_cast<int32_t>(deviceSampleRate)));
    outcome = ConvertToDeviceRate(wav, deviceSampleRate, conversion);
  }
  if (outcome.Failed()) return outcome;
  if (wav.Frames < kFramesPerBuffer) return {TLoadStatus::TooShort};
  const int64_t lastBuffer = wav.Frames / kFramesPerBuffer - 1;
  if (lastBuffer > std::numeric_limits<int32_t>::max()) return {TLoadStatus::NoMemory};  // more than it can play
  wav.LastBuffer = static_cast<int32_t>(lastBuffer);
  return MakeStereo(wav);
}

SNDFILE* OpenSoundFile(const std::string& name, int32_t mode, SF_INFO& info) {
  return sf_open(name.c_str(), mode, &info);
}

TLoadOutcome ReadWavFile(const std::string& fileName, TDecodedWav& wav) {
  wav = TDecodedWav{};  // no block, and format 0, as libsndfile requires of a record for reading
  SNDFILE* file = OpenSoundFile(NativeFileName(fileName), SFM_READ, wav.Info);
  if (file == nullptr) return {TLoadStatus::WavUnreadable};
  if (!IsWavMajorFormat(wav.Info.format)) {
    sf_close(file);
    return {TLoadStatus::NotWav};
  }
  const std::optional<sf_count_t> frames = ReadAllFrames(file, wav);
  if (!frames) {
    sf_close(file);
    wav.Block.reset();
    return {TLoadStatus::NoMemory};
  }
  CloseSoundFile(file, fileName);
  wav.Frames = *frames;
  if (wav.Frames <= 0) return {TLoadStatus::WavUnreadable};
  return {};
}

std::unique_ptr<float[]> ShortToFloat(TSampleBlock& block, uint32_t channels, int64_t frames) {
  const std::optional<uint64_t> samples = SampleCount(frames, channels);
  if (!samples) return nullptr;
  std::unique_ptr<float[]> floats(new (std::nothrow) float[*samples]);
  if (floats == nullptr) return nullptr;
  ForEachSlice(*samples, [&](uint64_t offset, int length) {
    src_short_to_float_array(block.get() + offset, floats.get() + offset, length);
  });
  block.reset();
  return floats;
}

}  // namespace dizide
