// SPDX-License-Identifier: MIT
// The host APIs as PortAudio itself describes them, for what a test expects
// of the program's lists and reports: whichever host APIs this machine's
// PortAudio was built with. PortAudio must be initialised.
#pragma once

#include <string>
#include <vector>

namespace dizide::test {

// The index of the host API called name; -1 when PortAudio has none.
int HostApiNamed(const std::string& name);

// The names of all host APIs, by index.
std::vector<std::string> HostApiNames();

// One line "  Host API i:  N devices NAME" for each of the first count host
// APIs, as the PortAudio report lists them.
std::vector<std::string> HostApiLines(int count);

}  // namespace dizide::test
