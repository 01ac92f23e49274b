// SPDX-License-Identifier: MIT
#include "support/rig/AlsaCaptureDevice.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "support/Deadline.h"
#include "support/rig/RigProcess.h"

namespace dizide::test {
namespace {

// Drains the FIFO that ALSA's file plug-in writes to, on a reader thread of its own, and keeps
// what was played for the test to inspect. Each block goes to OnSample, then into the capped
// capture, and then into the byte count that the waits poll. The hook, the capture and the count
// are shared between threads: the first two have a mutex each, the count is atomic. The free
// functions at the end work on a finished copy of interleaved stereo samples.
constexpr int kPollTimeoutMs = 50;  // how often the reader looks at its stop flag

}  // namespace

TAlsaCaptureDevice::TAlsaCaptureDevice() : TAlsaCaptureDevice(TOptions{}) {}

TAlsaCaptureDevice::TAlsaCaptureDevice(TOptions options) : FOptions(std::move(options)) {
  if (RunRig({"alsa", FEnvironment.Home(), FOptions.InFile}) != 0) {
    throw std::runtime_error("audio rig: cannot write the ALSA capture .asoundrc");
  }
  const std::string capture = FEnvironment.File("out.raw");
  if (mkfifo(capture.c_str(), 0600) != 0) {
    throw std::runtime_error("audio rig: mkfifo " + capture + ": " + std::strerror(errno));
  }
  // Opened for reading before anyone writes, without waiting for a writer:
  // ALSA's file plug-in then opens it for writing at once, however often.
  FFd = open(capture.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (FFd < 0) throw std::runtime_error("audio rig: open " + capture + ": " + std::strerror(errno));
  // Started last: the reader uses FFd at once, and a constructor that throws earlier leaves no
  // thread to join.
  FReader = std::thread(&TAlsaCaptureDevice::ReadLoop, this);
}

TAlsaCaptureDevice::~TAlsaCaptureDevice() {
  FStop.store(true);
  // The descriptor may be closed only after the join, because the reader polls it until it sees
  // FStop, up to kPollTimeoutMs later when the FIFO is quiet.
  FReader.join();
  close(FFd);
}

void TAlsaCaptureDevice::SetBeforeRead(std::function<void()> hook) {
  // Waits for a hook that is running, since the reader holds this lock during the call; a hook
  // that called this itself would deadlock.
  std::lock_guard<std::mutex> guard(FHookLock);
  FBeforeRead = std::move(hook);
}

bool TAlsaCaptureDevice::WaitForBytes(std::size_t bytes, std::chrono::milliseconds timeout) const {
  return PollUntil([&] { return FBytesRead.load() >= bytes; }, timeout);
}

bool TAlsaCaptureDevice::WaitForPlayed(std::chrono::milliseconds timeout) const {
  return WaitForBytes(BytesRead() + kLagBytes, timeout);
}

bool TAlsaCaptureDevice::WaitForSoundOf(std::size_t bytes, std::chrono::milliseconds timeout) const {
  // Started before the first wait, so that both waits share one timeout.
  const TDeadline deadline(timeout);
  // Kept between polls, so each poll scans only frames that have not been checked yet.
  std::size_t soundStart = 0;  // in bytes
  const bool sounded = PollUntil([&] { return SoundFrom(soundStart); }, timeout, std::chrono::milliseconds(20));
  return sounded && WaitForBytes(soundStart + bytes + kLagBytes, deadline.Left(timeout));
}

bool TAlsaCaptureDevice::SoundFrom(std::size_t& from) const {
  constexpr std::size_t kFrameBytes = 2 * sizeof(int16_t);
  std::lock_guard<std::mutex> guard(FCaptureLock);
  // A frame is 4 bytes; one that has only partly arrived is left for the next call.
  for (; from + kFrameBytes <= FCapture.size(); from += kFrameBytes) {
    const auto frame = FCapture.begin() + static_cast<std::ptrdiff_t>(from);
    if (std::any_of(frame, frame + kFrameBytes, [](uint8_t byte) { return byte != 0; })) return true;
  }
  return false;
}

std::vector<int16_t> TAlsaCaptureDevice::Samples() const {
  std::lock_guard<std::mutex> guard(FCaptureLock);
  // The division drops half a sample at the end: 7 bytes give 3 samples.
  std::vector<int16_t> samples(FCapture.size() / sizeof(int16_t));
  // An empty capture has no data to copy from: memcpy must not see null.
  if (!samples.empty()) std::memcpy(samples.data(), FCapture.data(), samples.size() * sizeof(int16_t));
  return samples;
}

void TAlsaCaptureDevice::ReadLoop() {
  std::vector<uint8_t> block(FOptions.ReadBytes);
  while (!FStop.load()) {
    {
      // The hook runs on every pass, also on those that then find nothing to read.
      std::lock_guard<std::mutex> guard(FHookLock);
      if (FBeforeRead) FBeforeRead();
    }
    pollfd p{FFd, POLLIN, 0};
    // After a hang-up poll returns at once instead of waiting, so without the short sleep this
    // loop would spin until a writer opens the FIFO again.
    if (poll(&p, 1, kPollTimeoutMs) <= 0 || (p.revents & POLLIN) == 0) {
      // Nothing to read: no writer yet, or the writer has closed (POLLHUP).
      if ((p.revents & POLLHUP) != 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      continue;
    }
    const ssize_t n = read(FFd, block.data(), block.size());
    if (n <= 0) continue;
    HandOver(block.data(), static_cast<std::size_t>(n));
    Keep(block.data(), static_cast<std::size_t>(n));
    // Counted last: whoever sees the new count finds these bytes already handed over and, up to
    // MaxBytes, in the capture.
    FBytesRead.fetch_add(static_cast<std::size_t>(n));
    // While the reader sleeps the FIFO can fill up, which blocks the writer and so paces the
    // stream.
    std::this_thread::sleep_for(FOptions.ReadPause);
  }
}

void TAlsaCaptureDevice::Keep(const uint8_t* data, std::size_t count) {
  std::lock_guard<std::mutex> guard(FCaptureLock);
  // The min keeps the unsigned subtraction from wrapping. With MaxBytes 10 and 8 bytes kept, room
  // is 2, so a block of 5 adds its first 2 bytes.
  const std::size_t room = FOptions.MaxBytes - std::min(FOptions.MaxBytes, FCapture.size());
  FCapture.insert(FCapture.end(), data, data + std::min(room, count));
}

// S16_LE samples to OnSample; a read may end inside a sample.
void TAlsaCaptureDevice::HandOver(const uint8_t* data, std::size_t count) {
  if (!FOptions.OnSample) return;
  for (std::size_t i = 0; i < count; ++i) {
    if (!FLowByte) {
      FLowByte = data[i];
      continue;
    }
    // Low byte first: 0x34 then 0x12 gives 0x1234, and 0xFF twice gives -1.
    FOptions.OnSample(static_cast<int16_t>(*FLowByte | (data[i] << 8)));
    FLowByte.reset();
  }
}

std::size_t FirstNonSilentFrame(const std::vector<int16_t>& samples) {
  // Steps by whole frames and ignores an unpaired last sample: {0, 0, 0, 5} gives frame 1.
  for (std::size_t i = 0; i + 1 < samples.size(); i += 2) {
    if (samples[i] != 0 || samples[i + 1] != 0) return i / 2;
  }
  return samples.size() / 2;
}

std::vector<int16_t> WithoutSilentFrames(std::span<const int16_t> samples) {
  std::vector<int16_t> sound;
  for (std::size_t i = 0; i + 1 < samples.size(); i += 2) {
    // Silence in the middle goes too, so positions in the result no longer tell when a frame was
    // played.
    if (samples[i] == 0 && samples[i + 1] == 0) continue;
    sound.push_back(samples[i]);
    sound.push_back(samples[i + 1]);
  }
  return sound;
}

}  // namespace dizide::test
