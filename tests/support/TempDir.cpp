// SPDX-License-Identifier: MIT
#include "support/TempDir.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace dizide::test {

// mkdtemp replaces the X's in pattern and creates the folder, which then belongs to this object
// until its destructor removes it.
TTempDir::TTempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "dizide-test-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  FPath = pattern;
}

TTempDir::~TTempDir() {
  // With an error code, a failed removal does not throw out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(FPath, ignored);
}

std::string TTempDir::File(const std::string& name) const { return FPath + "/" + name; }

}  // namespace dizide::test
