// SPDX-License-Identifier: MIT
#include "audio/file/AudioFileObject.h"

#include <cstdint>
#include <utility>

#include "audio/file/LoadOutcome.h"
#include "audio/file/Mp3Loader.h"
#include "audio/file/WavLoader.h"
#include "platform/TickCount.h"

namespace dizide {
namespace {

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
  RingBuffer.Empty();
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
