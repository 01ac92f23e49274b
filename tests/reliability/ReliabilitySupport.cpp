// SPDX-License-Identifier: MIT
#include "reliability/ReliabilitySupport.h"

#include <algorithm>
#include <span>

#include "support/rig/AlsaCaptureDevice.h"

namespace dizide::test {
std::vector<int16_t> PlayableBlock(const TAudioFileInt16& audio) {
  if (audio.Data == nullptr) return {};
  // LastBuffer is an index, not a count, hence the + 1: a value of 2 gives three buffers.
  const std::size_t samples = (static_cast<std::size_t>(audio.LastBuffer) + 1) * kSamplesPerBuffer;
  return {audio.Data.get(), audio.Data.get() + samples};
}

testing::AssertionResult PlayedOnce(const std::vector<int16_t>& capture, std::size_t from,
                                    const std::vector<int16_t>& block) {
  // subspan needs an offset within the capture; one equal to its size leaves nothing played, which
  // fails further down.
  if (from > capture.size()) return testing::AssertionFailure() << "the capture is shorter than " << from;
  const std::vector<int16_t> played = WithoutSilentFrames(std::span(capture).subspan(from));
  const std::vector<int16_t> sound = WithoutSilentFrames(block);
  // Without this, a silent block would match a silent capture with nothing compared.
  if (sound.empty()) return testing::AssertionFailure() << "the block is silent";
  // std::mismatch reads as many samples from played as sound holds.
  if (played.size() < sound.size()) {
    return testing::AssertionFailure() << played.size() << " samples played of " << sound.size();
  }
  const auto mismatch = std::mismatch(sound.begin(), sound.end(), played.begin());
  if (mismatch.first != sound.end()) {
    return testing::AssertionFailure() << "sample " << (mismatch.first - sound.begin()) << " of the pass differs";
  }
  const auto next = played.begin() + static_cast<std::ptrdiff_t>(sound.size());
  // With 6 samples in sound and 10 played, the last 4 must equal sound's first 4; the length test
  // comes first to keep std::equal within sound.
  if (played.end() - next > static_cast<std::ptrdiff_t>(sound.size()) ||
      !std::equal(next, played.end(), sound.begin())) {
    return testing::AssertionFailure() << "after the pass comes something else than the start of the next";
  }
  return testing::AssertionSuccess();
}

}  // namespace dizide::test
