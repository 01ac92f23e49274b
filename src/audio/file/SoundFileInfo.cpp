// SPDX-License-Identifier: MIT
#include "audio/file/SoundFileInfo.h"

#include <span>
#include <string_view>

#include "platform/Memo.h"

namespace dizide {
namespace {

// Turns the format code of an SF_INFO record into readable names and writes the record to a memo
// as text lines. ReportSoundFileInfo passes the code to the two name functions, which each mask
// out one half and hand it to Lookup with their own table and fallback text. Lookup tries the
// table first and asks libsndfile only for codes the table lacks, so the wording here wins over
// the library's. The tables are constant and nothing is kept between calls.
struct TFormatName {
  uint32_t Key;
  std::string_view Text;
};

// The two masks split a code without overlap: 0x010002 gives major key 0x010000 and subtype key
// 0x0002. Table keys must have the other half zero, or they never match.
constexpr uint32_t kMajorMask = 0xFFFF0000;
constexpr uint32_t kSubtypeMask = 0x0000FFFF;

// Keys are the masked codes: libsndfile's SF_FORMAT_* values, plus our MP3 code.
constexpr TFormatName kMajorNames[] = {
    {0x010000, "Microsoft WAV format"},
    {0x020000, "Apple/SGI AIFF format"},
    {0x030000, "Sun/NeXT AU format"},
    {0x040000, "RAW PCM data"},
    {0x050000, "Ensoniq PARIS file format"},
    {0x060000, "Amiga IFF / SVX8 / SV16 format"},
    {0x070000, "Sphere NIST format"},
    {0x080000, "VOC file"},
    {0x0A0000, "Berkeley/IRCAM/CARL"},
    {0x0B0000, "Sonic Foundry's 64 bit RIFF/WAV"},
    {0x0C0000, "Matlab (tm) V4.2 / GNU Octave 2.0"},
    {0x0D0000, "Matlab (tm) V5.0 / GNU Octave 2.1"},
    {0x0E0000, "Portable Voice Format"},
    {0x0F0000, "Fasttracker 2 Extended Instrument"},
    {0x100000, "HMM Tool Kit format"},
    {0x110000, "Midi Sample Dump Standard"},
    {0x120000, "Audio Visual Research"},
    {0x130000, "MS WAVE with WAVEFORMATEX"},
    {0x160000, "Sound Designer 2"},
    {0x170000, "FLAC lossless file format"},
    {0x180000, "Core Audio File format"},
    {0x990000, "mp3 Audio File format"},
};

constexpr TFormatName kSubtypeNames[] = {
    {0x0001, "Signed 8 bit data"},
    {0x0002, "Signed 16 bit data"},
    {0x0003, "Signed 24 bit data"},
    {0x0004, "Signed 32 bit data"},
    {0x0005, "Unsigned 8 bit data (WAV and RAW only)"},
    {0x0006, "32 bit float data"},
    {0x0007, "64 bit float data"},
    {0x0010, "U-Law encoded"},
    {0x0011, "A-Law encoded"},
    {0x0012, "IMA ADPCM"},
    {0x0013, "Microsoft ADPCM"},
    {0x0020, "GSM 6.10 encoding"},
    {0x0021, "OKI / Dialogix ADPCM"},
    {0x0030, "32kbs G721 ADPCM encoding"},
    {0x0031, "24kbs G723 ADPCM encoding"},
    {0x0032, "40kbs G723 ADPCM encoding"},
    {0x0040, "12 bit Delta Width Variable Word encoding"},
    {0x0041, "16 bit Delta Width Variable Word encoding"},
    {0x0042, "24 bit Delta Width Variable Word encoding"},
    {0x0043, "N bit Delta Width Variable Word encoding"},
    {0x0050, "8 bit differential PCM (XI only)"},
    {0x0051, "16 bit differential PCM (XI only)"},
    {0x0099, ""},  // our MP3 code has no subtype to name
};

// The name of key from the table; else libsndfile's own name for the
// format (such as "OGG (OGG Container format)" or "Vorbis (Xiph Vorbis)"),
// else fallback.
std::string Lookup(std::span<const TFormatName> table, uint32_t key, std::string_view fallback) {
  // A linear search in which the first match wins, so a duplicate key further down would never be
  // reached.
  for (const TFormatName& entry : table) {
    if (entry.Key == key) return std::string(entry.Text);
  }
  SF_FORMAT_INFO library{};
  library.format = static_cast<int>(key);
  // The null handle is allowed because this command asks about the library, not an open file.
  // libsndfile looks at the major bits first and at the subtype only when they are zero, so key
  // must hold just one half. Key 0 names neither and goes straight to the fallback.
  if (key != 0 && sf_command(nullptr, SFC_GET_FORMAT_INFO, &library, sizeof library) == 0 && library.name != nullptr)
    return library.name;
  return std::string(fallback);
}

}  // namespace

// For example 0x10010002, a little-endian WAV code, becomes 0x10010000 under the major mask and
// 0x010000 once the endianness bits are cleared, which the table finds.
std::string GetFormatMajorStr(uint32_t format) {
  // The endianness bits say how the samples are stored, not what the file is.
  return Lookup(kMajorNames, format & kMajorMask & ~static_cast<uint32_t>(SF_FORMAT_ENDMASK), "Undefined format");
}

std::string GetFormatSubtypeStr(int32_t format) {
  return Lookup(kSubtypeNames, static_cast<uint32_t>(format) & kSubtypeMask,
                "Undefined subformat");
}

void ReportSoundFileInfo(QPlainTextEdit& memo, SF_INFO info) {
  // The view may point into a string built for that one call, which lives only until the statement
  // ends.
  const auto line = [&memo](std::string_view text) { MemoAppend(&memo, text); };
  line("LibSndFile WAV File Informations :");
  line("----------------------------------");
  line("  formatmajorstr   = " + GetFormatMajorStr(static_cast<uint32_t>(info.format)));
  line("  formatsubtypestr = " + GetFormatSubtypeStr(info.format));
  line("  Num Channels     = " + std::to_string(info.channels));
  line("  Samplerate       = " + std::to_string(info.samplerate) + " Hz");
  line("  Num Frames       = " + std::to_string(static_cast<int64_t>(info.frames)));
  line("  Sections         = " + std::to_string(info.sections));
  line("  seekable ?       = " + std::to_string(info.seekable));
  line("");
}

}  // namespace dizide
