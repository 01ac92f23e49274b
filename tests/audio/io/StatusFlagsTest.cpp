// SPDX-License-Identifier: MIT
// PortAudio's status flags in digits and words: the hexadecimal digits, the
// names of the flags, and the three texts made of them.
#include "audio/io/StatusFlags.h"

#include <gtest/gtest.h>

#include <string>

namespace dizide {
namespace {

// The digit count is a minimum and never cuts: 0x1F0 asked for in 2 digits keeps all three. Zero
// still gives one digit when none are asked for, and padding stops at 16 digits, the full width of
// a uint64_t, even when 40 are asked for.
TEST(StatusFlags, UpperHexWritesAtLeastTheDigitsAskedFor) {
  const struct {
    uint64_t Value;
    std::size_t MinDigits;
    const char* Digits;
  } cases[] = {
      {0, 0, "0"},
      {0, 2, "00"},
      {0xC, 2, "0C"},
      {0x1F0, 2, "1F0"},
      {0xABCDEF, 8, "00ABCDEF"},
      {uint64_t{1} << 32, 8, "100000000"},
      {~uint64_t{0}, 2, "FFFFFFFFFFFFFFFF"},
      {0x5, 40, "0000000000000005"},
  };
  for (const auto& c : cases) {
    THexDigits digits;
    EXPECT_EQ(UpperHex(c.Value, c.MinDigits, digits), c.Digits) << c.Value << " in " << c.MinDigits;
  }
}

// Every combination of the four flags, and flags beyond them.
TEST(StatusFlags, NamesTheCombinationsPortAudioReports) {
  constexpr char kUnknown[] = "unknown combination of flags";
  // The index is the flag value itself, with input underflow 1, input overflow 2, output underflow
  // 4 and output overflow 8. Entry 6 is thus 2 + 4, and entry 0, no flag set, counts as unknown
  // too.
  const char* const byLowBits[16] = {
      kUnknown,
      "paInputUnderflow",
      "paInputOverflow",
      kUnknown,
      "paOutputUnderflow",
      "paInputUnderflow + paOutputUnderflow",
      "paInputOverflow + paOutputUnderflow",
      kUnknown,
      "paOutputOverflow",
      kUnknown,
      kUnknown,
      kUnknown,
      "paOutputUnderflow + paOutputOverflow",
      kUnknown,
      kUnknown,
      kUnknown,
  };
  for (PaStreamCallbackFlags flags = 0; flags < 16; ++flags) {
    EXPECT_EQ(StatusFlagsName(flags), byLowBits[flags]) << flags;
  }
  // A bit above the low four must make the whole value unknown: paPrimingOutput |
  // paOutputUnderflow may not pass as plain paOutputUnderflow, as it would if the lookup masked
  // the higher bits away.
  for (const PaStreamCallbackFlags flags : {paPrimingOutput, paPrimingOutput | paOutputUnderflow,
                                            PaStreamCallbackFlags{0x1F0}, ~PaStreamCallbackFlags{0}}) {
    EXPECT_EQ(StatusFlagsName(flags), kUnknown) << flags;
  }
}

TEST(StatusFlags, TheCallbackLineTheWindowLineAndTheCaption) {
  // Flags 6 pad to eight digits in the callback line and the caption, but to two in the window
  // line. The sixteen digits of the last row need a 64-bit PaStreamCallbackFlags.
  const struct {
    PaStreamCallbackFlags Flags;
    const char* CallbackLine;
    const char* WindowLine;
    const char* Caption;
  } cases[] = {
      {paOutputUnderflow, "PAStatusFlags = 00000004", "LM_STATUSFLAGS\t- 04 paOutputUnderflow", "$00000004"},
      {paInputOverflow | paOutputUnderflow, "PAStatusFlags = 00000006",
       "LM_STATUSFLAGS\t- 06 paInputOverflow + paOutputUnderflow", "$00000006"},
      {0x1F0, "PAStatusFlags = 000001F0", "LM_STATUSFLAGS\t- 1F0 unknown combination of flags", "$000001F0"},
      {~PaStreamCallbackFlags{0}, "PAStatusFlags = FFFFFFFFFFFFFFFF",
       "LM_STATUSFLAGS\t- FFFFFFFFFFFFFFFF unknown combination of flags", "$FFFFFFFFFFFFFFFF"},
  };
  for (const auto& c : cases) {
    // Only the callback line is written with a caller's buffer; the other two texts take just the
    // flags.
    TStatusFlagsLine line;
    EXPECT_EQ(StatusFlagsLine(c.Flags, line), c.CallbackLine);
    EXPECT_EQ(StatusFlagsMessageLine(c.Flags), c.WindowLine);
    EXPECT_EQ(StatusFlagsCaption(c.Flags), c.Caption);
  }
}

}  // namespace
}  // namespace dizide
