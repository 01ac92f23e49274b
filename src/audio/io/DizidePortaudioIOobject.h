// SPDX-License-Identifier: MIT
// TDizidePortAudioIO: the player. A TBasicPortAudioIO that owns the loaded
// file and supplies the stream callback PlayerCallback. The stream runs from
// construction to destruction; Play and Stop only switch whether each
// callback copies the next 2048-byte buffer of the file to the output or
// passes the stream's input (or silence) through.
//
// Threads: every Player_ operation runs on the GUI thread; PlayerCallback
// and FillOutputBuffer run on PortAudio's thread. They share only atomics
// (Playing, PassEnded, the file's PlayPos, Finished and RepeatPlay, CpuLoad,
// StreamTime and its origin, CallbackBusy), the LastOutputBuffer hand-over
// and StreamWake. The file's block is replaced only by a load, which the
// window starts only while the player does not play.
//
// Log lines from the callback reach the window through the application's
// queue, in order with the posted messages (QueueLogMsg): the main window
// receives them on the GUI thread (see TMainWindowRole).
#pragma once

#include <portaudio.h>
#include <sndfile.h>

#include <QObject>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "audio/file/AudioFileObject.h"
#include "audio/io/BasicPortAudioIOobject.h"

namespace dizide {

// The state the stream callback reads. A base of the player constructed
// before TBasicPortAudioIO, whose constructor already starts the stream.
struct TPlayerState {
  // True while the player plays. Written by the GUI thread.
  std::atomic<bool> Playing{false};
  // A pass ended without repeat: until the window stops the player the
  // callback outputs what it outputs while stopped, so the file's start is
  // never heard after its end however late the window reacts. Set by the
  // audio thread at the end, cleared by Player_Start. Kept apart from
  // Finished, which only the window's stop path clears: Play after the end
  // always starts a new pass.
  std::atomic<bool> PassEnded{false};
  // The loaded file; released by the player after its stream has stopped.
  std::unique_ptr<TSimpleAudioFile> AudioFile = std::make_unique<TSimpleAudioFile>();
};

class TDizidePortAudioIO : public TPlayerState, public TBasicPortAudioIO {
 public:
  // owner (may be null) destroys the player as its QObject parent. The
  // window passes PlayerCallback; stream type 0 (two input channels).
  TDizidePortAudioIO(QObject* owner, PaStreamCallback* callback);
  // Stops and closes the stream before the file goes.
  ~TDizidePortAudioIO() override;

  // Plays from the position, also after the end of a pass.
  void Player_Start();
  // Keeps the position: the next start resumes there. Once it returns no
  // fill moves the position any more, so Player_BufferPos is where it resumes.
  void Player_Stop();
  void Player_Rewind();  // to buffer 0, while not playing
  // Index of the buffer that plays next; 0 while nothing is loaded.
  uint32_t Player_BufferPos() const;
  // Moves to buffer n, playing or not: one store of the position, which
  // the callback's advance past the buffer it plays never undoes, so that
  // the next buffer it plays is buffer n. Nothing happens while nothing is
  // loaded or when n lies beyond the last buffer.
  void Player_SetBufferPos(uint32_t n);
  bool Player_Finished() const;
  void Player_SetFinished(bool value);
  bool Player_RepeatPlay() const;
  void Player_SetRepeatPlay(bool value);
  // The buffer that plays next; null while nothing is loaded.
  const int16_t* Player_CurrentBuffer() const;
  uint32_t Player_LastBuffer() const;
  // Loads at PA_SampleRate; 0 means loaded. Only while not playing.
  // progress hears the load between its chunks and may cancel it.
  int32_t Player_LoadFile(const std::string& fileName, const TLoadProgressSink& progress = {});
  // How the last load ended: Ok, or why it failed.
  const TLoadOutcome& Player_LastLoad() const;
  uint64_t Player_FileLoadTime() const;    // milliseconds
  uint32_t Player_FileSampleRate() const;  // Hz, before any conversion
  uint32_t Player_FramesPerBuffer() const;
  void Player_GetSfInfo(SF_INFO& info) const;
  void Player_SampleRateLibVersion(std::string& text) const;

 private:
  // Stop, start, rewind, seek and load wait for a fill that began before
  // Playing was cleared, so that it neither reads a freed block nor moves
  // a stopped or new position, nor ends the new pass. A fill still running
  // after 2 s is logged, and the operation goes on.
  void WaitForRunningFill() const;
};

// The stream callback (PortAudio's thread). Records CPU load and the time
// since the stream's first callback, reports non-zero status flags (posted
// LM_STATUSFLAGS and a queued log line), fills the output, publishes it
// into LastOutputBuffer and posts LM_STREAMCHANGE when StreamWake is due. Always returns paContinue. No path takes a lock,
// allocates or waits: the reports go through the application's
// preallocated queue, which drops and counts what does not fit.
int PlayerCallback(const void* input, void* output, unsigned long frameCount,
                   const PaStreamCallbackTimeInfo* timeInfo, PaStreamCallbackFlags statusFlags,
                   void* userData);

// One buffer into output: the file's next buffer while playing and the pass
// has not ended, else the input, else the stream's silence; advances,
// rewinds or ends the pass.
void FillOutputBuffer(TPlayerState& player, const TPortaudioConfig& config, const void* input,
                      void* output);

// True while a fill runs. Written by the audio thread.
extern std::atomic<bool> CallbackBusy;

// Any thread, the audio thread too: queues text (cut after 127 bytes) as one
// log line for the window and returns at once, without a lock or an
// allocation.
void QueueLogMsg(std::string_view text);

}  // namespace dizide
