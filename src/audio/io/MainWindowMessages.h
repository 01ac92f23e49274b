// SPDX-License-Identifier: MIT
// Numbers of the main window's messages (all posted, never sent).
#pragma once

#include <cstdint>

namespace dizide {

constexpr uint32_t LM_AUTOSTART = 2024;    // the window to itself when first shown
constexpr uint32_t LM_ENDOFDATA = 2124;    // player callback: last buffer played, no repeat
constexpr uint32_t LM_STATUSFLAGS = 2125;  // player callback: wParam flags, lParam stream seconds
constexpr uint32_t LM_APISELECTOR = 3124;  // selector panel: wParam 0/1/2, lParam 0/1

}  // namespace dizide
