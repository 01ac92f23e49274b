// SPDX-License-Identifier: MIT
#include "support/rig/AudioEnvironment.h"

#include <cstdlib>
#include <stdexcept>

#include "support/rig/RigProcess.h"

namespace dizide::test {

// Gives an audio client a temporary HOME and its own variables, and puts the old values back on
// destruction. Each change is preceded by Save, which appends the earlier value to the list that
// the destructor undoes.
TAudioEnvironment::TAudioEnvironment() {
  if (RunRig({"nodevice", FHome.Path()}) != 0) {
    throw std::runtime_error("audio rig: cannot write the .asoundrc of " + FHome.Path());
  }
  Set("HOME", FHome.Path());
  Set("JACK_NO_START_SERVER", "1");
  Save("JACK_DEFAULT_SERVER");
  unsetenv("JACK_DEFAULT_SERVER");
}

// FHome is destroyed after this body, so HOME is restored before its folder goes.
TAudioEnvironment::~TAudioEnvironment() {
  // Newest first, so a variable saved twice ends with its original value.
  for (auto it = FSaved.rbegin(); it != FSaved.rend(); ++it) {
    if (it->Value) {
      setenv(it->Name.c_str(), it->Value->c_str(), 1);
    } else {
      unsetenv(it->Name.c_str());
    }
  }
}

void TAudioEnvironment::Set(const std::string& name, const std::string& value) {
  Save(name);
  setenv(name.c_str(), value.c_str(), 1);
}

void TAudioEnvironment::Save(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  // Copied at once, as a later setenv may invalidate getenv's pointer; nullopt marks a variable
  // that was unset, not one set to empty.
  FSaved.push_back({name, value ? std::optional<std::string>(value) : std::nullopt});
}

}  // namespace dizide::test
