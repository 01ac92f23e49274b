// SPDX-License-Identifier: MIT
// PortAudio's stream status flags in digits and words: the line the stream
// callback logs for them, and the window's log line and caption for the
// LM_STATUSFLAGS it is posted. The digits are written into a buffer of
// fixed size, so that the callback makes its line without allocating.
#pragma once

#include <portaudio.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace dizide {

// Room for the hexadecimal digits of any 64-bit value, and so of any flags.
inline constexpr std::size_t kMaxHexDigits = 2 * sizeof(uint64_t);
static_assert(sizeof(PaStreamCallbackFlags) <= sizeof(uint64_t));
using THexDigits = std::array<char, kMaxHexDigits>;

// value in uppercase hexadecimal, written into digits: at least minDigits
// digits (zeros in front; 16 at most) and at least one.
std::string_view UpperHex(uint64_t value, std::size_t minDigits, THexDigits& digits);

// The names of the flags, as "paOutputUnderflow" or "paInputOverflow +
// paOutputUnderflow", for the single flags and the three pairs that have
// names; "unknown combination of flags" for any other.
std::string_view StatusFlagsName(PaStreamCallbackFlags flags);

// Room for the callback's log line.
inline constexpr std::string_view kStatusFlagsLinePrefix = "PAStatusFlags = ";
using TStatusFlagsLine = std::array<char, kStatusFlagsLinePrefix.size() + kMaxHexDigits>;

// The callback's log line, "PAStatusFlags = " and at least 8 digits
// ("PAStatusFlags = 00000004"), written into line.
std::string_view StatusFlagsLine(PaStreamCallbackFlags flags, TStatusFlagsLine& line);

// The window's log line for posted flags, at least 2 digits and their
// names ("LM_STATUSFLAGS\t- 04 paOutputUnderflow").
std::string StatusFlagsMessageLine(PaStreamCallbackFlags flags);

// The window's caption of the flags, "$" and at least 8 digits ("$00000004").
std::string StatusFlagsCaption(PaStreamCallbackFlags flags);

}  // namespace dizide
