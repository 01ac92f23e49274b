// SPDX-License-Identifier: MIT
// A fresh temporary folder for one test, removed with everything in it.
#pragma once

#include <string>

namespace dizide::test {

class TTempDir {
 public:
  TTempDir();
  ~TTempDir();
  TTempDir(const TTempDir&) = delete;
  TTempDir& operator=(const TTempDir&) = delete;

  const std::string& Path() const { return FPath; }
  // Path() + "/" + name
  std::string File(const std::string& name) const;

 private:
  std::string FPath;
};

}  // namespace dizide::test
