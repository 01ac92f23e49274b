// SPDX-License-Identifier: MIT
// The audio file object: loads one sound file completely into one flat
// block of interleaved 16-bit stereo samples, in whole buffers of 512
// frames, before it plays. The file's content chooses the reader: MPEG audio
// goes to libmpg123 (through the ring buffer), everything else to
// libsndfile; a file at another rate is converted to the device rate with
// libsamplerate. Loads run on the GUI thread and only while the player does
// not play.
#pragma once

#include <sndfile.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "audio/buffer/AudioRingBuffer.h"
#include "audio/buffer/BufferFormat.h"
#include "audio/file/LoadOutcome.h"
#include "audio/file/LoadProgress.h"

namespace dizide {

constexpr int32_t kMp3FormatCode = 0x990099;  // our own SF_INFO.format for an MP3
// The result of a load whose progress sink cancelled it; the file loaded
// before stays, as after every failure.
constexpr int32_t kLoadCancelled = -4;

// A block of 16-bit samples in a mapping of its own (see AudioBlock).
using TSampleBlock = TMappedArray<int16_t>;
// The played block, shared with whoever reads it off the GUI thread (the
// loudness measurement): a load replaces the player's reference, and the
// mapping goes when the last reader lets go of it.
using TSharedSampleBlock = std::shared_ptr<int16_t[]>;

// The decoded block that playback reads.
struct TAudioFileInt16 {
  int32_t Tag = 0;  // never set; sent with the end-of-data message
  // Interleaved stereo, left first, at least LastBuffer + 1 whole buffers;
  // null when nothing is loaded. Replaced only by a load that succeeds
  // (player stopped); after an MP3 load it is the ring's own buffers.
  // Never written once installed.
  TSharedSampleBlock Data;
  uint64_t DataBytes = 0;  // size of Data in bytes, 0 without a block
  // Start of the buffer that plays next, always a whole number of buffers
  // into Data. Advanced by the audio thread while playing, with a
  // compare-and-swap that leaves a seek stored meanwhile in place; written
  // by the GUI thread for a seek at any time, for a rewind or a load only
  // while not playing.
  std::atomic<int16_t*> PlayPos{nullptr};
  int32_t NumChannels = 0;  // channels of the source file (1 for mono)
  int32_t FormatCode = 0;   // SF_INFO.format of the last libsndfile load
  int32_t LastBuffer = 0;   // index of the last buffer playback may play
};

class TSimpleAudioFile {
 public:
  TSimpleAudioFile();
  TSimpleAudioFile(const TSimpleAudioFile&) = delete;
  TSimpleAudioFile& operator=(const TSimpleAudioFile&) = delete;

  // Looks at the file first (ProbeSoundFile): MPEG audio goes to
  // LoadMp3File, everything else to LoadWavFile. 0 is success. Each returns
  // only when the load is done; progress hears the rate conversion or the
  // MP3 decoding between chunks and may cancel it (kLoadCancelled). No load
  // shows a message: LastLoad says how it ended, and why a failure failed.
  // Whatever the result, until a load succeeds the file loaded before stays
  // as it was: its block, PlayPos, LastBuffer, FileName, SoundInfo and
  // FileSampleRate.
  int32_t LoadFile(const std::string& fileName, uint32_t deviceSampleRate, const TLoadProgressSink& progress = {});
  // Every format libsndfile reads. 0, or -1 on any failure, or
  // kLoadCancelled. MPEG audio that libsndfile recognises goes on to
  // LoadMp3File.
  int32_t LoadWavFile(const std::string& fileName, uint32_t deviceSampleRate,
                      const TLoadProgressSink& progress = {});
  // MPEG audio, at any rate, mono or stereo. 0; libmpg123's code when it
  // fails; -1 for our own failures; kLoadCancelled.
  int32_t LoadMp3File(const std::string& fileName, uint32_t deviceSampleRate,
                      const TLoadProgressSink& progress = {});
  // Makes the ring's first LastValidBuf buffers the block Data, without a
  // copy: the ring hands them over and maps fresh ones when next used. False
  // when the ring holds nothing to hand over; Data is unchanged then.
  bool CopyRingBufferToFileBuffer();

  uint32_t FileNumChannels() const { return static_cast<uint32_t>(AudioData.NumChannels); }
  // The libsndfile format code of the last libsndfile load, not a bit count.
  uint32_t FileBitsPerSample() const { return static_cast<uint32_t>(AudioData.FormatCode); }

  std::string FileName;  // last file loaded successfully, UTF-8
  TLoadOutcome LastLoad;  // how the last load ended: Ok, or why it failed
  // Milliseconds the last successful load took (the start tick while loading).
  uint64_t FileLoadTime = 0;
  TAudioFileInt16 AudioData;
  TAudioRingBufferST16 RingBuffer;  // MP3 staging: 1000 buffers, grows by 1000
  SF_INFO SoundInfo{};              // description of the loaded file
  int32_t FileSampleRate = 0;       // Hz, the file's own rate before conversion
  // The end of the data was reached without repeat. Set by the audio thread,
  // cleared by the GUI thread.
  std::atomic<bool> Finished{false};
  // Play in a loop. Written by the GUI thread, read by the audio thread.
  std::atomic<bool> RepeatPlay{false};
};

}  // namespace dizide
