// SPDX-License-Identifier: MIT
#include "audio/file/SoundFileProbe.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "platform/FileNames.h"

namespace dizide {
namespace {

constexpr size_t kId3HeaderBytes = 10;
constexpr uint8_t kId3FooterFlag = 0x10;
constexpr size_t kMpegHeaderBytes = 4;

TLoadOutcome SystemError(int error) { return {TLoadStatus::Unreadable, 0, std::strerror(error)}; }

// Closes a descriptor when it goes out of scope.
class TFileDescriptor {
 public:
  explicit TFileDescriptor(int fd) : FFd(fd) {}
  ~TFileDescriptor() {
    if (FFd >= 0) close(FFd);
  }
  TFileDescriptor(const TFileDescriptor&) = delete;
  TFileDescriptor& operator=(const TFileDescriptor&) = delete;
  int Get() const { return FFd; }

 private:
  int FFd;
};

// Up to bytes.size() bytes at offset; the bytes that were there.
std::span<const uint8_t> ReadAt(int fd, off_t offset, std::span<uint8_t> bytes) {
  const ssize_t n = pread(fd, bytes.data(), bytes.size(), offset);
  return bytes.first(n > 0 ? static_cast<size_t>(n) : 0);
}

// The size of an ID3v2 tag from its 10-byte header, header and footer
// included; 0 when the bytes are no such header.
off_t Id3TagBytes(std::span<const uint8_t> header) {
  if (header.size() < kId3HeaderBytes || std::memcmp(header.data(), "ID3", 3) != 0) return 0;
  off_t size = 0;
  for (size_t i = 6; i < kId3HeaderBytes; ++i) {
    if ((header[i] & 0x80) != 0) return 0;  // the size is a synchsafe integer
    size = (size << 7) | header[i];
  }
  const off_t footer = (header[5] & kId3FooterFlag) != 0 ? kId3HeaderBytes : 0;
  return static_cast<off_t>(kId3HeaderBytes) + size + footer;
}

// MPEG audio begins with a frame, or with an ID3v2 tag that no FLAC stream
// follows (libsndfile reads FLAC behind such a tag itself).
bool IsMpegAudio(int fd) {
  std::array<uint8_t, kId3HeaderBytes> head{};
  const std::span<const uint8_t> start = ReadAt(fd, 0, head);
  if (StartsWithMpegFrame(start)) return true;
  const off_t tag = Id3TagBytes(start);
  if (tag == 0) return false;
  std::array<uint8_t, kMpegHeaderBytes> next{};
  const std::span<const uint8_t> behind = ReadAt(fd, tag, next);
  return !(behind.size() == 4 && std::memcmp(behind.data(), "fLaC", 4) == 0);
}

}  // namespace

bool StartsWithMpegFrame(std::span<const uint8_t> bytes) {
  if (bytes.size() < kMpegHeaderBytes || bytes[0] != 0xFF || (bytes[1] & 0xE0) != 0xE0) return false;
  const int version = (bytes[1] >> 3) & 0x3;   // 1 is reserved
  const int layer = (bytes[1] >> 1) & 0x3;     // 0 is reserved (and AAC's ADTS)
  const int bitRate = (bytes[2] >> 4) & 0xF;   // 15 is invalid
  const int sampleRate = (bytes[2] >> 2) & 0x3;  // 3 is reserved
  return version != 1 && layer != 0 && bitRate != 0xF && sampleRate != 0x3;
}

TLoadOutcome ProbeSoundFile(const std::string& fileName, TSoundReader& reader) {
  const std::string name = NativeFileName(fileName);
  struct stat status {};
  if (stat(name.c_str(), &status) != 0) return SystemError(errno);
  if (S_ISDIR(status.st_mode)) return {TLoadStatus::IsFolder};
  if (!S_ISREG(status.st_mode)) return {TLoadStatus::NotRegular};
  if (status.st_size == 0) return {TLoadStatus::IsEmpty};
  const TFileDescriptor fd(open(name.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.Get() < 0) return SystemError(errno);
  reader = IsMpegAudio(fd.Get()) ? TSoundReader::Mpg123 : TSoundReader::SndFile;
  return {};
}

}  // namespace dizide
