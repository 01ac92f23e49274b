// SPDX-License-Identifier: MIT
#include "audio/io/BasicPortAudioIOobject.h"

#include <cmath>
#include <limits>

#include "platform/Application.h"
#include "platform/MessageBox.h"
#include "platform/TextCodec.h"

namespace dizide {
namespace {

constexpr uint32_t kPreferredRateHz = 44100;
constexpr uint32_t kFallbackRateHz = 48000;
constexpr int32_t kNoOutputDevice = -2;

std::string CheckRateMessage(uint32_t rate, int32_t code) {
  return "Error with " + std::to_string(rate) + " in PortAudioOpenStream " + std::to_string(code);
}

// PortAudio hands out C strings that may be null; null reads as empty.
std::string TextOf(const char* text) { return text != nullptr ? text : ""; }

// Shows the message of a failed stop or close: call + the error's text.
void ShowStreamError(const char* call, PaError code) {
  ShowMessage(std::string(call) + " - Error message:\t" + TextOf(Pa_GetErrorText(code)));
}

std::string TwoDigits(uint32_t value) {
  std::string text = std::to_string(value);
  if (value < 10) text.insert(text.begin(), '0');
  return text;
}

// A started JACK stream that is no longer active has lost its server: the
// server died or threw the client out. PortAudio's JACK host API then waits
// ten minutes in Pa_StopStream, Pa_AbortStream and Pa_CloseStream alike, for
// a process thread of the server that never comes.
bool LostWithItsJackServer(PaStream* stream) {
  return Pa_GetStreamHostApiType(stream) == paJACK && Pa_IsStreamActive(stream) == 0;
}

// On the program's way out the process ends right after the window, and its
// end closes the connection to a JACK server, which the server takes as the
// client's leaving. Closing a JACK stream or client ourselves could meet a
// server that is going at that very moment, which PortAudio's JACK code
// answers with an abort (see TPortAudioSession); so on the way out
// PortAudio's JACK stream and client are left to the process's end: stream
// when it is a JACK stream, PortAudio itself when it has a JACK host API.
bool LeavingJackToProcessEnd(PaStream* stream = nullptr) {
  if (!Application::Terminated()) return false;
  return stream != nullptr ? Pa_GetStreamHostApiType(stream) == paJACK
                           : Pa_HostApiTypeIdToHostApiIndex(paJACK) >= 0;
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

// A JACK stream connects its ports when it starts and disconnects them when
// it stops. The server answers each change of its graph about a period later
// with latency notifications, which libjack handles on a thread of its own by
// walking the client's list of ports, unguarded against the
// jack_port_unregister calls that Pa_CloseStream makes on this thread: a
// close at that moment can free entries of the list while they are read, a
// crash. Without a pause the close comes exactly then, one period after the
// stop. A few server periods between the stop and the close let those
// notifications pass before the ports go; the unregistering changes the
// graph again, but its notifications come a period after the few quick
// calls of the close.
constexpr long kJackGraphSettleMs = 100;  // 8 periods of 512 frames at 44.1 kHz

void LetJackGraphSettle(PaStream* stream) {
  if (Pa_GetStreamHostApiType(stream) == paJACK) Pa_Sleep(kJackGraphSettleMs);
}

}  // namespace

TBasicPortAudioIO::TBasicPortAudioIO(QObject* owner, PaStreamCallback* callback, uint8_t streamType,
                                     void* callbackState)
    : QObject(owner), CallbackState(callbackState) {
  PAConfig.StreamCallback = callback;
  PAConfig.StreamType = streamType;
  if (FSession.Initialize() != paNoError) ShowMessage("Error while Pa_Initialize()");
  PAConfig.IsRunning = false;
  PA_InitConfig();
  PA_SelectDefaultHostAPI();
  PA_SetStreamDefaults(kPreferredRateHz);
  const int32_t result = PA_open_and_start_Stream();
  if (result != 0) ShowMessage("Error while PA_open_and_start_Stream() = " + std::to_string(result));
}

TBasicPortAudioIO::~TBasicPortAudioIO() {
  StopStreamBeforeDestruction();
  if (LeavingJackToProcessEnd() || !FSession.TerminationRefusal().empty()) return;
  if (Pa_Terminate() != paNoError) ShowMessage("Error while Pa_Terminate()");
}

void TBasicPortAudioIO::StopStreamBeforeDestruction() {
  if (PAConfig.Stream.load() == nullptr) return;
  if (PA_stop_and_close_Stream() != 0) ShowMessage("Error while PA_stop_and_close_Stream()");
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
    ShowMessage("Error: No (default) output device available.");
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
  return 0;
}

void TBasicPortAudioIO::CloseStaleStream() {
  if (PaStream* stale = PAConfig.Stream.exchange(nullptr); stale != nullptr) Pa_CloseStream(stale);
}

bool TBasicPortAudioIO::PA_RescanDevices(std::string& refusal) {
  const std::string reason = FSession.TerminationRefusal();
  if (!reason.empty()) {
    refusal = "Audio devices not rescanned: " + reason + ". A restart lists the devices present now.";
    return false;
  }
  CloseStaleStream();
  // Device indices are PortAudio's, valid for one initialisation: the
  // choice is carried over by name.
  const std::string hostApiName = PAConfig.HostAPIName;
  const std::string inputName = DeviceNameOf(PAConfig.InputDevice);
  const std::string outputName = DeviceNameOf(PAConfig.OutputDevice);
  Pa_Terminate();  // fails only when an initialisation failed: nothing to terminate
  if (FSession.Initialize() != paNoError) ShowMessage("Error while Pa_Initialize()");
  PAConfig.InputDevice = -1;
  PAConfig.OutputDevice = -1;
  // A host API that has gone, or has no device now, gives way to the
  // default one, which PortAudio picks among those with devices.
  const int32_t hostApi = HostApiNamed(hostApiName);
  if (hostApi < 0 || PA_SelectHostAPI(hostApi) != 0) {
    PA_SelectDefaultHostAPI();
    return true;
  }
  FindFirstDevice(hostApi, &TBasicPortAudioIO::PA_GetDeviceMaxInputChannels, PAConfig.InputDevice,
                  PAConfig.DeviceNumInputChannels, &inputName);
  FindFirstDevice(hostApi, &TBasicPortAudioIO::PA_GetDeviceMaxOutputChannels, PAConfig.OutputDevice,
                  PAConfig.DeviceNumOutputChannels, &outputName);
  return true;
}

int32_t TBasicPortAudioIO::PA_stop_and_close_Stream() {
  const bool wasRunning = PAConfig.IsRunning;
  PAConfig.IsRunning = false;
  PaStream* stream = PAConfig.Stream.load();
  if (wasRunning && LostWithItsJackServer(stream)) {
    // Reported as the stop's failure, and left to PortAudio unclosed: the
    // program stays responsive and may open a stream on another host API.
    ShowStreamError("Pa_StopStream", paDeviceUnavailable);
    FSession.KeepUnclosableStream();
    PAConfig.Stream.store(nullptr);
    return paDeviceUnavailable;
  }
  int32_t r = Pa_StopStream(stream);
  if (r != 0) ShowStreamError("Pa_StopStream", r);
  if (LeavingJackToProcessEnd(stream)) {
    // Stopped, so that no callback runs any more, and left open.
    PAConfig.Stream.store(nullptr);
    return r;
  }
  LetJackGraphSettle(stream);
  r = Pa_CloseStream(stream);
  if (r != 0) ShowStreamError("Pa_CloseStream", r);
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

std::string SecondsToTimeStr(uint32_t seconds) {
  return std::to_string(seconds / 3600) + ":" + TwoDigits((seconds / 60) % 60) + ":" +
         TwoDigits(seconds % 60);
}

}  // namespace dizide
