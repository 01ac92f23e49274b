// SPDX-License-Identifier: MIT
// The first look at a file the user chose, before any library opens it:
// whether it is a file that a load may open at all, and which library reads
// its content. MPEG audio (MP3, MP2) goes to libmpg123 whatever its name;
// everything else to libsndfile, which recognises its formats by content.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "audio/file/LoadOutcome.h"

namespace dizide {

enum class TSoundReader { SndFile, Mpg123 };

// Ok, with the reader for fileName's content in reader; or why it cannot be
// loaded: it does not exist or cannot be opened (Unreadable, with the
// system's words), it is a folder, not a regular file, or empty.
TLoadOutcome ProbeSoundFile(const std::string& fileName, TSoundReader& reader);

// Whether bytes begin with an MPEG audio frame header: the 11-bit frame sync,
// then a version, layer, bit rate and sample rate that are not reserved.
bool StartsWithMpegFrame(std::span<const uint8_t> bytes);

}  // namespace dizide
