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

// Name of the major format in the upper 16 bits of format; "Undefined format"
// for anything not in the table, endianness bits included.
std::string GetFormatMajorStr(uint32_t format);

// Name of the subtype in the lower 16 bits of format; "Undefined subformat"
// for anything not in the table.
std::string GetFormatSubtypeStr(int32_t format);

}  // namespace dizide
