// SPDX-License-Identifier: MIT
#include "support/HostApis.h"

#include <portaudio.h>

namespace dizide::test {

// Walks PortAudio's host API table by index to find a name or list what is there; before
// Pa_Initialize the count is a negative error code, so the two loops bounded by it run zero times.
int HostApiNamed(const std::string& name) {
  for (int i = 0; i < Pa_GetHostApiCount(); ++i) {
    if (Pa_GetHostApiInfo(i)->name == name) return i;
  }
  return -1;
}

std::vector<std::string> HostApiNames() {
  std::vector<std::string> names;
  for (int i = 0; i < Pa_GetHostApiCount(); ++i) names.push_back(Pa_GetHostApiInfo(i)->name);
  return names;
}

std::vector<std::string> HostApiLines(int count) {
  std::vector<std::string> lines;
  for (int i = 0; i < count; ++i) {
    // Null for an index outside PortAudio's table, so count must not exceed Pa_GetHostApiCount().
    const PaHostApiInfo* info = Pa_GetHostApiInfo(i);
    lines.push_back("  Host API " + std::to_string(i) + ":  " + std::to_string(info->deviceCount) +
                    " devices " + info->name);
  }
  return lines;
}

}  // namespace dizide::test
