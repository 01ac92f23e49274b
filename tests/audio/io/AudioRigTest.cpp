// SPDX-License-Identifier: MIT
// The audio rig's devices as PortAudio sees them, and the ALSA capture
// device recording what a stream plays.
#include <gtest/gtest.h>
#include <portaudio.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "support/Deadline.h"
#include "support/rig/AudioRig.h"
#include "support/rig/RigConfig.h"

namespace dizide::test {
namespace {

struct TDevice {
  std::string HostApi;
  std::string Name;
  int Inputs;
  int Outputs;
};

// The default host API's devices, with PortAudio initialised only here.
std::vector<TDevice> DefaultHostApiDevices() {
  std::vector<TDevice> devices;
  if (Pa_Initialize() != paNoError) return devices;
  const PaHostApiIndex api = Pa_GetDefaultHostApi();
  const PaHostApiInfo* info = Pa_GetHostApiInfo(api);
  for (int i = 0; info != nullptr && i < info->deviceCount; ++i) {
    const PaDeviceInfo* d = Pa_GetDeviceInfo(Pa_HostApiDeviceIndexToDeviceIndex(api, i));
    devices.push_back({info->name, d->name, d->maxInputChannels, d->maxOutputChannels});
  }
  Pa_Terminate();
  return devices;
}

TEST(AudioRig, NoDeviceWithoutRig) {
  TAudioEnvironment none;
  EXPECT_TRUE(DefaultHostApiDevices().empty());
}

TEST(AudioRig, AlsaCaptureDeviceIsAlsaDefault) {
  TAlsaCaptureDevice alsa;
  const std::vector<TDevice> devices = DefaultHostApiDevices();
  ASSERT_EQ(devices.size(), 1u);
  EXPECT_EQ(devices[0].HostApi, "ALSA");
  EXPECT_EQ(devices[0].Name, "default");
  EXPECT_GT(devices[0].Inputs, 0);
  EXPECT_GT(devices[0].Outputs, 0);
}

TEST(AudioRig, JackDummyServerIsTheDefaultHostApi) {
  for (unsigned rate : {44100u, 48000u}) {
    TJackDummyServer jack(rate);
    const std::vector<TDevice> devices = DefaultHostApiDevices();
    ASSERT_EQ(devices.size(), 1u) << rate;
    EXPECT_EQ(devices[0].HostApi, "JACK Audio Connection Kit");
    EXPECT_EQ(devices[0].Name, "system");
    EXPECT_EQ(devices[0].Inputs, 2);
    EXPECT_EQ(devices[0].Outputs, 2);
  }
}

// The JACK slot file that process pid has open, empty when none.
std::string SlotFileOf(pid_t pid) {
  const std::filesystem::path fds = "/proc/" + std::to_string(pid) + "/fd";
  std::error_code error;
  for (const auto& fd : std::filesystem::directory_iterator(fds, error)) {
    const std::string target = std::filesystem::read_symlink(fd.path(), error).string();
    if (target.rfind(std::string(kJackSlotDir) + "/", 0) == 0) return target;
  }
  return {};
}

// True when some process holds the flock of file.
bool Locked(const std::string& file) {
  const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool locked = flock(fd, LOCK_EX | LOCK_NB) != 0;
  close(fd);
  return locked;
}

// A JACK server holds one of the rig's slots while it runs, and no other
// process keeps that slot's descriptor: the slot frees when the server ends.
TEST(AudioRig, JackServerHoldsASlotForItsLife) {
  TJackDummyServer jack(44100);
  const std::string slot = SlotFileOf(jack.Pid());
  ASSERT_FALSE(slot.empty()) << "the server holds no JACK slot";
  EXPECT_TRUE(Locked(slot)) << slot;
  EXPECT_EQ(SlotFileOf(getpid()), "") << "the test keeps the slot's descriptor";
}

// True once process pid has gone or is only a zombie waiting to be reaped.
bool ProcessGone(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string pidField, name, state;
  return !(stat >> pidField >> name >> state) || state == "Z";
}

// A test that dies without its destructors leaves no JACK server behind.
TEST(AudioRig, JackServerEndsWithTheProcessThatStartedIt) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(fds[0]);
    TJackDummyServer* jack = new TJackDummyServer(44100);  // never destroyed
    const pid_t server = jack->Pid();
    (void)!write(fds[1], &server, sizeof server);
    _exit(0);
  }
  close(fds[1]);
  pid_t server = 0;
  const bool got = read(fds[0], &server, sizeof server) == sizeof server;
  close(fds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(got);
  EXPECT_TRUE(PollUntil([server] { return ProcessGone(server); }, std::chrono::seconds(10),
                        std::chrono::milliseconds(20)))
      << server;
}

constexpr std::size_t kRampSamples = 512 * 2 * 8;

// Plays a ramp 1, 2, 3, ... of kRampSamples samples once, then silence.
int RampCallback(const void*, void* output, unsigned long frames, const PaStreamCallbackTimeInfo*,
                 PaStreamCallbackFlags, void* userData) {
  auto* next = static_cast<std::size_t*>(userData);
  auto* out = static_cast<int16_t*>(output);
  for (unsigned long i = 0; i < frames * 2; ++i, ++*next) {
    out[i] = *next < kRampSamples ? static_cast<int16_t>(*next + 1) : 0;
  }
  return paContinue;
}

// Plays the ramp on ALSA's default device until alsa has read as many bytes
// as the ramp holds and 128 KiB more, then stops the stream.
void PlayRamp(TAlsaCaptureDevice& alsa) {
  ASSERT_EQ(Pa_Initialize(), paNoError);
  PaStream* stream = nullptr;
  std::size_t next = 0;
  ASSERT_EQ(Pa_OpenDefaultStream(&stream, 0, 2, paInt16, 44100, 512, RampCallback, &next),
            paNoError);
  ASSERT_EQ(Pa_StartStream(stream), paNoError);
  EXPECT_TRUE(alsa.WaitForBytes(kRampSamples * 2 + 128 * 1024, std::chrono::seconds(20)));
  EXPECT_EQ(Pa_StopStream(stream), paNoError);
  EXPECT_EQ(Pa_CloseStream(stream), paNoError);
  Pa_Terminate();
}

// What a stream plays arrives in the capture unchanged, after the device's
// leading silence.
TEST(AudioRig, AlsaCaptureRecordsWhatIsPlayed) {
  TAlsaCaptureDevice alsa;
  PlayRamp(alsa);

  const std::vector<int16_t> s = alsa.Samples();
  const std::size_t first = FirstNonSilentFrame(s);
  ASSERT_LE(first * 2 + kRampSamples, s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    const int16_t expected =
        i >= first * 2 && i < first * 2 + kRampSamples ? static_cast<int16_t>(i - first * 2 + 1) : 0;
    ASSERT_EQ(s[i], expected) << "sample " << i;
  }
}

// OnSample hears every sample the capture keeps, in order, also when a read
// ends inside a sample (an odd read size).
TEST(AudioRig, AlsaCaptureHandsEverySampleOver) {
  std::mutex lock;
  std::vector<int16_t> heard;  // guarded by lock
  TAlsaCaptureDevice::TOptions options;
  options.ReadPause = std::chrono::microseconds(0);
  options.ReadBytes = 1001;
  options.OnSample = [&](int16_t sample) {
    std::lock_guard<std::mutex> guard(lock);
    heard.push_back(sample);
  };
  TAlsaCaptureDevice alsa(options);
  PlayRamp(alsa);

  // Each read is handed over before it is kept: what was kept was heard.
  const std::vector<int16_t> kept = alsa.Samples();
  std::lock_guard<std::mutex> guard(lock);
  ASSERT_GE(heard.size(), kept.size());
  EXPECT_TRUE(std::equal(kept.begin(), kept.end(), heard.begin()));
  EXPECT_LT(FirstNonSilentFrame(kept) * 2, kept.size()) << "the ramp was captured";
}

}  // namespace
}  // namespace dizide::test
