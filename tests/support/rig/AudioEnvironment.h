// SPDX-License-Identifier: MIT
// The environment an audio client of the rig runs in: a temp HOME of its
// own whose .asoundrc hides ALSA's plug-in devices, and no JACK server
// unless one is named. On its own it is the rig's "no device" case on a
// machine without sound card.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "support/TempDir.h"

namespace dizide::test {

class TAudioEnvironment {
 public:
  // Sets HOME to a fresh temp folder (see above), JACK_NO_START_SERVER=1 and removes
  // JACK_DEFAULT_SERVER; the destructor restores all three.
  TAudioEnvironment();
  ~TAudioEnvironment();
  TAudioEnvironment(const TAudioEnvironment&) = delete;
  TAudioEnvironment& operator=(const TAudioEnvironment&) = delete;

  const std::string& Home() const { return FHome.Path(); }
  std::string File(const std::string& name) const { return FHome.File(name); }

  // Sets a variable for the client until destruction.
  void Set(const std::string& name, const std::string& value);

 private:
  struct TSaved {
    std::string Name;
    std::optional<std::string> Value;
  };
  void Save(const std::string& name);

  TTempDir FHome;
  std::vector<TSaved> FSaved;
};

}  // namespace dizide::test
