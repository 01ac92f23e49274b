// SPDX-License-Identifier: MIT
// The report on a loaded file's SF_INFO record that the window appends to its
// log memo after every successful load, with the names of libsndfile's major
// formats and subtypes (and our own MP3 code 0x990099).
#pragma once

#include <sndfile.h>

#include <QPlainTextEdit>
#include <cstdint>
#include <string>

namespace dizide {

// Appends the ten report lines, the last one empty, to memo.
void ReportSoundFileInfo(QPlainTextEdit& memo, SF_INFO info);

// Name of the major format in the upper 16 bits of format, whatever its
// endianness bits: from our table, else libsndfile's own name; "Undefined
// format" for a code neither knows.
std::string GetFormatMajorStr(uint32_t format);

// Name of the subtype in the lower 16 bits of format: from our table, else
// libsndfile's own name; "Undefined subformat" for a code neither knows.
std::string GetFormatSubtypeStr(int32_t format);

}  // namespace dizide
