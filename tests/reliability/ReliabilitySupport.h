// SPDX-License-Identifier: MIT
// What the reliability suites share: the check that a capture holds a loaded
// block played once.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "audio/file/AudioFileObject.h"

namespace dizide::test {

// The whole buffers of a loaded block: what playback may play.
std::vector<int16_t> PlayableBlock(const TAudioFileInt16& audio);

// Whether the capture from sample `from` on holds block once, whole and in
// order, with only silence around it; until the player was stopped the next
// pass may have begun. Frames in which both channels are 0 are left out on
// both sides, so the stream's silence and the block's own fall away alike.
testing::AssertionResult PlayedOnce(const std::vector<int16_t>& capture, std::size_t from,
                                    const std::vector<int16_t>& block);

}  // namespace dizide::test
