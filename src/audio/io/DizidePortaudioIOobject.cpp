// SPDX-License-Identifier: MIT
#include "audio/io/DizidePortaudioIOobject.h"

#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <thread>

#include "audio/buffer/BufferFormat.h"
#include "audio/buffer/LastOutputBuffer.h"
#include "audio/file/SampleRateConversion.h"
#include "audio/io/MainWindowMessages.h"
#include "audio/io/StatusFlags.h"
#include "audio/io/WakeOnChange.h"
#include "platform/Application.h"
#include "platform/WindowMessages.h"

namespace dizide {

std::atomic<bool> CallbackBusy{false};

namespace {

constexpr uint8_t kPlayerStreamType = 0;       // two input channels whatever the device has

// Whole seconds since the stream's first callback. PortAudio's clock has an
// origin of its own on each host API (the epoch, the machine's start, the
// stream's start), so the first usable time of each started stream becomes
// the origin. Times PortAudio cannot sensibly give (not finite, before the
// origin, beyond 136 years after it) become 0.
uint32_t SecondsSinceStart(std::atomic<double>& origin, const PaStreamCallbackTimeInfo* timeInfo) {
  if (timeInfo == nullptr || !std::isfinite(timeInfo->currentTime)) return 0;
  double start = origin.load(std::memory_order_relaxed);
  if (std::isnan(start)) {
    start = timeInfo->currentTime;
    origin.store(start, std::memory_order_relaxed);
  }
  const double t = std::round(timeInfo->currentTime - start);
  if (!(t >= 0.0 && t <= std::numeric_limits<uint32_t>::max())) return 0;
  return static_cast<uint32_t>(t);
}

void PostToMainWindow(uint32_t msg, WPARAM wParam, LPARAM lParam) {
  const WindowHandle window = Application::MainFormHandle();
  if (window != 0) PostMessage(window, msg, wParam, lParam);
}

// Posts the flags to the window and queues their log line, both without
// allocating.
void ReportStatusFlags(PaStreamCallbackFlags flags, uint32_t streamTime) {
  PostToMainWindow(LM_STATUSFLAGS, static_cast<WPARAM>(flags), static_cast<LPARAM>(streamTime));
  TStatusFlagsLine line;
  QueueLogMsg(StatusFlagsLine(flags, line));
}

// How long the GUI thread waits for a running fill. A fill copies one
// buffer, a few microseconds of work: only an audio thread held up far
// beyond any scheduling delay (stopped in a debugger, say) lasts this long,
// and the GUI thread then goes on rather than hang.
constexpr auto kFillWaitLimit = std::chrono::seconds(2);
constexpr char kFillWaitExceeded[] =
    "The audio callback did not finish its buffer within 2 s: the player went on without waiting for it";

// Index of the buffer at pos, counted from the start of the block.
uint32_t BufferIndex(const int16_t* data, const int16_t* pos) {
  return static_cast<uint32_t>((pos - data) / kSamplesPerBuffer);
}

}  // namespace

TDizidePortAudioIO::TDizidePortAudioIO(QObject* owner, PaStreamCallback* callback)
    : TPlayerState(),
      TBasicPortAudioIO(owner, callback, kPlayerStreamType, static_cast<TPlayerState*>(this)) {}

TDizidePortAudioIO::~TDizidePortAudioIO() {
  // The callback reads AudioFile while playing: stop the stream before it goes.
  StopStreamBeforeDestruction();
  AudioFile.reset();
}

void TDizidePortAudioIO::WaitForRunningFill() const {
  // Called while Playing is false. A fill that began before it was cleared
  // may still copy from the block and move PlayPos; once CallbackBusy reads
  // clear, no fill uses either until the next Player_Start.
  const auto deadline = std::chrono::steady_clock::now() + kFillWaitLimit;
  while (CallbackBusy.load()) {
    if (std::chrono::steady_clock::now() >= deadline) {
      QueueLogMsg(kFillWaitExceeded);
      return;
    }
    std::this_thread::yield();
  }
}

void TDizidePortAudioIO::Player_Start() {
  WaitForRunningFill();
  PassEnded.store(false);
  Playing.store(true);
}

void TDizidePortAudioIO::Player_Stop() {
  Playing.store(false);
  WaitForRunningFill();
}

void TDizidePortAudioIO::Player_Rewind() {
  WaitForRunningFill();
  AudioFile->AudioData.PlayPos.store(AudioFile->AudioData.Data.get());
}

uint32_t TDizidePortAudioIO::Player_BufferPos() const {
  const TAudioFileInt16& audio = AudioFile->AudioData;
  if (audio.Data == nullptr) return 0;
  return BufferIndex(audio.Data.get(), audio.PlayPos.load());
}

void TDizidePortAudioIO::Player_SetBufferPos(uint32_t n) {
  TAudioFileInt16& audio = AudioFile->AudioData;
  // A position beyond the block would make the callback read past its end.
  if (audio.Data == nullptr || n > static_cast<uint32_t>(audio.LastBuffer)) return;
  WaitForRunningFill();
  audio.PlayPos.store(audio.Data.get() + static_cast<std::ptrdiff_t>(n) * kSamplesPerBuffer);
}

bool TDizidePortAudioIO::Player_Finished() const { return AudioFile->Finished.load(); }

void TDizidePortAudioIO::Player_SetFinished(bool value) { AudioFile->Finished.store(value); }

bool TDizidePortAudioIO::Player_RepeatPlay() const { return AudioFile->RepeatPlay.load(); }

void TDizidePortAudioIO::Player_SetRepeatPlay(bool value) { AudioFile->RepeatPlay.store(value); }

const int16_t* TDizidePortAudioIO::Player_CurrentBuffer() const {
  return AudioFile->AudioData.PlayPos.load();
}

uint32_t TDizidePortAudioIO::Player_LastBuffer() const {
  return static_cast<uint32_t>(AudioFile->AudioData.LastBuffer);
}

int32_t TDizidePortAudioIO::Player_LoadFile(const std::string& fileName, const TLoadProgressSink& progress) {
  WaitForRunningFill();
  return AudioFile->LoadFile(fileName, PA_SampleRate(), progress);
}

const TLoadOutcome& TDizidePortAudioIO::Player_LastLoad() const { return AudioFile->LastLoad; }

uint64_t TDizidePortAudioIO::Player_FileLoadTime() const { return AudioFile->FileLoadTime; }

uint32_t TDizidePortAudioIO::Player_FileSampleRate() const {
  return static_cast<uint32_t>(AudioFile->FileSampleRate);
}

uint32_t TDizidePortAudioIO::Player_FramesPerBuffer() const {
  return static_cast<uint32_t>(AudioFile->RingBuffer.GetFramesPerBuffer());
}

void TDizidePortAudioIO::Player_GetSfInfo(SF_INFO& info) const { info = AudioFile->SoundInfo; }

void TDizidePortAudioIO::Player_SampleRateLibVersion(std::string& text) const {
  text = "SampleRate.dll Version = " + GetSampleRateVersion();
}

// Runs on PortAudio's thread: no lock, no allocation, no waiting, on every
// path. What it reports (status flags, the end of a pass) goes into the GUI
// thread's preallocated queue, which refuses an entry when full.
int PlayerCallback(const void* input, void* output, unsigned long /*frameCount*/,
                   const PaStreamCallbackTimeInfo* timeInfo, PaStreamCallbackFlags statusFlags,
                   void* userData) {
  // The stream starts inside the base constructor, so this may run before
  // the player's own constructor: the player's part is reached through the
  // state it handed to the base (a base of its own, built first), never by
  // casting the stream object down.
  auto* stream = static_cast<TBasicPortAudioIO*>(userData);
  uint32_t streamTime = 0;
  if (stream != nullptr) {
    stream->PAConfig.CallbackCount.fetch_add(1, std::memory_order_relaxed);
    stream->PAConfig.CpuLoad.store(Pa_GetStreamCpuLoad(stream->PAConfig.Stream.load()),
                                   std::memory_order_relaxed);
    streamTime = SecondsSinceStart(stream->PAConfig.StreamTimeOrigin, timeInfo);
    stream->PAConfig.StreamTime.store(streamTime, std::memory_order_relaxed);
  }
  if (statusFlags != 0) ReportStatusFlags(statusFlags, streamTime);

  // Sequentially consistent with the Playing load in the fill: a load that
  // sees CallbackBusy clear after Player_Stop knows no fill uses the block.
  if (!CallbackBusy.exchange(true)) {
    if (stream != nullptr && stream->CallbackState != nullptr) {
      FillOutputBuffer(*static_cast<TPlayerState*>(stream->CallbackState), stream->PAConfig, input,
                       output);
    }
    const auto* sent = static_cast<const int16_t*>(output);
    LastOutputBuffer.Publish(sent);
    CallbackBusy.store(false, std::memory_order_release);
    if (StreamWake.Due(sent, streamTime)) PostToMainWindow(LM_STREAMCHANGE, 0, 0);
  }
  return paContinue;
}

void FillOutputBuffer(TPlayerState& player, const TPortaudioConfig& config, const void* input,
                      void* output) {
  TAudioFileInt16& audio = player.AudioFile->AudioData;
  // Sees a load or seek the GUI thread made before Player_Start, and the
  // PassEnded it cleared there.
  const bool playing = player.Playing.load() && !player.PassEnded.load(std::memory_order_relaxed);
  int16_t* pos = audio.PlayPos.load(std::memory_order_relaxed);

  const void* source = config.SilenceBuffer.data();
  if (playing && pos != nullptr) {
    source = pos;
  } else if (input != nullptr) {
    source = input;
  }
  std::memcpy(output, source, static_cast<std::size_t>(config.FramesPerCallback) * kBytesPerFrame);

  if (!playing) return;
  int16_t* const data = audio.Data.get();
  if (data == nullptr) return;
  const bool last = BufferIndex(data, pos) >= static_cast<uint32_t>(audio.LastBuffer);
  // A seek stored since pos was read wins: the next buffer is the one it
  // chose, and the pass goes on.
  if (!audio.PlayPos.compare_exchange_strong(pos, last ? data : pos + kSamplesPerBuffer,
                                             std::memory_order_relaxed)) {
    return;
  }
  if (!last || player.AudioFile->RepeatPlay.load(std::memory_order_relaxed)) return;
  player.PassEnded.store(true, std::memory_order_relaxed);
  player.AudioFile->Finished.store(true, std::memory_order_release);
  PostToMainWindow(LM_ENDOFDATA, static_cast<WPARAM>(audio.Tag), 0);
}

void QueueLogMsg(std::string_view text) { Application::QueueLogLine(text); }

}  // namespace dizide
