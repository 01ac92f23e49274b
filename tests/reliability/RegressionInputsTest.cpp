// SPDX-License-Identifier: MIT
// Every input kept in tests/audio/file/regressions loads or fails cleanly,
// and a load that succeeds keeps what it promises the player.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "audio/file/AudioFileObject.h"
#include "platform/MessageBox.h"

namespace dizide::test {
namespace {

constexpr uint32_t kDeviceRate = 44100;  // Hz

std::vector<std::filesystem::path> RegressionInputs() {
  std::vector<std::filesystem::path> inputs;
  for (const auto& entry : std::filesystem::directory_iterator(DIZIDE_REGRESSIONS_DIR)) {
    if (entry.is_regular_file() && entry.path().filename() != "README.md") inputs.push_back(entry.path());
  }
  std::sort(inputs.begin(), inputs.end());
  return inputs;
}

// Whole buffers from the start of Data, every byte of them readable (the
// address checker sees an overrun when they are read).
void ExpectPlayable(const TAudioFileInt16& audio) {
  ASSERT_NE(audio.Data, nullptr);
  ASSERT_GE(audio.LastBuffer, 0);
  EXPECT_EQ(audio.PlayPos.load(), audio.Data.get());
  const uint64_t bytes = (static_cast<uint64_t>(audio.LastBuffer) + 1) * kBufferBytes;
  ASSERT_GE(audio.DataBytes, bytes);
  volatile int16_t sink = 0;
  for (uint64_t i = 0; i < bytes / sizeof(int16_t); ++i) sink = sink ^ audio.Data[i];
}

// A load that fails leaves the block loaded before as it was.
TEST(RegressionInputs, EachLoadsOrFailsCleanly) {
  const std::vector<std::filesystem::path> inputs = RegressionInputs();
  ASSERT_FALSE(inputs.empty()) << "no regression inputs in " << DIZIDE_REGRESSIONS_DIR;
  const MessageSink previous = SetMessageSink([](const std::string&) {});
  TSimpleAudioFile file;  // one object for all, as the player keeps one
  for (const std::filesystem::path& input : inputs) {
    SCOPED_TRACE(input.filename().string());
    const int16_t* before = file.AudioData.Data.get();
    if (file.LoadFile(input.string(), kDeviceRate) == 0) {
      ExpectPlayable(file.AudioData);
    } else {
      EXPECT_EQ(file.AudioData.Data.get(), before);
    }
  }
  SetMessageSink(previous);
  RecordProperty("Inputs", static_cast<int>(inputs.size()));
}

}  // namespace
}  // namespace dizide::test
