// SPDX-License-Identifier: MIT
#include "audio/file/WavLoader.h"

#include <fcntl.h>
#include <samplerate.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <limits>
#include <new>
#include <optional>
#include <stdexcept>
#include <utility>

#include "audio/buffer/BufferFormat.h"
#include "audio/file/SampleRateConversion.h"
#include "platform/FileNames.h"

namespace dizide {
namespace {

constexpr int kSliceSamples = INT_MAX;  // libsamplerate's array routines take an int length
constexpr uint64_t kUnknownSize = 0;  // NoMemoryFor's size when it is too large to tell
// Frames of the first block for a stream whose length libsndfile cannot
// tell (an Ogg stream it cannot find the end of): 12 s at 44.1 kHz, then
// twice as many each time it is full.
constexpr sf_count_t kUnknownLengthFirstFrames = sf_count_t{1} << 19;
// Frames of float data read at a time, to be turned into 16-bit samples.
constexpr sf_count_t kFloatSliceFrames = 4096;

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

// bytes per sample x the samples of frames x channels, or kUnknownSize.
uint64_t BlockBytes(int64_t frames, int64_t channels, uint64_t bytesPerSample) {
  const std::optional<uint64_t> samples = SampleCount(frames, channels);
  return samples ? *samples * bytesPerSample : kUnknownSize;
}

// A block of frames x channels 16-bit samples, null for none, in block. Its
// pages are zeroed by the kernel when first touched, which is when the
// samples are written: nothing is written twice.
TLoadOutcome AllocateSamples(int64_t frames, int64_t channels, TSampleBlock& block) {
  const std::optional<uint64_t> samples = SampleCount(frames, channels);
  if (!samples) return NoMemoryFor(kUnknownSize);
  try {
    block = MapBlock<int16_t>(*samples);
  } catch (const std::bad_alloc&) {
    return NoMemoryFor(*samples * sizeof(int16_t));
  }
  return {};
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

bool IsFloatSubtype(int format) {
  const int subtype = format & SF_FORMAT_SUBMASK;
  return subtype == SF_FORMAT_FLOAT || subtype == SF_FORMAT_DOUBLE;
}

// Reads up to frames frames of a float or double file as 16-bit samples, 1.0
// being full scale: a peak above it clips at the 16-bit limits and never
// wraps. libsndfile's own reading of floats as shorts would leave them near
// zero, or, with its float scale command, normalise the whole file to its
// peak, which raises or lowers the level of every file that does not peak at
// exactly 1.0 and costs a second pass over the file.
sf_count_t ReadFloatFramesAsShorts(SNDFILE* file, int16_t* block, sf_count_t frames, int channels, float* slice) {
  sf_count_t total = 0;
  while (total < frames) {
    const sf_count_t wanted = std::min(kFloatSliceFrames, frames - total);
    const sf_count_t got = sf_readf_float(file, slice, wanted);
    if (got <= 0) break;
    src_float_to_short_array(slice, block + total * channels, static_cast<int>(got * channels));
    total += got;
    if (got < wanted) break;
  }
  return total;
}

// Reads frames of a libsndfile stream into 16-bit blocks, in one call for
// integer data and through a slice of floats for float data.
class TFrameReader {
 public:
  TFrameReader(SNDFILE* file, const SF_INFO& info) : FFile(file), FInfo(info) {}

  // Nothing when the float slice cannot be allocated.
  bool Ready() {
    if (!IsFloatSubtype(FInfo.format)) return true;
    const auto samples = static_cast<size_t>(kFloatSliceFrames) * static_cast<size_t>(FInfo.channels);
    FSlice.reset(new (std::nothrow) float[samples]);
    return FSlice != nullptr;
  }
  // Up to frames frames into block; the frames read.
  sf_count_t Read(int16_t* block, sf_count_t frames) {
    if (FSlice != nullptr) return ReadFloatFramesAsShorts(FFile, block, frames, FInfo.channels, FSlice.get());
    return sf_readf_short(FFile, block, frames);
  }

 private:
  SNDFILE* FFile;
  const SF_INFO& FInfo;
  std::unique_ptr<float[]> FSlice;  // only for float and double data
};

// Reads a stream of unknown length into a block that doubles whenever it is
// full; Frames are the frames read.
TLoadOutcome ReadFramesOfUnknownCount(TFrameReader& reader, TDecodedWav& wav) {
  const int channels = wav.Info.channels;
  sf_count_t capacity = kUnknownLengthFirstFrames;
  const TLoadOutcome allocated = AllocateSamples(capacity, channels, wav.Block);
  if (allocated.Failed()) return allocated;
  for (sf_count_t got = 1; got > 0; wav.Frames += got) {
    if (wav.Frames == capacity) {
      try {
        ResizeBlock(wav.Block, static_cast<uint64_t>(capacity) * channels,
                    static_cast<uint64_t>(2 * capacity) * channels);
        capacity *= 2;
      } catch (const std::bad_alloc&) {
        return NoMemoryFor(BlockBytes(2 * capacity, channels, sizeof(int16_t)));
      }
    }
    got = std::max<sf_count_t>(reader.Read(wav.Block.get() + wav.Frames * channels, capacity - wav.Frames), 0);
  }
  return {};
}

// Allocates wav's block for all the frames its record announces and reads
// them, or reads a stream of unknown length whole.
TLoadOutcome ReadAllFrames(SNDFILE* file, TDecodedWav& wav) {
  TFrameReader reader(file, wav.Info);
  if (!reader.Ready()) return NoMemoryFor(BlockBytes(kFloatSliceFrames, wav.Info.channels, sizeof(float)));
  if (wav.Info.frames <= 0 || wav.Info.frames == SF_COUNT_MAX) return ReadFramesOfUnknownCount(reader, wav);
  const TLoadOutcome outcome = AllocateSamples(wav.Info.frames, wav.Info.channels, wav.Block);
  if (outcome.Failed()) return outcome;
  wav.Frames = std::max<sf_count_t>(reader.Read(wav.Block.get(), wav.Info.frames), 0);
  return {};
}

// Why libsndfile could not open a file: it does not recognise the content,
// or its own words for what is wrong with a file of a format it knows.
TLoadOutcome OpenFailure() {
  if (sf_error(nullptr) == SF_ERR_UNRECOGNISED_FORMAT) return {TLoadStatus::NotSound};
  return {TLoadStatus::Unreadable, 0, sf_strerror(nullptr)};
}

// Converts wav's block from its file's rate to deviceRate, and its frame
// count with it.
TLoadOutcome ConvertToDeviceRate(TDecodedWav& wav, uint32_t deviceRate, TLoadProgress& progress) {
  const auto channels = static_cast<uint32_t>(wav.Info.channels);
  const std::string rates = std::to_string(wav.Info.samplerate) + " Hz to " + std::to_string(deviceRate) + " Hz";
  const TLoadOutcome tooLong(TLoadStatus::ConversionFailed, 0,
                             "it is too long to convert from " + rates + " in one piece");
  if (wav.Frames > std::numeric_limits<int32_t>::max() || deviceRate > std::numeric_limits<int32_t>::max())
    return tooLong;
  std::unique_ptr<float[]> floats = ShortToFloat(wav.Block, channels, wav.Frames);
  if (floats == nullptr) return NoMemoryFor(BlockBytes(wav.Frames, channels, sizeof(float)));
  int32_t converted = 0;
  try {
    converted = ConvertSampleRate_Float32(floats, wav.Info.samplerate, static_cast<int32_t>(deviceRate), channels,
                                          static_cast<int32_t>(wav.Frames), SRC_SINC_BEST_QUALITY, &progress);
  } catch (const TConversionOutOfMemory& e) {
    return NoMemoryFor(e.Bytes);
  } catch (const std::length_error&) {  // its output would not fit a count
    return tooLong;
  }
  if (progress.Cancelled()) return {TLoadStatus::Cancelled};
  if (converted <= 0) return {TLoadStatus::ConversionFailed, 0, "libsamplerate cannot convert " + rates};
  TSampleBlock block;
  const TLoadOutcome allocated = AllocateSamples(converted, channels, block);
  if (allocated.Failed()) return allocated;
  ForEachSlice(static_cast<uint64_t>(converted) * channels, [&](uint64_t offset, int length) {
    src_float_to_short_array(floats.get() + offset, block.get() + offset, length);
  });
  wav.Block = std::move(block);
  wav.Frames = converted;
  return {};
}

// wav's block with only its first two channels, or its one channel twice;
// a stereo block stays as it is.
TLoadOutcome MakeStereo(TDecodedWav& wav) {
  const auto channels = static_cast<uint32_t>(wav.Info.channels);
  if (channels == kChannelsPerFrame) return {};
  TSampleBlock stereo;
  const TLoadOutcome allocated = AllocateSamples(wav.Frames, kChannelsPerFrame, stereo);
  if (allocated.Failed()) return allocated;
  const int16_t* in = wav.Block.get();
  int16_t* out = stereo.get();
  const uint32_t right = channels == 1 ? 0 : 1;
  for (int64_t f = 0; f < wav.Frames; ++f, in += channels, out += kChannelsPerFrame) {
    out[0] = in[0];
    out[1] = in[right];
  }
  wav.Block = std::move(stereo);
  return {};
}

}  // namespace

uint64_t TDecodedWav::StereoBytes() const { return static_cast<uint64_t>(Frames) * kBytesPerFrame; }

TLoadOutcome LoadWav(const std::string& fileName, uint32_t deviceSampleRate, const TLoadProgressSink& progress,
                     TDecodedWav& wav) {
  const TLoadOutcome read = ReadWavFile(fileName, wav);
  if (read.Failed()) return read;
  TLoadOutcome outcome = MakePlayable(wav, deviceSampleRate, progress);
  if (!outcome.Failed()) outcome.Note = read.Note;
  return outcome;
}

TLoadOutcome MakePlayable(TDecodedWav& wav, uint32_t deviceSampleRate, const TLoadProgressSink& progress) {
  if (static_cast<int64_t>(wav.Info.samplerate) != deviceSampleRate) {
    TLoadProgress conversion(progress, ConvertingStage(wav.Info.samplerate, static_cast<int32_t>(deviceSampleRate)));
    const TLoadOutcome outcome = ConvertToDeviceRate(wav, deviceSampleRate, conversion);
    if (outcome.Failed()) return outcome;
  }
  if (wav.Frames < kFramesPerBuffer) return {TLoadStatus::TooShort};
  const int64_t lastBuffer = wav.Frames / kFramesPerBuffer - 1;
  if (lastBuffer > std::numeric_limits<int32_t>::max()) return NoMemoryFor(wav.StereoBytes());  // more than it can play
  wav.LastBuffer = static_cast<int32_t>(lastBuffer);
  return MakeStereo(wav);
}

SNDFILE* OpenSoundFile(const std::string& name, int32_t mode, SF_INFO& info) {
  // Through a descriptor libsndfile knows no name, so it recognises the
  // format by content alone; by name it would take a .mp3 file it cannot
  // read for raw MPEG and then say that the file does not exist.
  const int fd = open(name.c_str(), (mode == SFM_READ ? O_RDONLY : O_RDWR) | O_CLOEXEC);
  if (fd < 0) return nullptr;
  return sf_open_fd(fd, mode, &info, SF_TRUE);
}

TLoadOutcome ReadWavFile(const std::string& fileName, TDecodedWav& wav) {
  wav = TDecodedWav{};  // no block, and format 0, as libsndfile requires of a record for reading
  SNDFILE* file = OpenSoundFile(NativeFileName(fileName), SFM_READ, wav.Info);
  if (file == nullptr) return OpenFailure();
  if ((wav.Info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_MPEG) {
    sf_close(file);
    return {TLoadStatus::MpegAudio};
  }
  TLoadOutcome outcome = ReadAllFrames(file, wav);
  if (!outcome.Failed() && sf_error(file) != SF_ERR_NO_ERROR) outcome = {TLoadStatus::Unreadable, 0, sf_strerror(file)};
  const int closeError = sf_close(file);
  if (outcome.Failed()) {
    wav.Block.reset();
    return outcome;
  }
  if (closeError != 0)
    outcome.Note = std::string("libsndfile reported an error when closing it: ") + sf_error_number(closeError);
  wav.Info.frames = wav.Frames;
  if (wav.Frames <= 0) return {TLoadStatus::TooShort};
  return outcome;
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
