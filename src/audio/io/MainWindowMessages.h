// SPDX-License-Identifier: MIT
// Numbers of the main window's messages (all posted, never sent).
#pragma once

#include <cstdint>

#include "platform/WindowMessages.h"

namespace dizide {

constexpr uint32_t LM_AUTOSTART = 2024;     // the window to itself when first shown
constexpr uint32_t LM_ENDOFDATA = 2124;     // player callback: last buffer played, no repeat
constexpr uint32_t LM_STATUSFLAGS = 2125;   // player callback: wParam flags, lParam stream seconds
constexpr uint32_t LM_STREAMCHANGE = 2126; // player callback: news for the resting window (StreamWake)
constexpr uint32_t LM_APISELECTOR = 3124;   // selector panel: wParam 0/1/2, lParam 0/1

// LM_APISELECTOR's wParam: the panel switched to viewing or to editing, or
// it asks the window to lock or unlock its playback controls (lParam).
constexpr WPARAM kSelectorViewing = 0;
constexpr WPARAM kSelectorEditing = 1;
constexpr WPARAM kSelectorLockRequest = 2;
// LM_APISELECTOR's lParam with kSelectorLockRequest.
constexpr LPARAM kSelectorLock = 0;
constexpr LPARAM kSelectorUnlock = 1;

}  // namespace dizide
