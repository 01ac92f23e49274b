// SPDX-License-Identifier: MIT
// The format of one buffer of audio: 512 frames of interleaved signed 16-bit
// stereo samples, left first, 2048 bytes. It is the unit of the ring buffer,
// of the loaded block, of one stream callback and of the last output block.
#pragma once

#include <cstdint>

namespace dizide {

constexpr uint32_t kFramesPerBuffer = 512;  // frames of one buffer
constexpr uint32_t kChannelsPerFrame = 2;   // stereo, left first
constexpr uint32_t kBytesPerSample = sizeof(int16_t);
constexpr uint32_t kBytesPerFrame = kChannelsPerFrame * kBytesPerSample;      // 4
constexpr uint32_t kSamplesPerBuffer = kFramesPerBuffer * kChannelsPerFrame;  // 1024
constexpr uint32_t kBufferBytes = kFramesPerBuffer * kBytesPerFrame;          // 2048

}  // namespace dizide
