// SPDX-License-Identifier: MIT
// File names as the audio libraries must receive them.
#pragma once

#include <string>

namespace dizide {

// A UTF-8 file name in the native file-system encoding, ready for sf_open and
// mpg123_open. Converting to Windows-1252 would make every non-ASCII name
// unopenable on Linux, so names are encoded as the file system expects.
std::string NativeFileName(const std::string& utf8Name);

}  // namespace dizide
