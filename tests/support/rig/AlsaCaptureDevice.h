// SPDX-License-Identifier: MIT
// The ALSA capture device of the rig: ALSA's "default" device plays into a
// capture that the test reads back sample for sample, and records from a
// file of the test's choice (silence by default).
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "audio/buffer/BufferFormat.h"
#include "support/rig/AudioEnvironment.h"

namespace dizide::test {

class TAlsaCaptureDevice {
 public:
  // What ALSA's plug and file layers and the FIFO hold back: once this much
  // more has been read after a sound was played, all of it has arrived.
  static constexpr std::size_t kLagBytes = 256 * kBufferBytes;

  struct TOptions {
    // Raw S16_LE stereo that the device's input delivers; /dev/zero is silence.
    std::string InFile = "/dev/zero";
    // Pause between two reads of the capture: the pace of the stream.
    std::chrono::microseconds ReadPause{1000};
    // The most one read takes: one buffer paces the stream a buffer at a time.
    std::size_t ReadBytes = kBufferBytes;
    // The capture keeps at most this many bytes; the rest is read and dropped.
    std::size_t MaxBytes = 64u << 20;
    // Runs on the reader thread for every sample read, in order, so that a
    // test can check a capture too long to keep.
    std::function<void(int16_t sample)> OnSample{};
  };

  // Writes the .asoundrc into a fresh HOME, makes out.raw a FIFO and starts
  // the reader thread that drains it. Sets this process's environment for
  // PortAudio (HOME, JACK_NO_START_SERVER=1, no JACK_DEFAULT_SERVER).
  TAlsaCaptureDevice();
  explicit TAlsaCaptureDevice(TOptions options);
  // Stops the reader thread. Destroy the PortAudio stream first: a stream
  // whose capture is not drained any more blocks in its next write.
  ~TAlsaCaptureDevice();
  TAlsaCaptureDevice(const TAlsaCaptureDevice&) = delete;
  TAlsaCaptureDevice& operator=(const TAlsaCaptureDevice&) = delete;

  const TAudioEnvironment& Environment() const { return FEnvironment; }

  // hook runs on the reader thread before each read, while the stream waits
  // for that read. Once this returns, the previous hook runs no more, so a
  // test clears it (an empty function) before it destroys what the hook uses.
  void SetBeforeRead(std::function<void()> hook);

  // Bytes read from the capture so far (also those dropped beyond MaxBytes).
  std::size_t BytesRead() const { return FBytesRead.load(); }

  // Waits until at least bytes have been read, up to timeout; true if so.
  bool WaitForBytes(std::size_t bytes, std::chrono::milliseconds timeout) const;

  // Waits until the lag more than now has been read, up to timeout; true if
  // so. Then all that was played before the call has arrived in the capture.
  bool WaitForPlayed(std::chrono::milliseconds timeout) const;

  // Waits until the capture holds a sound (a frame that is not silent) and
  // bytes more from its start on, and the lag after them, up to timeout;
  // true if so. For a program whose start takes however long it takes.
  bool WaitForSoundOf(std::size_t bytes, std::chrono::milliseconds timeout) const;

  // The capture kept so far: interleaved stereo samples, left first.
  std::vector<int16_t> Samples() const;

 private:
  void ReadLoop();
  void Keep(const uint8_t* data, std::size_t count);
  void HandOver(const uint8_t* data, std::size_t count);
  // Steps from (a byte offset into the capture, at a frame's start) over
  // the silent frames kept so far; true once it stands at a frame that is
  // not silent. A later call goes on from there.
  bool SoundFrom(std::size_t& from) const;

  TOptions FOptions;
  TAudioEnvironment FEnvironment;
  int FFd = -1;
  std::mutex FHookLock;                 // held while the hook runs
  std::function<void()> FBeforeRead;    // guarded by FHookLock
  std::atomic<bool> FStop{false};       // written by the thread that destroys the rig
  std::atomic<std::size_t> FBytesRead{0};  // written by the reader thread
  // Reader thread only: the low byte of a sample whose high byte comes with
  // the next read.
  std::optional<uint8_t> FLowByte;
  mutable std::mutex FCaptureLock;
  std::vector<uint8_t> FCapture;        // guarded by FCaptureLock
  std::thread FReader;
};

// Index of the first frame of interleaved stereo samples that is not
// silent, or samples.size() / 2 when all are zero.
std::size_t FirstNonSilentFrame(const std::vector<int16_t>& samples);

// samples without the frames in which both channels are 0: what was played,
// with the stream's silence (leading, and while stopped) taken out.
std::vector<int16_t> WithoutSilentFrames(std::span<const int16_t> samples);

}  // namespace dizide::test
