// SPDX-License-Identifier: MIT
#include "audio/io/StatusFlags.h"

#include <algorithm>
#include <utility>

namespace dizide {
namespace {

// The combinations of flags that have names; any other is unknown.
constexpr std::pair<PaStreamCallbackFlags, std::string_view> kNamedCombinations[] = {
    {paInputUnderflow, "paInputUnderflow"},
    {paInputOverflow, "paInputOverflow"},
    {paOutputUnderflow, "paOutputUnderflow"},
    {paOutputOverflow, "paOutputOverflow"},
    {paInputUnderflow | paOutputUnderflow, "paInputUnderflow + paOutputUnderflow"},
    {paInputOverflow | paOutputUnderflow, "paInputOverflow + paOutputUnderflow"},
    {paOutputUnderflow | paOutputOverflow, "paOutputUnderflow + paOutputOverflow"},
};

}  // namespace

std::string_view UpperHex(uint64_t value, std::size_t minDigits, THexDigits& digits) {
  constexpr char kHexDigits[] = "0123456789ABCDEF";
  // Starts from the minimum width, then widens while digits remain above it: 0x123 with a minimum
  // of 2 goes to 3, since 0x123 >> 8 is 1 and 0x123 >> 12 is 0. The size test comes first because
  // at 16 digits the shift would be by 64 bits, which is undefined.
  std::size_t count = std::clamp<std::size_t>(minDigits, 1, digits.size());
  while (count < digits.size() && (value >> (4 * count)) != 0) ++count;
  // The lowest four bits go into the last place, so places beyond the value's own digits become
  // zeros.
  for (std::size_t i = 0; i < count; ++i) digits[count - 1 - i] = kHexDigits[(value >> (4 * i)) & 0xF];
  // The view points into the caller's digits, with no terminating null, and holds only until that
  // buffer is reused or destroyed.
  return {digits.data(), count};
}

std::string_view StatusFlagsName(PaStreamCallbackFlags flags) {
  // Compares the whole value, not single bits: input underflow with input overflow (3) has no
  // entry, nor has 0, so both come out as unknown.
  const auto* named = std::find_if(std::begin(kNamedCombinations), std::end(kNamedCombinations),
                                   [flags](const auto& combination) { return combination.first == flags; });
  return named == std::end(kNamedCombinations) ? "unknown combination of flags" : named->second;
}

std::string_view StatusFlagsLine(PaStreamCallbackFlags flags, TStatusFlagsLine& line) {
  THexDigits digits;
  const std::string_view hex = UpperHex(flags, 8, digits);
  // Both copies fit, as line has room for the prefix and the most digits UpperHex can return. The
  // result refers to line, not to the local digits.
  char* out = std::copy(kStatusFlagsLinePrefix.begin(), kStatusFlagsLinePrefix.end(), line.begin());
  out = std::copy(hex.begin(), hex.end(), out);
  return {line.data(), static_cast<std::size_t>(out - line.data())};
}

std::string StatusFlagsMessageLine(PaStreamCallbackFlags flags) {
  THexDigits digits;
  std::string line = "LM_STATUSFLAGS\t- ";
  line += UpperHex(flags, 2, digits);
  line += ' ';
  line += StatusFlagsName(flags);
  return line;
}

std::string StatusFlagsCaption(PaStreamCallbackFlags flags) {
  THexDigits digits;
  std::string caption = "$";
  caption += UpperHex(flags, 8, digits);
  return caption;
}

}  // namespace dizide
