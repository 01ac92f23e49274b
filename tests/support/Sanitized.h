// SPDX-License-Identifier: MIT
// Whether this test program is built with a sanitizer: their allocators
// abort instead of failing an allocation, so tests of a failed allocation
// skip there.
#pragma once

namespace dizide::test {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool kSanitized = true;
#else
inline constexpr bool kSanitized = false;
#endif

}  // namespace dizide::test
