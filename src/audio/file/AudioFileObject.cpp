// SPDX-License-Identifier: MIT
#include "audio/file/AudioFileObject.h"

#include <mpg123.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <exception>
#include <utility>

#include "audio/file/LoadOutcome.h"
#include "audio/file/WavLoader.h"
#include "platform/FileNames.h"
#include "platform/TickCount.h"

namespace dizide {
namespace {

constexpr uint32_t kRingBuffers = 1000;  // initial ring size, and its growth step

// The ring holds no load: no valid buffers, the index at the first one.
void EmptyRing(TAudioRingBufferST16& ring) {
  ring.SetBufIndex(0);
  ring.SetLastValidBuf(0);
}

// MP3 reads between two progress reports: 512 KiB of output, a few
// milliseconds of decoding.
constexpr uint32_t kMp3ReadsPerReport = 256;

// Decodes the whole stream into the ring; Cancelled when progress cancelled
// it (the ring then holds part of the stream and the count of no load).
TLoadOutcome ReadMp3IntoRing(TAudioRingBufferST16& ring, mpg123_handle* handle, TLoadProgress& progress) {
  EmptyRing(ring);
  const uint32_t size = ring.GetBufferSize();
  const int64_t estimatedFrames = mpg123_length(handle);  // from the header or the file size; < 0 unknown
  if (!progress.Start()) return {TLoadStatus::Cancelled};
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
      return progress.Finish() ? TLoadOutcome{} : TLoadOutcome{TLoadStatus::Cancelled};
    }
    if (i % kMp3ReadsPerReport == 0 && !progress.Report(int64_t{i} * kFramesPerBuffer, estimatedFrames))
      return {TLoadStatus::Cancelled};
    ++i;
    if (i == ring.GetNumBuffers()) ring.AddBuffers(kRingBuffers);
  }
  return {};
}

// Opens, checks and decodes the file into the ring. The file's rate and
// channels go into info as soon as they are known; the rest of info only
// with a decode that succeeds.
TLoadOutcome DecodeWithHandle(TAudioRingBufferST16& ring, mpg123_handle* handle, const std::string& fileName,
                              uint32_t deviceSampleRate, const TLoadProgressSink& progress, SF_INFO& info) {
  int r = mpg123_open(handle, NativeFileName(fileName).c_str());
  if (r != MPG123_OK) return {TLoadStatus::Mp3OpenFailed, r};
  long rate = 0;
  int channels = 0;
  int encoding = 0;
  r = mpg123_getformat(handle, &rate, &channels, &encoding);
  if (r != MPG123_OK) return {TLoadStatus::Mp3Refused, r};
  info.samplerate = static_cast<int>(rate);
  info.channels = channels;
  if (encoding != MPG123_ENC_SIGNED_16) return {TLoadStatus::Mp3Refused, -1};
  if (rate < 0 || static_cast<unsigned long>(rate) != deviceSampleRate) return {TLoadStatus::Mp3Refused, -2};
  if (channels != static_cast<int>(kStereo)) return {TLoadStatus::Mp3Refused, -3};

  mpg123_format_none(handle);
  mpg123_format(handle, rate, channels, encoding);
  TLoadProgress decoding(progress, kDecodingMp3Stage);
  const TLoadOutcome read = ReadMp3IntoRing(ring, handle, decoding);
  if (read.Failed()) return read;
  info.format = kMp3FormatCode;
  info.seekable = 0;
  return {};
}

// A handle for one decode, and the decode with it.
TLoadOutcome DecodeWithNewHandle(TAudioRingBufferST16& ring, const std::string& fileName, uint32_t deviceSampleRate,
                                 const TLoadProgressSink& progress, SF_INFO& info) {
  int r = MPG123_OK;
  mpg123_handle* handle = mpg123_new(nullptr, &r);
  if (handle == nullptr) return {TLoadStatus::Mp3NoHandle, r};
  TLoadOutcome outcome;
  try {
    outcome = DecodeWithHandle(ring, handle, fileName, deviceSampleRate, progress, info);
  } catch (const std::exception&) {  // the ring could not grow
    outcome = {TLoadStatus::NoMemory};
  }
  mpg123_close(handle);
  mpg123_delete(handle);
  return outcome;
}

// Decodes fileName into the ring. A decode that is cancelled or runs out of
// memory leaves the ring empty, its buffers released.
TLoadOutcome DecodeMp3File(TAudioRingBufferST16& ring, const std::string& fileName, uint32_t deviceSampleRate,
                           const TLoadProgressSink& progress, SF_INFO& info) {
  const int r = mpg123_init();
  if (r != MPG123_OK) return {TLoadStatus::Mp3InitFailed, r};
  const TLoadOutcome outcome = DecodeWithNewHandle(ring, fileName, deviceSampleRate, progress, info);
  mpg123_exit();
  if (outcome.Status == TLoadStatus::Cancelled || outcome.Status == TLoadStatus::NoMemory) {
    // The ring holds only part of the file: neither a count of it nor its
    // memory may stay.
    EmptyRing(ring);
    ring.ReleaseBuffers();
  }
  return outcome;
}

// Replaces the block, and with it releases the one loaded before.
void InstallData(TAudioFileInt16& audio, TSampleBlock block, uint64_t bytes) {
  audio.PlayPos = block.get();
  audio.Data = std::move(block);
  audio.DataBytes = bytes;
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

TRingCopyDiagnostic CopyDiagnostic(const TAudioFileInt16& audio, uint32_t lastValidBuf) {
  return {audio.DataBytes, reinterpret_cast<uintptr_t>(audio.Data.get()),
          reinterpret_cast<uintptr_t>(audio.PlayPos.load()), lastValidBuf};
}

// The ring's first LastValidBuf buffers become the block, without a copy;
// RingNotCopied, with the block unchanged, when there are none.
TLoadOutcome TakeRingAsBlock(TAudioRingBufferST16& ring, TAudioFileInt16& audio) {
  const uint32_t n = ring.GetLastValidBuf();
  // Null as well when the ring's buffers are the block already.
  TSampleBlock block = n == 0 ? nullptr : ReinterpretBlock<int16_t>(ring.TakeBuffers(n));
  if (block == nullptr) {
    TLoadOutcome outcome(TLoadStatus::RingNotCopied);
    outcome.NothingToCopy = CopyDiagnostic(audio, n);
    return outcome;
  }
  InstallData(audio, std::move(block), uint64_t{n} * kBufferBytes);
  audio.LastBuffer = static_cast<int32_t>(n - 1);
  ring.SetBufIndex(0);
  return {};
}

// A decode that failed before it read leaves the ring as the loads before
// left it; the copy step still runs on it.
bool LeavesTheRingAsItWas(TLoadStatus status) {
  return status == TLoadStatus::Mp3NoHandle || status == TLoadStatus::Mp3OpenFailed ||
         status == TLoadStatus::Mp3Refused;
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
  // The new block and its description stay in wav until the load has
  // succeeded: every failure, cancel included, leaves the file loaded before
  // as it was, playable.
  TDecodedWav wav;
  const TLoadOutcome outcome = LoadWav(fileName, deviceSampleRate, progress, wav);
  if (!outcome.Failed()) {
    InstallData(AudioData, std::move(wav.Block), wav.StereoBytes());
    AudioData.LastBuffer = wav.LastBuffer;
    AudioData.FormatCode = wav.Info.format;
    AdoptDescription(*this, wav.Info, fileName);
    FileLoadTime = GetTickCount64() - FileLoadTime;
  }
  return ReportLoadOutcome(outcome, fileName);
}

int32_t TSimpleAudioFile::LoadMp3File(const std::string& fileName, uint32_t deviceSampleRate,
                                      const TLoadProgressSink& progress) {
  FileLoadTime = GetTickCount64();
  // The file's description stays local until the load has succeeded, like
  // the block: every failure leaves the file loaded before as it was.
  SF_INFO info = SoundInfo;
  TLoadOutcome outcome = DecodeMp3File(RingBuffer, fileName, deviceSampleRate, progress, info);
  // Without libmpg123 nothing is opened, copied or timed.
  if (outcome.Status == TLoadStatus::Mp3InitFailed) return ReportLoadOutcome(outcome, fileName);
  if (!outcome.Failed()) {
    outcome = TakeRingAsBlock(RingBuffer, AudioData);
    if (!outcome.Failed()) AdoptDescription(*this, info, fileName);
  } else if (LeavesTheRingAsItWas(outcome.Status) && RingBuffer.GetLastValidBuf() == 0) {
    // No MP3 has been decoded since the last WAV load: the ring has nothing
    // to make a block of, and says so. The block loaded before stays.
    outcome.NothingToCopy = CopyDiagnostic(AudioData, 0);
  }
  const int32_t result = ReportLoadOutcome(outcome, fileName);
  FileLoadTime = GetTickCount64() - FileLoadTime;
  return result;
}

bool TSimpleAudioFile::CopyRingBufferToFileBuffer() {
  return ReportLoadOutcome(TakeRingAsBlock(RingBuffer, AudioData), FileName) == 0;
}

}  // namespace dizide
