// SPDX-License-Identifier: MIT
#include "audio/file/AudioFileObject.h"

#include <mpg123.h>
#include <samplerate.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>
#include <vector>

#include "audio/file/SampleRateConversion.h"
#include "platform/FileNames.h"
#include "platform/MessageBox.h"
#include "platform/TickCount.h"

namespace dizide {
namespace {

constexpr uint32_t kRingBuffers = 1000;  // initial ring size, and its growth step
constexpr uint32_t kStereo = 2;          // channels of the flat block
constexpr int kSliceSamples = INT_MAX;   // libsamplerate's array routines take an int length
// MP3 reads between two progress reports: 512 KiB of output, a few
// milliseconds of decoding.
constexpr uint32_t kMp3ReadsPerReport = 256;

const char* const kOnlyWavMessage = "This program currently only supports WAV file format. Exit here.";
const char* const kConversionExceptionMessage =
    "divarizaradirozov \r\n\r\nException in ConvertSampleRate_Float32()\r\n\r\nTSimplePlayer.LoadFile()";

void ShowNoMemory(const std::string& fileName) {
  ShowMessage("Not enough memory to load this file:\r\n\r\n" + fileName);
}

void ShowTooShort(const std::string& fileName) {
  ShowMessage("This file is too short to play: it is shorter than one buffer of 512 frames.\r\n\r\n" + fileName);
}

// count x size, for counts of samples or bytes; throws std::length_error
// when a count is negative or the product does not fit the address space.
uint64_t CheckedProduct(int64_t count, int64_t size) {
  uint64_t product = 0;
  const bool overflows =
      count < 0 || size < 0 ||
      __builtin_mul_overflow(static_cast<uint64_t>(count), static_cast<uint64_t>(size), &product) ||
      product > std::numeric_limits<size_t>::max() / sizeof(float);
  if (overflows) throw std::length_error("block size does not fit");
  return product;
}

// A block of 16-bit samples. Its pages are zeroed by the kernel when first
// touched, which is when the samples are written: nothing is written twice.
TSampleBlock AllocateSamples(uint64_t samples) { return MapBlock<int16_t>(samples); }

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
// exactly 1.0 and costs a second pass over the file.
sf_count_t ReadFloatFramesAsShorts(SNDFILE* file, int16_t* block, const SF_INFO& info) {
  constexpr sf_count_t kSliceFrames = 4096;
  std::vector<float> slice(static_cast<std::size_t>(kSliceFrames) * static_cast<std::size_t>(info.channels));
  sf_count_t total = 0;
  while (total < info.frames) {
    const sf_count_t wanted = std::min(kSliceFrames, info.frames - total);
    const sf_count_t got = sf_readf_float(file, slice.data(), wanted);
    if (got <= 0) break;
    src_float_to_short_array(slice.data(), block + total * info.channels, static_cast<int>(got * info.channels));
    total += got;
    if (got < wanted) break;
  }
  return total;
}

// Closes file; an error of the close is shown and the load goes on.
void CloseSoundFile(SNDFILE* file) {
  const int error = sf_close(file);
  if (error != 0) ShowMessage("Error " + std::to_string(error) + " while sf_close() !");
}

// The block with only its first two channels, or its one channel twice;
// a stereo block is returned as it is.
TSampleBlock ToStereo(TSampleBlock block, uint32_t channels, int64_t frames) {
  if (channels == kStereo) return block;
  TSampleBlock stereo = AllocateSamples(CheckedProduct(frames, kStereo));
  const int16_t* in = block.get();
  int16_t* out = stereo.get();
  const uint32_t right = channels == 1 ? 0 : 1;
  for (int64_t f = 0; f < frames; ++f, in += channels, out += kStereo) {
    out[0] = in[0];
    out[1] = in[right];
  }
  return stereo;
}

// Converts the block from sourceRate to deviceRate and returns the new frame
// count, or 0 or less when the conversion failed (its exception is shown) or
// progress cancelled it.
int64_t ConvertToDeviceRate(TSampleBlock& block, uint32_t channels, int64_t frames, int32_t sourceRate,
                            uint32_t deviceRate, TLoadProgress& progress) {
  std::unique_ptr<float[]> floats = ShortToFloat(block, channels, frames);
  int32_t converted = 0;
  try {
    if (frames > std::numeric_limits<int32_t>::max() || deviceRate > std::numeric_limits<int32_t>::max())
      throw std::length_error("frame count or rate above 2^31 - 1");
    converted = ConvertSampleRate_Float32(floats, sourceRate, static_cast<int32_t>(deviceRate), channels,
                                          static_cast<int32_t>(frames), SRC_SINC_BEST_QUALITY, &progress);
  } catch (const std::exception&) {
    ShowMessage(kConversionExceptionMessage);
    return -1;
  }
  if (converted <= 0) return converted;
  const uint64_t samples = CheckedProduct(converted, channels);
  block = AllocateSamples(samples);
  ForEachSlice(samples, [&](uint64_t offset, int length) {
    src_float_to_short_array(floats.get() + offset, block.get() + offset, length);
  });
  return converted;
}

// Replaces the block, and with it releases the one loaded before.
void InstallData(TAudioFileInt16& audio, TSampleBlock block, uint64_t bytes) {
  audio.PlayPos = block.get();
  audio.Data = std::move(block);
  audio.DataBytes = bytes;
}

// Index of the last whole buffer of frames (at least 512 frames).
int32_t LastWholeBuffer(int64_t frames) {
  const int64_t last = frames / kFramesPerBuffer - 1;
  if (last > std::numeric_limits<int32_t>::max()) throw std::length_error("buffer count above 2^31 - 1");
  return static_cast<int32_t>(last);
}

// The ring holds no load: no valid buffers, the index at the first one.
void EmptyRing(TAudioRingBufferST16& ring) {
  ring.SetBufIndex(0);
  ring.SetLastValidBuf(0);
}

bool HasWavExtension(const std::string& fileName) {
  const size_t slash = fileName.rfind('/');
  const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  const size_t dot = fileName.rfind('.');
  if (dot == std::string::npos || dot < nameStart) return false;
  std::string extension = fileName.substr(dot);
  for (char& c : extension)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return extension == ".wav";
}

// Decodes the whole stream into the ring; false when progress cancelled it
// (the ring then holds part of the stream and the count of no load).
bool ReadMp3IntoRing(TAudioRingBufferST16& ring, mpg123_handle* handle, TLoadProgress& progress) {
  EmptyRing(ring);
  const uint32_t size = ring.GetBufferSize();
  const int64_t estimatedFrames = mpg123_length(handle);  // from the header or the file size; < 0 unknown
  if (!progress.Start()) return false;
  // i is one more than the reads made so far; growing the ring just before
  // i reaches its count keeps a buffer ready for every read.
  for (uint32_t i = 1; ring.GetNumBuffers() > i;) {
    uint8_t* buffer = ring.GetNextBuffer();
    size_t done = 0;
    if (mpg123_read(handle, buffer, size, &done) != MPG123_OK) {
      // The final read counts as a whole buffer; what the decoder did not
      // deliver must be silence, not the tail of an earlier load.
      std::memset(buffer + std::min<size_t>(done, size), 0, size - std::min<size_t>(done, size));
      ring.SetLastValidBuf(i);
      ring.SetBufIndex(0);
      return progress.Finish();
    }
    if (i % kMp3ReadsPerReport == 0 && !progress.Report(int64_t{i} * kFramesPerBuffer, estimatedFrames)) return false;
    ++i;
    if (i == ring.GetNumBuffers()) ring.AddBuffers(kRingBuffers);
  }
  return true;
}

// Opens, checks and decodes the file into the ring. The file's rate and
// channels go into info as soon as they are known; the rest of info only
// with a decode that succeeds.
int DecodeMp3(TAudioRingBufferST16& ring, mpg123_handle* handle, const std::string& fileName,
              uint32_t deviceSampleRate, const TLoadProgressSink& progress, SF_INFO& info) {
  int r = mpg123_open(handle, NativeFileName(fileName).c_str());
  if (r != MPG123_OK) {
    ShowMessage("TSimpleAudioFile:  mpg123_open failed\r\n\r\n" + fileName + "\r\n" + "\r\n" + "MPEG Error " +
                std::to_string(r));
    return r;
  }
  long rate = 0;
  int channels = 0;
  int encoding = 0;
  r = mpg123_getformat(handle, &rate, &channels, &encoding);
  if (r != MPG123_OK) return r;
  info.samplerate = static_cast<int>(rate);
  info.channels = channels;
  if (encoding != MPG123_ENC_SIGNED_16) return -1;
  if (rate < 0 || static_cast<unsigned long>(rate) != deviceSampleRate) return -2;
  if (channels != static_cast<int>(kStereo)) return -3;

  mpg123_format_none(handle);
  mpg123_format(handle, rate, channels, encoding);
  TLoadProgress decoding(progress, kDecodingMp3Stage);
  if (!ReadMp3IntoRing(ring, handle, decoding)) return kLoadCancelled;
  info.format = kMp3FormatCode;
  info.seekable = 0;
  return MPG123_OK;
}

void ShowCopyDiagnostic(const TAudioFileInt16& audio, uint32_t lastValidBuf) {
  ShowMessage("CopyRingBufferToFileBuffer()\r" + std::to_string(audio.DataBytes) + "\r" +
              std::to_string(reinterpret_cast<uintptr_t>(audio.Data.get())) + "\r" +
              std::to_string(reinterpret_cast<uintptr_t>(audio.PlayPos.load())) + "\r" + "LastValidBuf " +
              std::to_string(lastValidBuf));
}

// A load has succeeded: its file's description and name replace those of
// the file loaded before.
void AdoptDescription(TSimpleAudioFile& file, const SF_INFO& info, const std::string& fileName) {
  file.SoundInfo = info;
  file.FileSampleRate = info.samplerate;
  file.AudioData.NumChannels = info.channels;
  file.FileName = fileName;
}

}  // namespace

TSimpleAudioFile::TSimpleAudioFile() : RingBuffer(kRingBuffers, kBufferBytes) {}

int32_t TSimpleAudioFile::LoadFile(const std::string& fileName, uint32_t deviceSampleRate,
                                   const TLoadProgressSink& progress) {
  return HasWavExtension(fileName) ? LoadWavFile(fileName, deviceSampleRate, progress)
                                   : LoadMp3File(fileName, deviceSampleRate, progress);
}

int32_t TSimpleAudioFile::LoadWavFile(const std::string& fileName, uint32_t deviceSampleRate,
                                      const TLoadProgressSink& progress) {
  EmptyRing(RingBuffer);
  FileLoadTime = GetTickCount64();

  // The new block and its description stay local until the load has
  // succeeded: every failure below, cancel included, leaves the file loaded
  // before as it was, playable.
  TSampleBlock block;
  SF_INFO info{};
  int64_t frames = ReadWavFile(fileName, block, info);
  if (frames <= 0) return -1;
  const auto channels = static_cast<uint32_t>(info.channels);
  TLoadProgress conversion(progress, ConvertingStage(info.samplerate, static_cast<int32_t>(deviceSampleRate)));
  int32_t lastBuffer = 0;
  try {
    if (static_cast<int64_t>(info.samplerate) != deviceSampleRate)
      frames = ConvertToDeviceRate(block, channels, frames, info.samplerate, deviceSampleRate, conversion);
    if (frames <= 0) return conversion.Cancelled() ? kLoadCancelled : -1;
    if (frames < kFramesPerBuffer) {
      ShowTooShort(fileName);
      return -1;
    }
    lastBuffer = LastWholeBuffer(frames);
    block = ToStereo(std::move(block), channels, frames);
  } catch (const std::exception&) {  // an allocation failed or a size does not fit
    ShowNoMemory(fileName);
    return -1;
  }
  InstallData(AudioData, std::move(block), static_cast<uint64_t>(frames) * kStereo * sizeof(int16_t));
  AudioData.LastBuffer = lastBuffer;
  AudioData.FormatCode = info.format;
  AdoptDescription(*this, info, fileName);
  FileLoadTime = GetTickCount64() - FileLoadTime;
  return 0;
}

int32_t TSimpleAudioFile::LoadMp3File(const std::string& fileName, uint32_t deviceSampleRate,
                                      const TLoadProgressSink& progress) {
  FileLoadTime = GetTickCount64();
  int r = mpg123_init();
  if (r != MPG123_OK) return r;
  // The file's description stays local until the load has succeeded, like
  // the block: every failure leaves the file loaded before as it was.
  SF_INFO info = SoundInfo;
  bool outOfMemory = false;
  mpg123_handle* handle = mpg123_new(nullptr, &r);
  if (handle == nullptr) {
    ShowMessage("no handle");
  } else {
    try {
      r = DecodeMp3(RingBuffer, handle, fileName, deviceSampleRate, progress, info);
    } catch (const std::exception&) {  // the ring could not grow
      outOfMemory = true;
    }
    mpg123_close(handle);
    mpg123_delete(handle);
  }
  mpg123_exit();
  if (outOfMemory || r == kLoadCancelled) {
    // The ring holds only part of the file: neither a count of it nor its
    // memory may stay.
    EmptyRing(RingBuffer);
    RingBuffer.ReleaseBuffers();
    if (outOfMemory) {
      ShowNoMemory(fileName);
      r = -1;
    }
  } else if (r == MPG123_OK) {
    if (CopyRingBufferToFileBuffer()) {
      AdoptDescription(*this, info, fileName);
    } else {
      r = -1;
    }
  } else if (RingBuffer.GetLastValidBuf() == 0) {
    // No MP3 has been decoded since the last WAV load: the ring has nothing
    // to make a block of, and says so. The block loaded before stays.
    ShowCopyDiagnostic(AudioData, 0);
  }
  FileLoadTime = GetTickCount64() - FileLoadTime;
  return r;
}

bool TSimpleAudioFile::CopyRingBufferToFileBuffer() {
  const uint32_t n = RingBuffer.GetLastValidBuf();
  if (n == 0) {
    ShowCopyDiagnostic(AudioData, n);
    return false;
  }
  TSampleBlock block = ReinterpretBlock<int16_t>(RingBuffer.TakeBuffers(n));
  if (block == nullptr) {  // the ring's buffers are the block already
    ShowCopyDiagnostic(AudioData, n);
    return false;
  }
  InstallData(AudioData, std::move(block), uint64_t{n} * kBufferBytes);
  AudioData.LastBuffer = static_cast<int32_t>(n - 1);
  RingBuffer.SetBufIndex(0);
  return true;
}

SNDFILE* OpenSoundFile(const std::string& name, int32_t mode, SF_INFO& info) {
  return sf_open(name.c_str(), mode, &info);
}

int64_t ReadWavFile(const std::string& fileName, TSampleBlock& block, SF_INFO& info) {
  block.reset();
  info.format = 0;
  SNDFILE* file = OpenSoundFile(NativeFileName(fileName), SFM_READ, info);
  if (file == nullptr) return -1;
  if (!IsWavMajorFormat(info.format)) {
    ShowMessage(kOnlyWavMessage);
    sf_close(file);
    return -2;
  }
  sf_count_t frames = 0;
  try {
    block = AllocateSamples(CheckedProduct(info.frames, info.channels));
    frames = IsFloatSubtype(info.format) ? ReadFloatFramesAsShorts(file, block.get(), info)
                                         : sf_readf_short(file, block.get(), info.frames);
  } catch (const std::exception&) {  // an allocation failed or its size does not fit
    sf_close(file);
    block.reset();
    ShowNoMemory(fileName);
    return -1;
  }
  CloseSoundFile(file);
  return frames;
}

std::unique_ptr<float[]> ShortToFloat(TSampleBlock& block, uint32_t channels, int64_t frames) {
  const uint64_t samples = CheckedProduct(frames, channels);
  auto floats = std::make_unique_for_overwrite<float[]>(samples);
  ForEachSlice(samples, [&](uint64_t offset, int length) {
    src_short_to_float_array(block.get() + offset, floats.get() + offset, length);
  });
  block.reset();
  return floats;
}

}  // namespace dizide
