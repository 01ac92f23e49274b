// SPDX-License-Identifier: MIT
// Saving a text as a new file that never takes the place of one saved
// before. The text goes into a hidden file beside the target first; only
// once every byte is written, flushed to the disk and the file closed is it
// renamed to its name. A failure on the way removes the hidden file and
// leaves every other file as it was.
#pragma once

#include <string>
#include <string_view>

namespace dizide {

struct TFileSave {
  std::string Path;    // the file saved, or that was to be saved: absolute
  std::string Reason;  // why the save failed, in the system's words; empty when saved
};

// name with " (n)" before its extension: "a.txt", 2 gives "a (2).txt". n = 1
// gives name unchanged.
std::string NumberedFileName(const std::string& name, int n);

// Saves text under the first of name, name (2), name (3) ... that does not
// exist yet.
TFileSave SaveNewFile(const std::string& name, std::string_view text);

}  // namespace dizide
