// SPDX-License-Identifier: MIT
// Broken, odd and unreadable files: one table of them, loaded by the file
// object and through the window's "Load File" path. Every row has its exact
// result, and a failure its words: the file object shows no box, the window
// one box and one log line that name the file and say why. Afterwards
// nothing of a failed load can play, the file loaded before it stays as it
// was, the window is usable, and the next good file loads and plays
// byte-exact on the ALSA capture device.
#include <fcntl.h>
#include <linux/capability.h>
#include <mpg123.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <stdexcept>

#include "app/WindowTestSupport.h"
#include "audio/file/AudioFileObject.h"
#include "audio/file/LoadOutcome.h"
#include "platform/MessageBox.h"
#include "reliability/ReliabilitySupport.h"
#include "support/EventLoopWait.h"
#include "support/TempDir.h"
#include "support/fixtures/AudioFixtures.h"
#include "support/fixtures/IndependentDecode.h"
#include "support/rig/AudioRig.h"

namespace dizide::test {
namespace {

constexpr uint32_t kDeviceRate = 44100;      // Hz, the stream's rate on the capture device
constexpr int64_t kFrames = 24 * kFramesPerBuffer + 100;   // 24 whole buffers and a partial one
constexpr std::size_t kWavHeaderBytes = 44;   // libsndfile's header of a 16-bit PCM WAV
constexpr auto kPlayTimeout = std::chrono::seconds(60);

// Multiples of 256 from -32768 to 32512: what 8-bit PCM holds exactly.
int16_t EightBitSample(int64_t frame, int channel) {
  return static_cast<int16_t>(((frame * 3 + channel * 101) % 256 - 128) * 256);
}

// Frames of 24-bit samples whose low byte is not 0; the 16-bit sample is
// the top two bytes.
int32_t TwentyFourBitSample(int64_t frame, int channel) {
  const int32_t top16 = NonSilentSample(frame, channel) * (frame % 2 == 0 ? 1 : -1);
  return top16 * 65536 + static_cast<int32_t>((frame * 7 + channel * 13) % 255 + 1) * 256;
}

// A float signal mostly within full scale, with overs of 1.5 and -2.0.
float FloatSample(int64_t frame, int channel) {
  if (frame == 700) return channel == 0 ? 1.5f : -2.0f;
  if (frame == 900) return channel == 0 ? -1.25f : 1.0f;
  return static_cast<float>(EightBitSample(frame, channel)) / 32768.0f;
}

std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
}

void PutLittleEndian32(std::vector<uint8_t>& bytes, std::size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes.at(at + i) = static_cast<uint8_t>(value >> (8 * i));
}

TWavFixture GoodFixture(TSampleGenerator generator = NonSilentSample) {
  return TWavFixture{.Frames = kFrames, .Generator = std::move(generator)};
}

// A 44100 Hz stereo WAV written by libsndfile from frames of T (int or float).
template <typename T>
void WriteFramesWav(const std::string& path, int format, T (*sample)(int64_t, int)) {
  SF_INFO info{};
  info.samplerate = 44100;
  info.channels = 2;
  info.format = format;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  if (file == nullptr) throw std::runtime_error("cannot write " + path);
  std::vector<T> frames;
  for (int64_t f = 0; f < kFrames; ++f)
    for (int c = 0; c < 2; ++c) frames.push_back(sample(f, c));
  if constexpr (std::is_same_v<T, float>) {
    sf_writef_float(file, frames.data(), kFrames);
  } else {
    sf_writef_int(file, frames.data(), kFrames);
  }
  sf_close(file);
}

// A good WAV of kFrames frames cut down to its first byteCount bytes.
void WriteCutWav(const std::string& path, std::size_t byteCount) {
  WriteWav(path, GoodFixture());
  std::vector<uint8_t> bytes = ReadBytes(path);
  bytes.resize(byteCount);
  WriteBytes(path, bytes);
}

// A good WAV whose RIFF and data chunk sizes claim almost 2 GB.
void WriteOverclaimingWav(const std::string& path) {
  WriteWav(path, GoodFixture());
  std::vector<uint8_t> bytes = ReadBytes(path);
  const auto data = std::search(bytes.begin(), bytes.end(), std::begin("data"), std::end("data") - 1);
  if (data == bytes.end()) throw std::runtime_error("no data chunk in " + path);
  constexpr uint32_t kClaimedBytes = 0x7FFFF000;
  PutLittleEndian32(bytes, static_cast<std::size_t>(data - bytes.begin()) + 4, kClaimedBytes);
  PutLittleEndian32(bytes, 4, kClaimedBytes + 36);
  WriteBytes(path, bytes);
}

// Bytes from a fixed seed: the same "random" file on every run.
void WriteRandomBytes(const std::string& path) {
  std::mt19937 random(20261222);
  std::vector<uint8_t> bytes(64 * 1024);
  for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
  WriteBytes(path, bytes);
}

// An ID3v2.3 tag with one title frame, and nothing after it.
void WriteId3Only(const std::string& path) {
  const std::string title = "Only a tag";
  std::vector<uint8_t> frame = {'T', 'I', 'T', '2', 0, 0, 0, static_cast<uint8_t>(title.size() + 1), 0, 0, 0};
  frame.insert(frame.end(), title.begin(), title.end());
  const auto size = static_cast<uint8_t>(frame.size());  // below 128: one syncsafe byte
  std::vector<uint8_t> tag = {'I', 'D', '3', 3, 0, 0, 0, 0, 0, size};
  tag.insert(tag.end(), frame.begin(), frame.end());
  WriteBytes(path, tag);
}

// How a load that succeeds must have filled the block.
enum class TBlock {
  None,             // the load fails: nothing of it may play
  FileSamples,      // exactly the row's samples (Samples), whole buffers only
  ClippedFloat,     // the float row: at its own level, overs clipped, never wrapped
  Converted,        // a file at another rate: one src_simple over what libsndfile reads
  Decoded,          // an MP3 that decoded: whole buffers, played as loaded
};

struct TBadInput {
  const char* Name;
  const char* FileName;
  std::function<void(const std::string& path)> Make;  // null: the file does not exist
  int32_t Result;
  // For a failure, what it says after the quoted file name ("is empty.").
  const char* What;
  TBlock Block = TBlock::None;
  std::function<std::vector<int16_t>()> Samples = nullptr;  // for TBlock::FileSamples
  bool Unreadable = false;  // loaded without read permission
};

// The generator's frames of a 24-bit file as 16-bit samples: the low byte
// is dropped.
std::vector<int16_t> TwentyFourBitAsShorts() {
  std::vector<int16_t> samples;
  for (int64_t f = 0; f < kFrames; ++f)
    for (int c = 0; c < 2; ++c) samples.push_back(static_cast<int16_t>(TwentyFourBitSample(f, c) >> 16));
  return samples;
}

const std::vector<TBadInput>& BadInputs() {
  const auto emptyFile = [](const std::string& p) { WriteBytes(p, {}); };
  const auto folder = [](const std::string& p) { std::filesystem::create_directory(p); };
  const auto unreadable = [](const std::string& p) {
    WriteWav(p, GoodFixture());
    chmod(p.c_str(), 0);
  };
  const auto unreadableMp3 = [](const std::string& p) {
    WriteMp3(p, {});
    chmod(p.c_str(), 0);
  };
  const char* const notSound = "is not a sound file that libsndfile or libmpg123 can read.";
  const char* const missing = "cannot be read: No such file or directory.";
  const char* const locked = "cannot be read: Permission denied.";
  static const std::vector<TBadInput> rows = {
      {"empty_wav", "empty.wav", emptyFile, -1, "is empty."},
      {"empty_mp3", "empty.mp3", emptyFile, -1, "is empty."},
      {"directory_wav", "folder.wav", folder, -1, "is a folder."},
      {"directory_mp3", "folder.mp3", folder, -1, "is a folder."},
      {"missing_wav", "missing.wav", nullptr, -1, missing},
      {"missing_mp3", "missing.mp3", nullptr, -1, missing},
      {"unreadable_wav", "locked.wav", unreadable, -1, locked, TBlock::None, nullptr, true},
      {"unreadable_mp3", "locked.mp3", unreadableMp3, -1, locked, TBlock::None, nullptr, true},
      {"header_cut_after_riff", "riff.wav", [](const std::string& p) { WriteCutWav(p, 12); }, -1,
       "cannot be read: "},
      {"header_cut_in_fmt", "fmt.wav", [](const std::string& p) { WriteCutWav(p, 30); }, -1, "cannot be read: "},
      {"header_without_data", "nodata.wav", [](const std::string& p) { WriteCutWav(p, kWavHeaderBytes); }, -1,
       "is too short to play: it holds less than one buffer of 512 frames."},
      // 10 whole buffers and 37 frames and 3 bytes of data: the partial
      // frame and buffer are never played.
      {"data_cut_mid_frame", "cut.wav",
       [](const std::string& p) {
         WriteCutWav(p, kWavHeaderBytes + (10 * kFramesPerBuffer + 37) * kBytesPerFrame + 3);
       },
       0, nullptr, TBlock::FileSamples,
       [] {
         std::vector<int16_t> s = ExpectedSamples(GoodFixture());
         s.resize(10 * kSamplesPerBuffer);
         return s;
       }},
      {"header_claims_2_gb", "claims.wav", WriteOverclaimingWav, 0, nullptr, TBlock::FileSamples,
       [] { return ExpectedSamples(GoodFixture()); }},
      {"pcm_8_bit", "u8.wav",
       [](const std::string& p) {
         TWavFixture fixture = GoodFixture(EightBitSample);
         fixture.Format = SF_FORMAT_WAV | SF_FORMAT_PCM_U8;
         WriteWav(p, fixture);
       },
       0, nullptr, TBlock::FileSamples, [] { return ExpectedSamples(GoodFixture(EightBitSample)); }},
      {"pcm_24_bit", "s24.wav",
       [](const std::string& p) { WriteFramesWav(p, SF_FORMAT_WAV | SF_FORMAT_PCM_24, TwentyFourBitSample); }, 0,
       nullptr, TBlock::FileSamples, TwentyFourBitAsShorts},
      {"float_peaks_above_one", "float.wav",
       [](const std::string& p) { WriteFramesWav(p, SF_FORMAT_WAV | SF_FORMAT_FLOAT, FloatSample); }, 0, nullptr,
       TBlock::ClippedFloat},
      {"rate_8000", "r8000.wav",
       [](const std::string& p) { WriteWav(p, TWavFixture{.SampleRate = 8000, .Frames = kFrames}); }, 0, nullptr,
       TBlock::Converted},
      {"rate_192001", "r192001.wav",
       [](const std::string& p) { WriteWav(p, TWavFixture{.SampleRate = 192001, .Frames = kFrames * 5}); }, 0,
       nullptr, TBlock::Converted},
      {"random_bytes_mp3", "noise.mp3", WriteRandomBytes, -1, notSound},
      {"text_file", "notes.txt", [](const std::string& p) { std::ofstream(p) << "Take 3 was the best.\n"; }, -1,
       notSound},
      {"truncated_flac", "cut.flac", WriteTruncatedFlac, -1, "cannot be read: "},
      {"ogg_with_a_broken_page", "broken.ogg", WriteOggWithABrokenPage, -1, "cannot be read: "},
      {"id3_tag_only_mp3", "tag.mp3", WriteId3Only, MPG123_DONE, notSound},
      {"mp3_22050", "r22050.mp3", [](const std::string& p) { WriteMp3(p, {.SampleRate = 22050}); }, 0, nullptr,
       TBlock::Decoded},
      {"mp3_mono", "mono.mp3", [](const std::string& p) { WriteMp3(p, {.Channels = 1}); }, 0, nullptr,
       TBlock::Decoded},
      {"non_ascii_and_spaces_wav", "M\xC3\xA9lodie f\xC3\xBCr Stra\xC3\x9F" "e 1.wav",
       [](const std::string& p) { WriteWav(p, GoodFixture()); }, 0, nullptr, TBlock::FileSamples,
       [] { return ExpectedSamples(GoodFixture()); }},
      {"non_ascii_and_spaces_mp3", "\xC3\x9Cn\xC3\xAF c\xC3\xB8" "d\xC3\xA9 \xE2\x99\xAA.mp3",
       [](const std::string& p) { WriteMp3(p, {}); }, 0, nullptr, TBlock::Decoded},
  };
  return rows;
}

// The words of a failed load of path: the one box's text, or the log line.
std::string BoxText(const TSimpleAudioFile& file, const std::string& path) {
  const TLoadFailureText text = LoadFailureText(file.LastLoad, path);
  return text.What + "\r\n\r\n" + text.Advice;
}
std::string LogLine(const TSimpleAudioFile& file, const std::string& path) {
  const TLoadFailureText text = LoadFailureText(file.LastLoad, path);
  return text.What + " " + text.Advice;
}

// The row's failure says what it must after the quoted name (its start, when
// the rest are a library's own words) and nothing internal.
void ExpectWhat(const TBadInput& row, const TSimpleAudioFile& file, const std::string& path) {
  const std::string what = LoadFailureText(file.LastLoad, path).What;
  EXPECT_EQ(what.rfind("\"" + path + "\" " + row.What, 0), 0u) << what;
  EXPECT_EQ(what.find("()"), std::string::npos) << "no function names: " << what;
}

std::string RowName(const testing::TestParamInfo<TBadInput>& info) { return info.param.Name; }

// Root reads every file whatever its mode. While this lives, the calling
// thread does without the capabilities that let it (CAP_DAC_OVERRIDE and
// CAP_DAC_READ_SEARCH), so a file of mode 0 is as unreadable to it as to any
// user; without those capabilities to begin with, it changes nothing.
class TNoReadOverride {
 public:
  TNoReadOverride() {
    if (syscall(SYS_capget, &FHeader, FSaved) != 0) return;
    __user_cap_data_struct reduced[2] = {FSaved[0], FSaved[1]};
    reduced[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
    FChanged = syscall(SYS_capset, &FHeader, reduced) == 0;
  }
  ~TNoReadOverride() {
    if (FChanged) syscall(SYS_capset, &FHeader, FSaved);
  }
  TNoReadOverride(const TNoReadOverride&) = delete;
  TNoReadOverride& operator=(const TNoReadOverride&) = delete;

 private:
  __user_cap_header_struct FHeader{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct FSaved[2]{};
  bool FChanged = false;
};

// Runs load, without read override for an unreadable row. False when the
// file could still be read, so that the row would prove nothing.
bool LoadAsTheRowSays(const TBadInput& row, const std::string& path, const std::function<void()>& load) {
  if (!row.Unreadable) {
    load();
    return true;
  }
  const TNoReadOverride noOverride;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    close(fd);
    return false;
  }
  load();
  return true;
}

// The float row: 1.0 is full scale, so every sample within it keeps its
// value (the signal was made of 16-bit values) and the overs of 1.5, 1.0,
// -1.25 and -2.0 stop at the 16-bit limits instead of wrapping.
void ExpectClippedWithoutWrap(const std::vector<int16_t>& block) {
  ASSERT_EQ(block.size(), kFrames / kFramesPerBuffer * kSamplesPerBuffer);
  for (std::size_t i = 0; i < block.size(); ++i) {
    const float in = FloatSample(static_cast<int64_t>(i / 2), static_cast<int>(i % 2));
    const int16_t expected = in >= 1.0f    ? 32767
                             : in <= -1.0f ? -32768
                                           : EightBitSample(static_cast<int64_t>(i / 2), static_cast<int>(i % 2));
    ASSERT_EQ(block[i], expected) << "sample " << i << " of " << in;
  }
}

// What the row's load must leave in the block; rows that fail leave nothing.
void ExpectBlock(const TBadInput& row, const TSimpleAudioFile& file) {
  const TAudioFileInt16& audio = file.AudioData;
  if (row.Block == TBlock::None) {
    EXPECT_EQ(audio.Data, nullptr);
    EXPECT_EQ(audio.PlayPos.load(), nullptr);
    return;
  }
  ASSERT_NE(audio.Data, nullptr);
  EXPECT_EQ(audio.PlayPos.load(), audio.Data.get());
  EXPECT_GE(audio.DataBytes, (static_cast<uint64_t>(audio.LastBuffer) + 1) * kBufferBytes);
  const std::vector<int16_t> block = PlayableBlock(audio);
  switch (row.Block) {
    case TBlock::FileSamples: {
      std::vector<int16_t> expected = row.Samples();
      expected.resize(expected.size() / kSamplesPerBuffer * kSamplesPerBuffer);  // whole buffers
      EXPECT_EQ(block, expected);
      break;
    }
    case TBlock::ClippedFloat: ExpectClippedWithoutWrap(block); break;
    case TBlock::Converted: EXPECT_EQ(block, PlayedBuffers(DecodeWithSndFile(file.FileName), kDeviceRate)); break;
    case TBlock::Decoded:
      EXPECT_EQ(file.SoundInfo.format, kMp3FormatCode);
      EXPECT_EQ(file.SoundInfo.sections, 1);
      EXPECT_GT(audio.LastBuffer, 0);
      break;
    case TBlock::None: break;
  }
}

// --- The file object -------------------------------------------------------

class LoadFileBadInput : public testing::TestWithParam<TBadInput> {
 protected:
  void SetUp() override {
    FPrevious = SetMessageSink([this](const std::string& text) { FMessages.push_back(text); });
  }
  void TearDown() override { SetMessageSink(FPrevious); }

  TTempDir FDir;
  std::vector<std::string> FMessages;
  MessageSink FPrevious;
};

TEST_P(LoadFileBadInput, GivesItsResultAndMessagesAndKeepsOrLoadsTheNextGoodFile) {
  const TBadInput& row = GetParam();
  const std::string path = FDir.File(row.FileName);
  if (row.Make) row.Make(path);
  TSimpleAudioFile file;

  int32_t result = 0;
  if (!LoadAsTheRowSays(row, path, [&] { result = file.LoadFile(path, kDeviceRate); })) {
    GTEST_SKIP() << "this process reads files of mode 0 even without its file-access capabilities";
  }
  EXPECT_EQ(result, row.Result);
  EXPECT_TRUE(FMessages.empty()) << "the file object shows no box: " << FMessages.front();
  if (row.Result != 0) ExpectWhat(row, file, path);
  ExpectBlock(row, file);
  EXPECT_EQ(file.FileName, row.Result == 0 ? path : "");
  if (row.Result != 0) {
    EXPECT_EQ(file.FileSampleRate, 0) << "a failed load keeps the rate it had";
  }

  FMessages.clear();
  const std::string good = FDir.File("good.wav");
  WriteWav(good, GoodFixture());
  ASSERT_EQ(file.LoadFile(good, kDeviceRate), 0);
  EXPECT_TRUE(FMessages.empty());
  std::vector<int16_t> expected = ExpectedSamples(GoodFixture());
  expected.resize(kFrames / kFramesPerBuffer * kSamplesPerBuffer);
  EXPECT_EQ(PlayableBlock(file.AudioData), expected);
  EXPECT_EQ(file.FileName, good);

  // The row once more, now after the good file: a failure keeps that file
  // loaded as it was, where it would play next included.
  TAudioFileInt16& audio = file.AudioData;
  audio.PlayPos = audio.Data.get() + 3 * kSamplesPerBuffer;
  const int16_t* goodData = audio.Data.get();
  const int16_t* goodPos = audio.PlayPos.load();
  const SF_INFO goodInfo = file.SoundInfo;
  FMessages.clear();
  ASSERT_TRUE(LoadAsTheRowSays(row, path, [&] { result = file.LoadFile(path, kDeviceRate); }));
  EXPECT_EQ(result, row.Result);
  EXPECT_TRUE(FMessages.empty());
  if (row.Result != 0) ExpectWhat(row, file, path);
  if (row.Result == 0) {
    ExpectBlock(row, file);
    EXPECT_EQ(file.FileName, path);
    return;
  }
  EXPECT_EQ(audio.Data.get(), goodData);
  EXPECT_EQ(audio.PlayPos.load(), goodPos);
  EXPECT_EQ(PlayableBlock(audio), expected);
  EXPECT_EQ(file.FileName, good);
  EXPECT_EQ(std::memcmp(&file.SoundInfo, &goodInfo, sizeof goodInfo), 0);
  EXPECT_EQ(file.FileSampleRate, 44100);
}

INSTANTIATE_TEST_SUITE_P(Rows, LoadFileBadInput, testing::ValuesIn(BadInputs()), RowName);

// --- The window ----------------------------------------------------------

// The window on the ALSA capture device; the file dialog answers with the
// name the test gives it.
class WindowBadInput : public testing::TestWithParam<TBadInput> {
 protected:
  static TAlsaCaptureDevice::TOptions Capture() {
    TAlsaCaptureDevice::TOptions options;
    options.MaxBytes = 512u << 20;  // the whole run, silence included
    return options;
  }

  void SetUp() override {
    ShownMessages().clear();
    FWindow = ShowWindow();
    ASSERT_TRUE(PlayerIO->PA_IsRunning());
    ASSERT_EQ(PlayerIO->PA_SampleRate(), kDeviceRate);
    ASSERT_TRUE(HandlePosted());  // LM_AUTOSTART finds no Demo.wav
    FWindow->OpenDialog1.Execute = [this](QWidget*, const std::string&) { return FChosen; };
  }

  void TearDown() override { FWindow.reset(); }

  // "Load File" with name chosen in the dialog.
  void LoadThroughDialog(const std::string& name) {
    FChosen = name;
    FWindow->ButtonLoadFile->click();
  }

  // Waits until the window has stopped at the end of the data and ALSA has
  // handed over everything played.
  void WaitForTheEnd() {
    ASSERT_TRUE(WaitUntil([&] { return FWindow->ButtonPlay->text() == "Play"; }, kPlayTimeout));
    ASSERT_TRUE(FAlsa.WaitForPlayed(kPlayTimeout));
  }

  // Loads name through the dialog, lets it play to its end and checks the
  // capture against the block it loaded.
  void PlayThroughDialog(const std::string& name) {
    const std::size_t from = FAlsa.Samples().size();
    LoadThroughDialog(name);
    ASSERT_EQ(FWindow->EditFileName->text().toStdString(), name);
    ASSERT_EQ(FWindow->ButtonPlay->text(), "Stop") << "a loaded file plays at once";
    const std::vector<int16_t> block = PlayableBlock(PlayerIO->AudioFile->AudioData);
    WaitForTheEnd();
    EXPECT_TRUE(PlayedOnce(FAlsa.Samples(), from, block));
  }

  void ExpectUsable() {
    EXPECT_EQ(FWindow->ButtonPlay->text(), "Play");
    EXPECT_TRUE(FWindow->ButtonPlay->isEnabled());
    EXPECT_TRUE(FWindow->ButtonLoadFile->isEnabled());
    EXPECT_TRUE(FWindow->CheckBoxRepeat->isEnabled());
    EXPECT_TRUE(FWindow->ButtonClose->isEnabled());
  }

  TAlsaCaptureDevice FAlsa{Capture()};  // before the window: the stream goes first
  TTempDir FDir;
  std::unique_ptr<TForm1> FWindow;
  std::optional<std::string> FChosen;
};

TEST_P(WindowBadInput, SaysWhyInABoxAndTheLogStaysUsableAndPlaysTheNextGoodFileExactly) {
  const TBadInput& row = GetParam();
  const std::string good = FDir.File("good.wav");
  WriteWav(good, GoodFixture());
  PlayThroughDialog(good);  // a block is loaded, as when a user picks the next file

  const std::string path = FDir.File(row.FileName);
  if (row.Make) row.Make(path);
  const TAudioFileInt16& audio = PlayerIO->AudioFile->AudioData;
  const int16_t* goodData = audio.Data.get();
  const std::vector<int16_t> goodBlock = PlayableBlock(audio);
  const std::vector<std::string> logBefore = LogLines(*FWindow);
  ShownMessages().clear();
  const std::size_t from = FAlsa.Samples().size();
  if (!LoadAsTheRowSays(row, path, [&] { LoadThroughDialog(path); })) {
    GTEST_SKIP() << "this process reads files of mode 0 even without its file-access capabilities";
  }
  if (row.Result == 0) {
    EXPECT_TRUE(ShownMessages().empty()) << ShownMessages().front();
    EXPECT_EQ(FWindow->EditFileName->text().toStdString(), path);
    const std::vector<std::string> log = LogLines(*FWindow);
    EXPECT_NE(std::find(log.begin(), log.end(), ">> " + path + " <<"), log.end());
    ASSERT_EQ(FWindow->ButtonPlay->text(), "Stop") << "a loaded file plays at once";
    const std::vector<int16_t> block = PlayableBlock(audio);
    WaitForTheEnd();
    EXPECT_TRUE(PlayedOnce(FAlsa.Samples(), from, block));
  } else {
    EXPECT_EQ(FWindow->EditFileName->text().toStdString(), "File Load Error: " + path);
    ExpectWhat(row, *PlayerIO->AudioFile, path);
    EXPECT_EQ(ShownMessages(), std::vector<std::string>{BoxText(*PlayerIO->AudioFile, path)});
    std::vector<std::string> log = logBefore;
    log.push_back(LogLine(*PlayerIO->AudioFile, path));
    EXPECT_EQ(LogLines(*FWindow), log) << "one line says why";
    EXPECT_EQ(audio.Data.get(), goodData) << "the good file stays loaded";
    EXPECT_EQ(PlayableBlock(audio), goodBlock);
    // Play plays it from where it stood: its start, once its pass had ended.
    const std::size_t playFrom = FAlsa.Samples().size();
    FWindow->ButtonPlay->click();
    WaitForTheEnd();
    EXPECT_TRUE(PlayedOnce(FAlsa.Samples(), playFrom, goodBlock));
  }
  ExpectUsable();

  ShownMessages().clear();
  PlayThroughDialog(good);
  EXPECT_TRUE(ShownMessages().empty());
  ExpectUsable();
}

INSTANTIATE_TEST_SUITE_P(Rows, WindowBadInput, testing::ValuesIn(BadInputs()), RowName);

}  // namespace
}  // namespace dizide::test
