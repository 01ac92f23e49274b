// SPDX-License-Identifier: MIT
// TBasicPortAudioIO: the one object through which the program uses
// PortAudio. It initialises PortAudio when constructed, picks a host API
// and its first input-capable and first output-capable devices, opens and
// starts one callback stream of interleaved 16-bit frames, stops and closes
// it on request and terminates PortAudio when destroyed. It also formats the
// lines that describe PortAudio, the CPU load and the stream time.
//
// It produces no audio itself: the stream callback is handed to the
// constructor and gets the object as its user data. Every operation runs on
// the GUI thread; the callback runs on PortAudio's thread and may read
// Stream, FramesPerCallback and SilenceBuffer and write CpuLoad, StreamTime,
// StreamTimeOrigin and CallbackCount. The configuration changes only while
// no stream runs.
#pragma once

#include <portaudio.h>

#include <QObject>
#include <atomic>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "audio/buffer/BufferFormat.h"
#include "audio/io/PortAudioSession.h"

namespace dizide {

// All stream state. Public: the device selector writes HostAPI, HostAPIName
// and InputDevice directly.
struct TPortaudioConfig {
  PaStreamCallback* StreamCallback = nullptr;  // the constructor's callback
  // The open stream; null while none is open, also after a failed
  // Pa_OpenStream. Written by the GUI thread while the callback cannot run,
  // read by the callback for its CPU-load query.
  std::atomic<PaStream*> Stream{nullptr};
  PaStreamParameters InputParameters{};
  PaStreamParameters OutputParameters{};
  // From a successful PA_open_and_start_Stream until the next
  // PA_stop_and_close_Stream. GUI thread only.
  bool IsRunning = false;
  // Successful PA_open_and_start_Stream calls so far: tells one running
  // stream from the next. GUI thread only.
  uint64_t StreamsStarted = 0;
  // The running stream has lost its device (see TStreamWatch): it is
  // aborted rather than stopped, since a stop would wait for buffers the
  // device no longer takes. Cleared by each start. GUI thread only.
  bool StreamLost = false;
  uint8_t StreamType = 0;                // 1: ask for all input channels of the device
  int32_t DeviceNumInputChannels = 2;    // of the input device of the last selection
  int32_t DeviceNumOutputChannels = 2;   // of the output device of the last selection
  uint32_t SampleRate = 44100;           // Hz: 44100, or 48000 when 44100 is refused
  int32_t FramesPerCallback = kFramesPerBuffer;  // frames per buffer asked of PortAudio
  int32_t HostAPI = -1;                  // PortAudio host-API index, -1 before a selection
  std::string HostAPIName;               // exactly as PortAudio gives it
  int32_t HostAPIcount = -1;             // Pa_GetHostApiCount at the last selection
  int32_t InputDevice = -1;              // PortAudio device index, -1 = no input
  int32_t OutputDevice = -1;             // PortAudio device index, -1 = none
  int32_t HostAPIDeviceCount = 0;        // devices of the host API in use
  // One callback of 16-bit stereo silence (FramesPerCallback frames),
  // allocated once so that the callback never allocates to be silent.
  std::vector<uint8_t> SilenceBuffer;
  // The stream's CPU load as a fraction, 1.0 = 100 %. Written by the callback.
  std::atomic<double> CpuLoad{0.0};
  // Whole seconds since the running stream's first callback. Written by the
  // callback; 0 again before each start.
  std::atomic<uint32_t> StreamTime{0};
  // PortAudio's time of the running stream's first callback in seconds, the
  // origin of StreamTime; NaN until that callback. Written by the callback,
  // and by PA_open_and_start_Stream before the stream starts.
  std::atomic<double> StreamTimeOrigin{std::numeric_limits<double>::quiet_NaN()};
  // Callbacks of every stream so far. A count that stops while the stream
  // runs tells that the device stopped calling back. Written by the
  // callback.
  std::atomic<uint64_t> CallbackCount{0};
};

class TBasicPortAudioIO : public QObject {
 public:
  // owner (may be null) destroys the object as its QObject parent. When the
  // constructor returns the stream runs, if PortAudio allowed it; messages
  // say what failed. callbackState is what the callback works on besides
  // this object (see CallbackState).
  TBasicPortAudioIO(QObject* owner, PaStreamCallback* callback, uint8_t streamType,
                    void* callbackState = nullptr);
  ~TBasicPortAudioIO() override;
  TBasicPortAudioIO(const TBasicPortAudioIO&) = delete;
  TBasicPortAudioIO& operator=(const TBasicPortAudioIO&) = delete;

  void PA_InitConfig();
  void PA_SelectDefaultHostAPI();
  // 0, or -1 when the host API has no devices (devices left as they were).
  int32_t PA_SelectHostAPI(int32_t hostApi);
  // Always 0.
  int32_t PA_SetStreamDefaults(int32_t sampleRate);
  // 0 when running; a PortAudio error code, or -2 without an output device.
  int32_t PA_open_and_start_Stream();
  // The code of Pa_CloseStream. Only while a stream is open.
  int32_t PA_stop_and_close_Stream();
  // While no stream runs: terminates PortAudio and initialises it again, so
  // that the host APIs and devices present now are listed (a JACK server or
  // a USB device that appeared since). The host API in use and its devices
  // are kept, by name, where they still exist; in place of a host API that
  // has gone or has no devices comes the default one with its first
  // devices.
  void PA_RescanDevices();

  std::string PA_GetVersionIntLine() const;
  std::string PA_GetVersionTextLine() const;
  std::string PA_GetHostAPIcountLine() const;
  std::string PA_GetHostAPIList() const;
  std::string PA_GetHostAPIName(int32_t hostApi) const;
  std::string PA_GetDeviceName(int32_t device) const;
  std::string PA_GetLastHostErrorText() const;
  // -1 when PortAudio has no information on the host API.
  int32_t PA_GetHostAPIDeviceCount(int32_t hostApi) const;
  int32_t PA_GetDeviceIndex(int32_t hostApi, int32_t hostApiDevice) const;
  // 0 when PortAudio has no information on the device.
  int32_t PA_GetDeviceMaxInputChannels(int32_t device) const;
  int32_t PA_GetDeviceMaxOutputChannels(int32_t device) const;

  // Published properties.
  bool PA_IsRunning() const { return PAConfig.IsRunning; }
  int32_t PA_DeviceNumInputChannels() const { return PAConfig.DeviceNumInputChannels; }
  int32_t PA_DeviceNumOutputChannels() const { return PAConfig.DeviceNumOutputChannels; }
  uint32_t PA_SampleRate() const { return PAConfig.SampleRate; }
  int32_t PA_FramesPerCallback() const { return PAConfig.FramesPerCallback; }
  int32_t PA_HostAPIcount() const { return PAConfig.HostAPIcount; }
  uint8_t PA_StreamType() const { return PAConfig.StreamType; }
  void PA_SetStreamType(uint8_t value) { PAConfig.StreamType = value; }
  // Writing selects nothing by itself; PA_SelectHostAPI does.
  int32_t PA_HostAPI() const { return PAConfig.HostAPI; }
  void PA_SetHostAPI(int32_t value) { PAConfig.HostAPI = value; }
  uint8_t PA_ActiveStereoInput() const { return ActiveStereoInput; }
  void PA_SetActiveStereoInput(uint8_t value) { ActiveStereoInput = value; }
  // Device indices take effect at the next open.
  int32_t PA_InputDevice() const { return PAConfig.InputDevice; }
  void PA_SetInputDevice(int32_t value) { PAConfig.InputDevice = value; }
  int32_t PA_OutputDevice() const { return PAConfig.OutputDevice; }
  void PA_SetOutputDevice(int32_t value) { PAConfig.OutputDevice = value; }
  // "12,3 %": the CPU load in percent with one decimal and a decimal comma.
  std::string PA_CpuLoadStr() const;
  // "h:mm:ss" of StreamTime: the time since the stream started.
  std::string PA_TimeStr() const;
  // The JACK server the JACK host API was asked to join at the last
  // initialisation of PortAudio.
  const std::string& PA_JackServerName() const { return FSession.JackServerName(); }

  TPortaudioConfig PAConfig;
  uint8_t ActiveStereoInput = 0;  // read by nothing in the program
  // The state a derived class's callback reads, handed in by that class.
  // The stream starts inside this constructor, before a derived object is
  // built, so the callback must not cast its user data (this object) down
  // to the derived class; it reaches the derived state through this pointer
  // to an already constructed part instead. Null for a plain stream object.
  void* const CallbackState;

 protected:
  // For destructors: stops and closes an open stream, with the message of a
  // failure. A derived class whose callback reads its own members calls it
  // before they go; the base destructor then finds no stream.
  void StopStreamBeforeDestruction();

 private:
  using ChannelCountOf = int32_t (TBasicPortAudioIO::*)(int32_t device) const;
  // The first device of hostApi, in PortAudio's order, with channels by
  // channelsOf (and named name, when given), into device and channels; both
  // unchanged when there is none.
  void FindFirstDevice(int32_t hostApi, ChannelCountOf channelsOf, int32_t& device,
                       int32_t& channels, const std::string* name = nullptr) const;
  // PA_stop_and_close_Stream; abort drops what the device still holds
  // instead of waiting for it to be played.
  int32_t StopAndCloseStream(bool abort);
  // Closes a stream that opened but failed to start.
  void CloseStaleStream();
  int32_t CheckFormat(const PaStreamParameters* input, double sampleRate) const;

  // This object's initialisation of PortAudio, and how its streams and
  // PortAudio end (with JACK's rules).
  TPortAudioSession FSession;
};

// A result of the stream object's operations with what it means, for the
// user: "-9997 (Invalid sample rate)", PortAudio's own text beside its code.
std::string ErrorCodeText(int32_t code);

// t seconds as "h:mm:ss"; hours are neither wrapped at 24 nor padded.
std::string SecondsToTimeStr(uint32_t seconds);

}  // namespace dizide
