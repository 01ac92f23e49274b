// SPDX-License-Identifier: MIT
#include "audio/io/BasicPortAudioIOobject.h"

#include <cmath>
#include <limits>

#include "platform/MessageBox.h"
#include "platform/TextCodec.h"

namespace dizide {
namespace {

constexpr uint32_t kPreferredRateHz = 44100;
constexpr uint32_t kFallbackRateHz = 48000;
constexpr int32_t kNoOutputDevice = -2;
constexpr char kNoOutputDeviceMessage[] =
    "Error: No (default) output device available. PortAudio finds no audio device to play on: "
    "connect one or start an audio server (JACK), then press the audio settings' button "
    "(\"Edit Audio Settings\" or \"Activate new Settings\").";

// PortAudio hands out C strings that may be null; null reads as empty.
std::string TextOf(const char* text) { return text != nullptr ? text : ""; }

std::string CheckRateMessage(uint32_t rate, int32_t code) {
  return "Error with " + std::to_string(rate) + " in PortAudioOpenStream " + ErrorCodeText(code);
}

// Shows "Error while " + what failed + its code and PortAudio's text.
void ShowFailure(const char* what, int32_t code) {
  ShowMessage(std::string("Error while ") + what + " = " + ErrorCodeText(code));
}

// Shows the message of a failed stop or close: call + the error's text and number.
void ShowStreamError(const char* call, PaError code) {
  ShowMessage(std::string(call) + " - Error message:\t" + TextOf(Pa_GetErrorText(code)) + " (" +
              std::to_string(code) + ")");
}

std::string TwoDigits(uint32_t value) {
  std::string text = std::to_string(value);
  if (value < 10) text.insert(text.begin(), '0');
  return text;
}

// Index of the host API named name, -1 when there is none.
int32_t HostApiNamed(const std::string& name) {
  for (int32_t i = 0; i < Pa_GetHostApiCount(); ++i) {
    const PaHostApiInfo* info = Pa_GetHostApiInfo(i);
    if (info != nullptr && TextOf(info->name) == name) return i;
  }
  return -1;
}

// Name of device as PortAudio gives it; empty when it has no information.
std::string DeviceNameOf(int32_t device) {
  const PaDeviceInfo* info = device >= 0 ? Pa_GetDeviceInfo(device) : nullptr;
  return info != nullptr ? TextOf(info->name) : "";
}

}  // namespace

TBasicPortAudioIO::TBasicPortAudioIO(QObject* owner, PaStreamCallback* callback, uint8_t streamType,
                                     void* callbackState)
    : QObject(owner), CallbackState(callbackState) {
  PAConfig.StreamCallback = callback;
  PAConfig.StreamType = streamType;
  if (const PaError r = FSession.Initialize(); r != paNoError) ShowFailure("Pa_Initialize()", r);
  PAConfig.IsRunning = false;
  PA_InitConfig();
  PA_SelectDefaultHostAPI();
  PA_SetStreamDefaults(kPreferredRateHz);
  // Without an output device the open has said so, and what to do.
  const int32_t result = PA_open_and_start_Stream();
  if (result != 0 && result != kNoOutputDevice) ShowFailure("PA_open_and_start_Stream()", result);
}

TBasicPortAudioIO::~TBasicPortAudioIO() {
  StopStreamBeforeDestruction();
  if (const PaError r = FSession.Terminate(); r != paNoError) ShowFailure("Pa_Terminate()", r);
}

// Aborted: the program does not wait for the device to play out what it
// holds. A device that has just lost its server (and is not yet known to be
// lost) would keep it waiting half a minute.
void TBasicPortAudioIO::StopStreamBeforeDestruction() {
  if (PAConfig.Stream.load() == nullptr) return;
  if (const int32_t r = StopAndCloseStream(true); r != 0) ShowFailure("PA_stop_and_close_Stream()", r);
}

void TBasicPortAudioIO::PA_InitConfig() {
  PAConfig.HostAPI = -1;
  PAConfig.HostAPIcount = -1;
  PAConfig.InputDevice = -1;
  PAConfig.OutputDevice = -1;
  PAConfig.DeviceNumInputChannels = 2;
  PAConfig.DeviceNumOutputChannels = 2;
  PAConfig.FramesPerCallback = kFramesPerBuffer;
  PAConfig.SilenceBuffer.assign(kBufferBytes, 0);
}

void TBasicPortAudioIO::PA_SelectDefaultHostAPI() { PA_SelectHostAPI(Pa_GetDefaultHostApi()); }

int32_t TBasicPortAudioIO::PA_SelectHostAPI(int32_t hostApi) {
  PAConfig.HostAPI = hostApi;
  PAConfig.HostAPIcount = Pa_GetHostApiCount();
  // No information (an invalid index, or PortAudio not initialised): a host
  // API without name and devices.
  const PaHostApiInfo* info = Pa_GetHostApiInfo(hostApi);
  PAConfig.HostAPIName = info != nullptr ? TextOf(info->name) : "";
  PAConfig.HostAPIDeviceCount = info != nullptr ? info->deviceCount : 0;
  if (PAConfig.HostAPIDeviceCount < 1) return -1;

  PAConfig.InputDevice = -1;
  FindFirstDevice(hostApi, &TBasicPortAudioIO::PA_GetDeviceMaxInputChannels, PAConfig.InputDevice,
                  PAConfig.DeviceNumInputChannels);
  // OutputDevice keeps its earlier value when no device has outputs.
  FindFirstDevice(hostApi, &TBasicPortAudioIO::PA_GetDeviceMaxOutputChannels, PAConfig.OutputDevice,
                  PAConfig.DeviceNumOutputChannels);
  return 0;
}

void TBasicPortAudioIO::FindFirstDevice(int32_t hostApi, ChannelCountOf channelsOf, int32_t& device,
                                        int32_t& channels, const std::string* name) const {
  for (int32_t i = 0; i < PAConfig.HostAPIDeviceCount; ++i) {
    const int32_t candidate = PA_GetDeviceIndex(hostApi, i);
    const int32_t count = (this->*channelsOf)(candidate);
    if (count > 0 && (name == nullptr || DeviceNameOf(candidate) == *name)) {
      device = candidate;
      channels = count;
      return;
    }
  }
}

int32_t TBasicPortAudioIO::PA_SetStreamDefaults(int32_t sampleRate) {
  PAConfig.SampleRate = static_cast<uint32_t>(sampleRate);
  for (PaStreamParameters* p : {&PAConfig.InputParameters, &PAConfig.OutputParameters}) {
    p->channelCount = 2;
    p->sampleFormat = paInt16;
    p->hostApiSpecificStreamInfo = nullptr;
  }
  PAConfig.FramesPerCallback = kFramesPerBuffer;
  return 0;
}

int32_t TBasicPortAudioIO::CheckFormat(const PaStreamParameters* input, double sampleRate) const {
  return Pa_IsFormatSupported(input, &PAConfig.OutputParameters, sampleRate);
}

int32_t TBasicPortAudioIO::PA_open_and_start_Stream() {
  // A stream that opened but failed to start is closed first, so that a
  // retry does not leak it.
  CloseStaleStream();

  // An input device that PortAudio knows nothing about is left out, as if
  // there were none.
  PAConfig.InputParameters.device = PAConfig.InputDevice;
  const PaDeviceInfo* inputInfo =
      PAConfig.InputDevice != -1 ? Pa_GetDeviceInfo(PAConfig.InputDevice) : nullptr;
  if (inputInfo != nullptr) {
    if (PAConfig.StreamType == 1) PAConfig.InputParameters.channelCount = inputInfo->maxInputChannels;
    PAConfig.InputParameters.suggestedLatency = inputInfo->defaultLowInputLatency;
  }
  const PaStreamParameters* input = inputInfo != nullptr ? &PAConfig.InputParameters : nullptr;

  // An output device without information cannot be opened either: it is
  // reported as no device.
  PAConfig.OutputParameters.device = PAConfig.OutputDevice;
  const PaDeviceInfo* outputInfo =
      PAConfig.OutputDevice != -1 ? Pa_GetDeviceInfo(PAConfig.OutputDevice) : nullptr;
  if (outputInfo == nullptr) {
    ShowMessage(kNoOutputDeviceMessage);
    return kNoOutputDevice;
  }
  PAConfig.OutputParameters.suggestedLatency = outputInfo->defaultLowOutputLatency;

  PAConfig.SampleRate = kPreferredRateHz;
  int32_t r = CheckFormat(input, kPreferredRateHz);
  if (r != 0) {
    ShowMessage(CheckRateMessage(kPreferredRateHz, r));
    PAConfig.SampleRate = kFallbackRateHz;
    r = CheckFormat(input, kFallbackRateHz);
    if (r != 0) {
      ShowMessage(CheckRateMessage(kFallbackRateHz, r));
      PAConfig.SampleRate = kPreferredRateHz;
      return r;
    }
  }

  PaStream* stream = nullptr;
  r = Pa_OpenStream(&stream, input, &PAConfig.OutputParameters, PAConfig.SampleRate,
                    static_cast<unsigned long>(PAConfig.FramesPerCallback), paClipOff,
                    PAConfig.StreamCallback, this);
  if (r != 0) return r;
  PAConfig.Stream.store(stream);
  // Each started stream counts its time from its own first callback.
  PAConfig.StreamTimeOrigin.store(std::numeric_limits<double>::quiet_NaN());
  PAConfig.StreamTime.store(0);
  r = Pa_StartStream(stream);
  if (r != 0) return r;
  PAConfig.IsRunning = true;
  PAConfig.StreamLost = false;
  ++PAConfig.StreamsStarted;
  return 0;
}

void TBasicPortAudioIO::CloseStaleStream() {
  if (PaStream* stale = PAConfig.Stream.exchange(nullptr); stale != nullptr) Pa_CloseStream(stale);
}

void TBasicPortAudioIO::PA_RescanDevices() {
  CloseStaleStream();
  // Device indices are PortAudio's, valid for one initialisation: the
  // choice is carried over by name.
  const std::string hostApiName = PAConfig.HostAPIName;
  const std::string inputName = DeviceNameOf(PAConfig.InputDevice);
  const std::string outputName = DeviceNameOf(PAConfig.OutputDevice);
  FSession.Terminate();  // fails only when an initialisation failed: nothing to terminate
  if (const PaError r = FSession.Initialize(); r != paNoError) ShowFailure("Pa_Initialize()", r);
  PAConfig.InputDevice = -1;
  PAConfig.OutputDevice = -1;
  // A host API that has gone, or has no device now, gives way to the
  // default one, which PortAudio picks among those with devices.
  const int32_t hostApi = HostApiNamed(hostApiName);
  if (hostApi < 0 || PA_SelectHostAPI(hostApi) != 0) {
    PA_SelectDefaultHostAPI();
    return;
  }
  FindFirstDevice(hostApi, &TBasicPortAudioIO::PA_GetDeviceMaxInputChannels, PAConfig.InputDevice,
                  PAConfig.DeviceNumInputChannels, &inputName);
  FindFirstDevice(hostApi, &TBasicPortAudioIO::PA_GetDeviceMaxOutputChannels, PAConfig.OutputDevice,
                  PAConfig.DeviceNumOutputChannels, &outputName);
}

int32_t TBasicPortAudioIO::PA_stop_and_close_Stream() { return StopAndCloseStream(PAConfig.StreamLost); }

int32_t TBasicPortAudioIO::StopAndCloseStream(bool abort) {
  PAConfig.IsRunning = false;
  const int32_t r = FSession.EndStream(PAConfig.Stream.load(), abort, ShowStreamError);
  PAConfig.Stream.store(nullptr);
  return r;
}

std::string TBasicPortAudioIO::PA_GetVersionIntLine() const {
  return "PA version int:   " + std::to_string(Pa_GetVersion());
}

std::string TBasicPortAudioIO::PA_GetVersionTextLine() const {
  return "PA version text:   \r\n" + SystemCodePageToUtf8(TextOf(Pa_GetVersionText()));
}

std::string TBasicPortAudioIO::PA_GetHostAPIcountLine() const {
  return "Host API count (ok if positive): " + std::to_string(PAConfig.HostAPIcount);
}

std::string TBasicPortAudioIO::PA_GetHostAPIList() const {
  std::string list;
  for (int32_t i = 0; i < PAConfig.HostAPIcount; ++i) {
    const PaHostApiInfo* info = Pa_GetHostApiInfo(i);
    if (info == nullptr) continue;
    if (!list.empty()) list += "\r\n";
    list += "  Host API " + std::to_string(i) + ":  " + std::to_string(info->deviceCount) +
            " devices " + SystemCodePageToUtf8(TextOf(info->name));
  }
  return list;
}

std::string TBasicPortAudioIO::PA_GetHostAPIName(int32_t hostApi) const {
  const PaHostApiInfo* info = Pa_GetHostApiInfo(hostApi);
  return info != nullptr ? SystemCodePageToUtf8(TextOf(info->name)) : "";
}

std::string TBasicPortAudioIO::PA_GetDeviceName(int32_t device) const {
  const PaDeviceInfo* info = Pa_GetDeviceInfo(device);
  if (info == nullptr) return "";
  const std::string name = TextOf(info->name);
  // WASAPI names its devices in Windows-1252 whatever the system code page.
  if (PAConfig.HostAPIName == "Windows WASAPI") return Cp1252ToUtf8(name);
  return SystemCodePageToUtf8(name);
}

std::string TBasicPortAudioIO::PA_GetLastHostErrorText() const {
  const PaHostErrorInfo* info = Pa_GetLastHostErrorInfo();
  return info != nullptr ? TextOf(info->errorText) : "";
}

int32_t TBasicPortAudioIO::PA_GetHostAPIDeviceCount(int32_t hostApi) const {
  const PaHostApiInfo* info = Pa_GetHostApiInfo(hostApi);
  return info != nullptr ? info->deviceCount : -1;
}

int32_t TBasicPortAudioIO::PA_GetDeviceIndex(int32_t hostApi, int32_t hostApiDevice) const {
  return Pa_HostApiDeviceIndexToDeviceIndex(hostApi, hostApiDevice);
}

int32_t TBasicPortAudioIO::PA_GetDeviceMaxInputChannels(int32_t device) const {
  const PaDeviceInfo* info = Pa_GetDeviceInfo(device);
  return info != nullptr ? info->maxInputChannels : 0;
}

int32_t TBasicPortAudioIO::PA_GetDeviceMaxOutputChannels(int32_t device) const {
  const PaDeviceInfo* info = Pa_GetDeviceInfo(device);
  return info != nullptr ? info->maxOutputChannels : 0;
}

std::string TBasicPortAudioIO::PA_CpuLoadStr() const {
  const long long tenthsOfPercent = std::llround(PAConfig.CpuLoad.load() * 1000.0);
  return std::to_string(tenthsOfPercent / 10) + "," + std::to_string(tenthsOfPercent % 10) + " %";
}

std::string TBasicPortAudioIO::PA_TimeStr() const { return SecondsToTimeStr(PAConfig.StreamTime.load()); }

std::string ErrorCodeText(int32_t code) {
  const std::string text = code == kNoOutputDevice ? "no output device" : TextOf(Pa_GetErrorText(code));
  return std::to_string(code) + " (" + text + ")";
}

std::string SecondsToTimeStr(uint32_t seconds) {
  return std::to_string(seconds / 3600) + ":" + TwoDigits((seconds / 60) % 60) + ":" +
         TwoDigits(seconds % 60);
}

}  // namespace dizide
