// SPDX-License-Identifier: MIT
#include "audio/file/Mp3Loader.h"

#include <mpg123.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <exception>
#include <filesystem>
#include <system_error>
#include <new>

#include "audio/buffer/BufferFormat.h"
#include "audio/file/AudioFileObject.h"
#include "platform/FileNames.h"

namespace dizide {
namespace {

// MP3 reads between two progress reports: 512 KiB of output, a few
// milliseconds of decoding.
constexpr uint32_t kMp3ReadsPerReport = 256;
// Buffers whose memory the ring has in one go ahead of the reads (2 MiB):
// a page fault for each page the decoder first writes costs more.
constexpr uint32_t kBuffersFilledAhead = 1024;

// A decode's length as libmpg123 expects it may fall short by this share,
// 1/16, and still fit the room reserved for it.
constexpr int64_t kLengthMarginDivisor = 16;
// The most frames one byte of a file can decode to: no MPEG frame, which
// holds at most 1152 of them, is shorter than its 4-byte header. A length
// a damaged header claims beyond that is no length the file can have.
constexpr int64_t kMostFramesPerFileByte = 1152 / 4;

// The ring's count after a decode of `bytes` bytes, grown from count by
// kRingBuffers whenever the reads reached its last buffer: more than the
// reads, of which the final one may deliver nothing.
uint32_t CountAfterDecoding(uint64_t bytes, uint32_t count, uint32_t bufferSize) {
  const uint64_t needed = bytes / bufferSize + 2;
  if (needed <= count) return count;
  const uint64_t steps = (needed - count + kRingBuffers - 1) / kRingBuffers;
  return static_cast<uint32_t>(std::min<uint64_t>(count + steps * kRingBuffers, UINT32_MAX));
}

// Makes room in the ring, in place, for the frames libmpg123 expects the
// stream to decode to (< 0 unknown), so that its buffers never move while
// it grows.
TLoadOutcome ReserveRoom(TAudioRingBufferST16& ring, int64_t expectedFrames, int channels) {
  const uint64_t bytes = static_cast<uint64_t>(std::max<int64_t>(expectedFrames, 0)) * kBytesPerSample *
                         static_cast<uint32_t>(channels);
  const uint32_t capacity =
      CountAfterDecoding(bytes + bytes / kLengthMarginDivisor, ring.GetNumBuffers(), ring.GetBufferSize());
  try {
    ring.Reserve(capacity);
  } catch (const std::bad_alloc&) {
    return NoMemoryFor(uint64_t{capacity} * ring.GetBufferSize());
  }
  return {};
}

// Decodes the whole stream into the ring and counts the bytes the decoder
// delivered; Cancelled when progress cancelled it (the ring then holds part
// of the stream and the count of no load). Stops with outgrown set when the
// stream needs more buffers than the ring has room for in place.
TLoadOutcome ReadMp3IntoRing(TAudioRingBufferST16& ring, mpg123_handle* handle, TLoadProgress& progress,
                             uint64_t& decodedBytes, bool& outgrown) {
  ring.Empty();
  decodedBytes = 0;
  outgrown = false;
  const uint32_t size = ring.GetBufferSize();
  const int64_t estimatedFrames = mpg123_length(handle);  // from the header or the file size; < 0 unknown
  // i is one more than the reads made so far; growing the ring just before
  // i reaches its count keeps a buffer ready for every read.
  for (uint32_t i = 1; ring.GetNumBuffers() > i;) {
    if ((i - 1) % kBuffersFilledAhead == 0) ring.WillFill(i - 1, kBuffersFilledAhead);
    uint8_t* buffer = ring.GetNextBuffer();
    size_t done = 0;
    const int r = mpg123_read(handle, buffer, size, &done);
    done = std::min<size_t>(done, size);
    decodedBytes += done;
    if (r != MPG123_OK) {
      // The final read counts as a whole buffer; what the decoder did not
      // deliver must be silence, not the tail of an earlier load.
      std::memset(buffer + done, 0, size - done);
      ring.SetLastValidBuf(i);
      ring.SetBufIndex(0);
      return progress.Finish() ? TLoadOutcome{} : TLoadOutcome{TLoadStatus::Cancelled};
    }
    if (i % kMp3ReadsPerReport == 0 && !progress.Report(int64_t{i} * kFramesPerBuffer, estimatedFrames))
      return {TLoadStatus::Cancelled};
    ++i;
    if (i == ring.GetNumBuffers()) {
      outgrown = uint64_t{i} + kRingBuffers > ring.GetCapacity();
      if (outgrown) return {};
      ring.AddBuffers(kRingBuffers);
    }
  }
  return {};
}

// Decodes the stream into room reserved for its expected length, never
// more than a file of fileBytes bytes can hold (UINT64_MAX: not known).
// Without a header that tells it, libmpg123 guesses the length from the
// file's size and its first frames, and a stream whose later frames are
// smaller decodes to more: then a scan of every frame tells the length, and
// the stream is decoded again from its start into room for that.
TLoadOutcome ReadMp3(TAudioRingBufferST16& ring, mpg123_handle* handle, int channels, uint64_t fileBytes,
                     TLoadProgress& progress, uint64_t& decodedBytes) {
  const int64_t mostFrames = fileBytes < static_cast<uint64_t>(INT64_MAX / kMostFramesPerFileByte)
                                 ? static_cast<int64_t>(fileBytes) * kMostFramesPerFileByte
                                 : INT64_MAX;
  const auto expectedFrames = [&] { return std::min<int64_t>(mpg123_length(handle), mostFrames); };
  TLoadOutcome outcome = ReserveRoom(ring, expectedFrames(), channels);
  bool outgrown = false;
  if (!outcome.Failed()) outcome = ReadMp3IntoRing(ring, handle, progress, decodedBytes, outgrown);
  if (!outgrown) return outcome;
  if (mpg123_scan(handle) != MPG123_OK || mpg123_seek(handle, 0, SEEK_SET) < 0)
    return {TLoadStatus::Unreadable, 0, mpg123_strerror(handle)};
  outcome = ReserveRoom(ring, expectedFrames(), channels);
  if (!outcome.Failed()) outcome = ReadMp3IntoRing(ring, handle, progress, decodedBytes, outgrown);
  if (outgrown) return {TLoadStatus::Unreadable, 0, "it decodes to more audio than its frames hold"};
  return outcome;
}

// libmpg123's code for a failure, with its own words.
TLoadOutcome Mpg123Failure(int code, const char* text) { return {TLoadStatus::Unreadable, code, text}; }

// Opens, checks and decodes the file into the ring. The file's rate and
// channels go into info as soon as they are known; the rest of info only
// with a decode that succeeds.
TLoadOutcome DecodeWithHandle(TAudioRingBufferST16& ring, mpg123_handle* handle, const std::string& fileName,
                              const TLoadProgressSink& progress, SF_INFO& info) {
  int r = mpg123_open(handle, NativeFileName(fileName).c_str());
  if (r != MPG123_OK) return Mpg123Failure(r, mpg123_strerror(handle));
  long rate = 0;
  int channels = 0;
  int encoding = 0;
  r = mpg123_getformat(handle, &rate, &channels, &encoding);
  // The stream ended before a frame that decodes: a tag, or headers and junk.
  if (r == MPG123_DONE) return {TLoadStatus::NotSound, r};
  if (r != MPG123_OK) return Mpg123Failure(r, mpg123_strerror(handle));
  info.samplerate = static_cast<int>(rate);
  info.channels = channels;
  // Whatever the decoder would give by default, it gives 16-bit samples at
  // the file's own rate and channel count.
  mpg123_format_none(handle);
  mpg123_format(handle, rate, channels, MPG123_ENC_SIGNED_16);
  TLoadProgress decoding(progress, kDecodingMp3Stage);
  if (!decoding.Start()) return {TLoadStatus::Cancelled};
  uint64_t decodedBytes = 0;
  std::error_code unknown;
  const std::uintmax_t fileBytes = std::filesystem::file_size(NativeFileName(fileName), unknown);
  const TLoadOutcome read =
      ReadMp3(ring, handle, channels, unknown ? UINT64_MAX : fileBytes, decoding, decodedBytes);
  if (read.Failed()) return read;
  if (decodedBytes == 0) return {TLoadStatus::NotSound};  // a tag, or headers without a frame that decodes
  info.frames = static_cast<sf_count_t>(decodedBytes / (kBytesPerSample * static_cast<uint32_t>(channels)));
  info.format = kMp3FormatCode;
  info.sections = 1;
  info.seekable = 0;
  return {};
}

// A handle for one decode, and the decode with it.
TLoadOutcome DecodeWithNewHandle(TAudioRingBufferST16& ring, const std::string& fileName,
                                 const TLoadProgressSink& progress, SF_INFO& info) {
  int r = MPG123_OK;
  mpg123_handle* handle = mpg123_new(nullptr, &r);
  if (handle == nullptr) return Mpg123Failure(r, mpg123_plain_strerror(r));
  TLoadOutcome outcome;
  try {
    outcome = DecodeWithHandle(ring, handle, fileName, progress, info);
  } catch (const std::exception&) {  // the ring could not grow
    outcome = NoMemoryFor(uint64_t{kRingBuffers} * ring.GetBufferSize());
  }
  mpg123_close(handle);
  mpg123_delete(handle);
  return outcome;
}

}  // namespace

TLoadOutcome DecodeMp3File(TAudioRingBufferST16& ring, const std::string& fileName, const TLoadProgressSink& progress,
                           SF_INFO& info) {
  const int r = mpg123_init();
  if (r != MPG123_OK) return Mpg123Failure(r, mpg123_plain_strerror(r));
  const TLoadOutcome outcome = DecodeWithNewHandle(ring, fileName, progress, info);
  mpg123_exit();
  if (outcome.Status == TLoadStatus::Cancelled || outcome.Status == TLoadStatus::NoMemory ||
      outcome.Status == TLoadStatus::NotSound) {
    // The ring holds only part of the file: neither a count of it nor its
    // memory may stay.
    ring.Empty();
    ring.ReleaseBuffers();
  }
  return outcome;
}

}  // namespace dizide
