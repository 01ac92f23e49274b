// SPDX-License-Identifier: MIT
#include "audio/file/AudioFileObject.h"

#include <cstdint>
#include <utility>

#include "audio/file/Mp3Loader.h"
#include "audio/file/SoundFileProbe.h"
#include "audio/file/WavLoader.h"
#include "platform/TickCount.h"

namespace dizide {
namespace {

// Replaces the block, and with it releases the one loaded before.
void InstallData(TAudioFileInt16& audio, TSampleBlock block, uint64_t bytes) {
  audio.PlayPos = block.get();
  audio.Data = TSharedSampleBlock(std::move(block));
  audio.DataBytes = bytes;
}

// A load has succeeded: its file's description and name replace those of
// the file loaded before.
void AdoptDescription(TSimpleAudioFile& file, const SF_INFO& info, const std::string& fileName) {
  file.SoundInfo = info;
  file.FileSampleRate = info.samplerate;
  file.AudioData.NumChannels = info.channels;
  file.FileName = fileName;
}

// A decoded file that was made playable becomes the block.
void InstallDecoded(TAudioFileInt16& audio, TDecodedWav& decoded) {
  const uint64_t bytes = decoded.StereoBytes();
  InstallData(audio, std::move(decoded.Block), bytes);
  audio.LastBuffer = decoded.LastBuffer;
}

// Stereo at the device rate plays the ring's buffers as they are; anything
// else is converted and made stereo as a file libsndfile read would be.
bool PlaysAsDecoded(const SF_INFO& info, uint32_t deviceSampleRate) {
  return static_cast<int64_t>(info.samplerate) == deviceSampleRate &&
         info.channels == static_cast<int>(kChannelsPerFrame);
}

// The ring's decoded frames as a block of the file's own channels.
TDecodedWav RingAsDecoded(TAudioRingBufferST16& ring, const SF_INFO& info) {
  TDecodedWav decoded;
  decoded.Block = ReinterpretBlock<int16_t>(ring.TakeBuffers(ring.GetLastValidBuf()));
  decoded.Frames = info.frames;
  decoded.Info = info;
  ring.Empty();
  return decoded;
}

}  // namespace

TSimpleAudioFile::TSimpleAudioFile() : RingBuffer(kRingBuffers, kBufferBytes) {}

int32_t TSimpleAudioFile::LoadFile(const std::string& fileName, uint32_t deviceSampleRate,
                                   const TLoadProgressSink& progress) {
  TSoundReader reader = TSoundReader::SndFile;
  LastLoad = ProbeSoundFile(fileName, reader);
  if (LastLoad.Failed()) return LoadResultCode(LastLoad);
  return reader == TSoundReader::Mpg123 ? LoadMp3File(fileName, deviceSampleRate, progress)
                                        : LoadWavFile(fileName, deviceSampleRate, progress);
}

int32_t TSimpleAudioFile::LoadWavFile(const std::string& fileName, uint32_t deviceSampleRate,
                                      const TLoadProgressSink& progress) {
  RingBuffer.Empty();
  FileLoadTime = GetTickCount64();
  // The new block and its description stay in wav until the load has
  // succeeded: every failure, cancel included, leaves the file loaded before
  // as it was, playable.
  TDecodedWav wav;
  LastLoad = LoadWav(fileName, deviceSampleRate, progress, wav);
  if (LastLoad.Status == TLoadStatus::MpegAudio) return LoadMp3File(fileName, deviceSampleRate, progress);
  if (!LastLoad.Failed()) {
    InstallDecoded(AudioData, wav);
    AudioData.FormatCode = wav.Info.format;
    AdoptDescription(*this, wav.Info, fileName);
    FileLoadTime = GetTickCount64() - FileLoadTime;
  }
  return LoadResultCode(LastLoad);
}

int32_t TSimpleAudioFile::LoadMp3File(const std::string& fileName, uint32_t deviceSampleRate,
                                      const TLoadProgressSink& progress) {
  FileLoadTime = GetTickCount64();
  // The file's description stays local until the load has succeeded, like
  // the block: every failure leaves the file loaded before as it was.
  SF_INFO info{};
  LastLoad = DecodeMp3File(RingBuffer, fileName, progress, info);
  if (!LastLoad.Failed() && PlaysAsDecoded(info, deviceSampleRate)) {
    if (!CopyRingBufferToFileBuffer()) LastLoad = NoMemoryFor(uint64_t{kRingBuffers} * kBufferBytes);
  } else if (!LastLoad.Failed()) {
    TDecodedWav decoded = RingAsDecoded(RingBuffer, info);
    LastLoad = MakePlayable(decoded, deviceSampleRate, progress);
    if (!LastLoad.Failed()) InstallDecoded(AudioData, decoded);
  }
  if (!LastLoad.Failed()) AdoptDescription(*this, info, fileName);
  FileLoadTime = GetTickCount64() - FileLoadTime;
  return LoadResultCode(LastLoad);
}

bool TSimpleAudioFile::CopyRingBufferToFileBuffer() {
  const uint32_t n = RingBuffer.GetLastValidBuf();
  // Null as well when the ring's buffers are the block already.
  TSampleBlock block = n == 0 ? nullptr : ReinterpretBlock<int16_t>(RingBuffer.TakeBuffers(n));
  if (block == nullptr) return false;
  InstallData(AudioData, std::move(block), uint64_t{n} * kBufferBytes);
  AudioData.LastBuffer = static_cast<int32_t>(n - 1);
  RingBuffer.SetBufIndex(0);
  return true;
}

}  // namespace dizide
