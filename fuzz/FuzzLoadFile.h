// SPDX-License-Identifier: MIT
// One fuzzing step of the file object's load: the input is written to a file
// with the given extension and loaded as the program would load it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace dizide {

// Loads data as a file ending in extension (".wav" or ".mp3") at 44100 Hz
// with the one file object that lives for the whole run, as the player's
// does, and checks what a successful load promises, and that a failed one
// keeps the block loaded before. Always returns 0.
int FuzzLoadFile(const uint8_t* data, std::size_t size, const char* extension);

}  // namespace dizide
