// SPDX-License-Identifier: MIT
// Conversions of texts that come from the libraries into UTF-8, the
// encoding of all text inside the program, and of UTF-8 into Qt's strings.
#pragma once

#include <QString>
#include <string>
#include <string_view>

namespace dizide {

// Windows-1252 to UTF-8. Bytes below 0x80 are copied; the five bytes that
// Windows-1252 leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) become the
// code points of the same value.
std::string Cp1252ToUtf8(std::string_view bytes);

// The system code page to UTF-8. Pure ASCII is returned unchanged; on Linux
// the code page is the locale's charset, normally UTF-8, so valid UTF-8 also
// passes unchanged and anything else is decoded with the locale's codec.
std::string SystemCodePageToUtf8(std::string_view bytes);

// UTF-8 text as Qt's string, for the widgets.
QString ToQString(std::string_view utf8);

}  // namespace dizide
