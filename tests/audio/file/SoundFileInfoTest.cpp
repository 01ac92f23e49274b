// SPDX-License-Identifier: MIT
// The sound-file report: its ten lines for records of every kind the loader
// hands over, and the format names of files that libsndfile itself wrote.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <QPlainTextEdit>
#include <string>
#include <vector>

#include "audio/file/SoundFileInfo.h"
#include "platform/Memo.h"
#include "support/TempDir.h"

namespace dizide {
namespace {

// The parameters follow the order of the report's lines, not that of SF_INFO's members, so each is
// assigned by name; a positional initialiser would mix them up.
SF_INFO Info(int format, int channels, int samplerate, sf_count_t frames, int sections,
             int seekable) {
  SF_INFO info{};
  info.format = format;
  info.channels = channels;
  info.samplerate = samplerate;
  info.frames = frames;
  info.sections = sections;
  info.seekable = seekable;
  return info;
}

// A new memo for each call means that the result holds this one report and nothing from an earlier
// case. The memo is a Qt widget, so a QApplication must exist before this runs.
std::vector<std::string> ReportLines(const SF_INFO& info) {
  QPlainTextEdit memo;
  ReportSoundFileInfo(memo, info);
  return MemoLines(&memo);
}

// Holds the three texts that a case spells out itself. The frame count is text so that a value
// above 32 bits is checked against literal digits; the other numbers are formatted from info.
struct TReportCase {
  const char* name;
  SF_INFO info;
  const char* major;
  const char* subtype;
  const char* frames;
};

// A format word joins the container in its upper bits with the sample encoding in its low 16 bits.
// The report must drop the endianness bits before it looks up the container: 0x10010002 without
// 0x10000000 is 0x00010002, the same WAV with 16 bit samples as in the first case.
TEST(SoundFileInfo, ReportLinesForEachFormat) {
  const TReportCase cases[] = {
      {"wav_pcm16", Info(0x010002, 2, 44100, 1000, 1, 1), "Microsoft WAV format",
       "Signed 16 bit data", "1000"},
      // An MP3 load leaves frames and sections as they were and sets seekable 0.
      {"mp3", Info(0x990099, 2, 44100, 1000, 1, 0), "mp3 Audio File format", "", "1000"},
      {"zero", Info(0, 0, 0, 0, 0, 0), "Undefined format", "Undefined subformat", "0"},
      // the endianness bits say how samples are stored, not what the file is
      {"little_endian_bit", Info(0x10010002, 2, 48000, 7, 1, 1), "Microsoft WAV format",
       "Signed 16 bit data", "7"},
      {"wavex_float", Info(0x130006, 1, 96000, 12, 1, 1), "MS WAVE with WAVEFORMATEX",
       "32 bit float data", "12"},
      {"frames_above_2_pow_32", Info(0x010002, 2, 44100, 5000000000LL, 1, 1),
       "Microsoft WAV format", "Signed 16 bit data", "5000000000"},
  };
  for (const TReportCase& c : cases) {
    // The whole report is compared, including its order, its padding and the empty line that
    // closes it. With an empty subtype, as for mp3, the line still appears and ends after the
    // equals sign and its space.
    const std::vector<std::string> expected = {
        "LibSndFile WAV File Informations :",
        "----------------------------------",
        std::string("  formatmajorstr   = ") + c.major,
        std::string("  formatsubtypestr = ") + c.subtype,
        "  Num Channels     = " + std::to_string(c.info.channels),
        "  Samplerate       = " + std::to_string(c.info.samplerate) + " Hz",
        std::string("  Num Frames       = ") + c.frames,
        "  Sections         = " + std::to_string(c.info.sections),
        "  seekable ?       = " + std::to_string(c.info.seekable),
        "",
    };
    EXPECT_EQ(ReportLines(c.info), expected) << c.name;
  }
}

TEST(SoundFileInfo, ReportAppendsBelowEarlierLines) {
  QPlainTextEdit memo;
  MemoAppend(&memo, ">> a.wav <<");
  ReportSoundFileInfo(memo, Info(0x010002, 2, 44100, 1, 1, 1));
  const std::vector<std::string> lines = MemoLines(&memo);
  // One earlier line and the ten of the report. The check is fatal because the next lines index
  // into the vector.
  ASSERT_EQ(lines.size(), 11u);
  EXPECT_EQ(lines[0], ">> a.wav <<");
  EXPECT_EQ(lines[1], "LibSndFile WAV File Informations :");
}

// Container and encoding are looked up independently, so one can be undefined while the other
// still gets its name: 0x00090002 has no known container but is still signed 16 bit data.
TEST(SoundFileInfo, NamesOutsideTheTablesAreLibsndfilesOrUndefined) {
  struct TNameCase {
    uint32_t format;
    const char* major;
    const char* subtype;
  };
  const TNameCase cases[] = {
      {0x00000002, "Undefined format", "Signed 16 bit data"},  // below 0x10000
      {0x00090002, "Undefined format", "Signed 16 bit data"},  // gap in the table
      {0x20010002, "Microsoft WAV format", "Signed 16 bit data"},  // big-endian bit
      {0x30010002, "Microsoft WAV format", "Signed 16 bit data"},  // CPU-endian bits
      // beyond our table: libsndfile's own names
      {0x00200060, "OGG (OGG Container format)", "Vorbis"},
      {0x00220064, "RF64 (RIFF 64)", "Opus"},
      {0x00010008, "Microsoft WAV format", "Undefined subformat"},
      {0x00990000, "mp3 Audio File format", "Undefined subformat"},
      {0xFFFFFFFF, "Undefined format", "Undefined subformat"},
  };
  for (const TNameCase& c : cases) {
    EXPECT_EQ(GetFormatMajorStr(c.format), c.major) << std::hex << c.format;
    // The subtype lookup is given the word as a signed number, so 0xFFFFFFFF arrives as -1 and
    // must still end as undefined.
    EXPECT_EQ(GetFormatSubtypeStr(static_cast<int32_t>(c.format)), c.subtype)
        << std::hex << c.format;
  }
}

// Writes a short file in format with libsndfile and reads its record back,
// as the loader does.
SF_INFO WrittenAndReread(const std::string& path, int format) {
  // For writing, libsndfile needs the format, channel count and sample rate filled in beforehand.
  SF_INFO out{};
  out.format = format;
  out.channels = 2;
  out.samplerate = 44100;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &out);
  // Not an ASSERT, since googletest's fatal checks work only in functions that return void. The
  // early return below takes its place, and the zeroed record then makes the caller's name checks
  // fail too.
  EXPECT_NE(file, nullptr) << sf_strerror(nullptr);
  if (file == nullptr) return SF_INFO{};
  // 256 stereo frames are 512 values. sf_writef_short counts frames, not single values, hence the
  // 256 there.
  const std::vector<short> frames(2 * 256, 1000);
  sf_writef_short(file, frames.data(), 256);
  // Closing completes the header and flushes the data, so it must happen before the file is opened
  // again.
  sf_close(file);

  // Reading needs format 0 at the start; libsndfile then fills the record from what it finds in
  // the file.
  SF_INFO in{};
  file = sf_open(path.c_str(), SFM_READ, &in);
  EXPECT_NE(file, nullptr) << sf_strerror(nullptr);
  if (file != nullptr) sf_close(file);
  return in;
}

// Checks the names against format words that libsndfile reports for real files, where the cases
// above use words written by hand.
TEST(SoundFileInfo, NamesOfFilesWrittenByLibsndfile) {
  struct TFileCase {
    const char* name;
    int format;
    const char* major;
    const char* subtype;
  };
  // The format alone decides what is written; the extension only names the file. The FLAC and Ogg
  // cases need a libsndfile built with those codecs, otherwise opening for writing fails.
  const TFileCase cases[] = {
      {"a.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, "Microsoft WAV format", "Signed 16 bit data"},
      {"b.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, "Microsoft WAV format",
       "Unsigned 8 bit data (WAV and RAW only)"},
      {"c.wav", SF_FORMAT_WAV | SF_FORMAT_IMA_ADPCM, "Microsoft WAV format", "IMA ADPCM"},
      {"d.wav", SF_FORMAT_WAVEX | SF_FORMAT_FLOAT, "MS WAVE with WAVEFORMATEX",
       "32 bit float data"},
      {"e.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_24, "Apple/SGI AIFF format",
       "Signed 24 bit data"},
      {"f.au", SF_FORMAT_AU | SF_FORMAT_ULAW, "Sun/NeXT AU format", "U-Law encoded"},
      {"g.w64", SF_FORMAT_W64 | SF_FORMAT_DOUBLE, "Sonic Foundry's 64 bit RIFF/WAV",
       "64 bit float data"},
      {"h.caf", SF_FORMAT_CAF | SF_FORMAT_ALAW, "Core Audio File format", "A-Law encoded"},
      {"i.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, "FLAC lossless file format",
       "Signed 16 bit data"},
      {"j.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, "OGG (OGG Container format)", "Vorbis"},
      {"k.rf64", SF_FORMAT_RF64 | SF_FORMAT_PCM_24, "RF64 (RIFF 64)", "Signed 24 bit data"},
  };
  // Declared outside the loop so that one directory serves all cases, which is why each has a file
  // name of its own.
  test::TTempDir dir;
  for (const TFileCase& c : cases) {
    const SF_INFO info = WrittenAndReread(dir.File(c.name), c.format);
    const std::vector<std::string> lines = ReportLines(info);
    ASSERT_EQ(lines.size(), 10u) << c.name;
    EXPECT_EQ(lines[2], std::string("  formatmajorstr   = ") + c.major) << c.name;
    EXPECT_EQ(lines[3], std::string("  formatsubtypestr = ") + c.subtype) << c.name;
  }
}

}  // namespace
}  // namespace dizide
