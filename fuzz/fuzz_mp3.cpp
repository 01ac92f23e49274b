// SPDX-License-Identifier: MIT
// Any bytes, loaded as a .mp3 file.
#include "FuzzLoadFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  return dizide::FuzzLoadFile(data, size, ".mp3");
}
