// SPDX-License-Identifier: MIT
// What the player tests stand in for: the main window that receives posted
// messages and log lines (delivered by the waits of EventLoopWait.h), the
// message box, and a WAV whose every buffer is told apart from silence and
// from every other buffer.
#pragma once

#include <gtest/gtest.h>

#include <QObject>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "audio/io/DizidePortaudioIOobject.h"
#include "platform/MainWindowRole.h"
#include "platform/MessageBox.h"
#include "platform/WindowMessages.h"
#include "support/EventLoopWait.h"
#include "support/TempDir.h"
#include "support/rig/AudioRig.h"

namespace dizide::test {

struct TPostedMessage {
  uint32_t Msg;
  WPARAM WParam;
  LPARAM LParam;
  bool operator==(const TPostedMessage&) const = default;
};

// The application's main window for the test: records the messages posted
// to it and the log lines queued for it, and the texts of message boxes.
class TMainWindowStandIn : public QObject {
 public:
  TMainWindowStandIn();

  std::vector<TPostedMessage> Messages;  // GUI thread
  std::vector<std::string> LogLines;     // GUI thread
  std::vector<std::string> MessageBoxes; // GUI thread

  int Count(uint32_t msg) const;

 protected:
  bool event(QEvent* e) override;

 private:
  TMainWindowRole FMainWindow;
  TScopedMessageSink FBoxes;
};

// Writes a 44100 Hz stereo WAV of frames NonSilentSample frames.
void WritePlayerWav(const std::string& path, int64_t frames);

// Matches the capture from sample on: skips silent frames, then compares up
// to maxBuffers buffers of the block, starting at buffer first and wrapping
// after numBuffers. Returns how many matched and moves sample past them.
std::size_t MatchBuffers(const std::vector<int16_t>& capture, std::size_t& sample,
                         const int16_t* block, uint32_t numBuffers, uint32_t first,
                         std::size_t maxBuffers = SIZE_MAX);

// True when every sample from sample on is 0.
bool SilentFrom(const std::vector<int16_t>& capture, std::size_t sample);

// The file the capture tests play: 40 whole buffers and a partial one,
// which is not played.
constexpr uint32_t kFileBuffers = 40;
constexpr int64_t kFileFrames = kFileBuffers * kFramesPerBuffer + 100;
constexpr std::chrono::seconds kTimeout{30};  // of every wait of a capture test

// Stops the player and waits (bounded) until no fill runs: afterwards the
// position is the exact count of buffers played.
void StopAndSettle(TDizidePortAudioIO& player);

// The window's part at the end of the data, as a rule for Play: once the
// player has finished, stops it and settles, and sets stopped.
std::function<void(TDizidePortAudioIO&)> StopAtTheEnd(std::atomic<bool>& stopped);

// A player that plays into the paced ALSA capture device, beside the
// stand-in main window.
class TPlayerOnCaptureTest : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Starts playing under rule, which runs before each read of the capture,
  // and runs the event loop until done holds; true if it held in time.
  bool Play(std::function<void(TDizidePortAudioIO&)> rule, const std::function<bool()>& done);

  // Read a little at a time, so that a rule run between two reads sees the
  // stream at a pace it can follow. Before the player: the stream goes first.
  TAlsaCaptureDevice Alsa{{.ReadPause = std::chrono::milliseconds(2)}};
  TTempDir Dir;
  TMainWindowStandIn Window;
  std::unique_ptr<TDizidePortAudioIO> Player;
};

}  // namespace dizide::test
