// SPDX-License-Identifier: MIT
#include "FuzzLoadFile.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "audio/file/AudioFileObject.h"
#include "platform/MessageBox.h"

namespace dizide {
namespace {

constexpr uint32_t kDeviceRate = 44100;  // Hz

void WriteInput(const std::string& path, const uint8_t* data, std::size_t size) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) std::abort();
  if (size > 0 && std::fwrite(data, 1, size, f) != size) std::abort();
  std::fclose(f);
}

// What every successful load promises the player: whole buffers from Data,
// the play position at the start, and every byte of them readable (reading
// them lets the address checker see an overrun).
void CheckLoaded(const TSimpleAudioFile& file) {
  const TAudioFileInt16& audio = file.AudioData;
  if (audio.Data == nullptr || audio.LastBuffer < 0) std::abort();
  if (audio.PlayPos.load() != audio.Data.get()) std::abort();
  const uint64_t bytes = (static_cast<uint64_t>(audio.LastBuffer) + 1) * kBufferBytes;
  if (bytes > audio.DataBytes) std::abort();
  volatile int16_t sink = 0;
  for (uint64_t i = 0; i < bytes / 2; ++i) sink = sink ^ audio.Data[i];
}

}  // namespace

int FuzzLoadFile(const uint8_t* data, std::size_t size, const char* extension) {
  static TSimpleAudioFile file;
  static const std::string path = "/tmp/dizide-fuzz-" + std::to_string(getpid()) + extension;
  static bool quiet = [] {
    SetMessageSink([](const std::string&) {});
    return true;
  }();
  (void)quiet;

  WriteInput(path, data, size);
  // A load that fails leaves the block loaded before as it was.
  const int16_t* before = file.AudioData.Data.get();
  if (file.LoadFile(path, kDeviceRate) == 0) {
    CheckLoaded(file);
  } else if (file.AudioData.Data.get() != before) {
    std::abort();
  } else if (before != nullptr) {
    CheckLoaded(file);
  }
  return 0;
}

}  // namespace dizide
