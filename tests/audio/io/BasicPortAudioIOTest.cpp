// SPDX-License-Identifier: MIT
// The stream object on the rig's real devices: the JACK dummy server at
// 44100 and at 48000 Hz, the ALSA capture device, and no device at all;
// and the text formats of its information lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>

#include "audio/io/BasicPortAudioIOobject.h"
#include "audio/io/PlayerTestSupport.h"
#include "support/HostApis.h"
#include "support/rig/AudioRig.h"

namespace dizide::test {
namespace {

using namespace std::chrono_literals;

int SilentCallback(const void*, void* output, unsigned long frames, const PaStreamCallbackTimeInfo*,
                   PaStreamCallbackFlags, void*) {
  std::memset(output, 0, frames * 2 * sizeof(int16_t));
  return paContinue;
}

TEST(BasicPortAudioIO, JackAt44100RunsAndReportsLoadAndTime) {
  TJackDummyServer jack(44100);
  TMainWindowStandIn window;
  TDizidePortAudioIO player(nullptr, PlayerCallback);
  EXPECT_TRUE(window.MessageBoxes.empty());
  ASSERT_TRUE(player.PA_IsRunning());
  EXPECT_EQ(player.PA_SampleRate(), 44100u);
  EXPECT_EQ(player.PAConfig.HostAPIName, "JACK Audio Connection Kit");
  EXPECT_EQ(player.PA_GetDeviceName(player.PA_OutputDevice()), "system");
  EXPECT_EQ(player.PA_InputDevice(), player.PA_OutputDevice());
  EXPECT_EQ(player.PA_DeviceNumInputChannels(), 2);
  EXPECT_EQ(player.PA_DeviceNumOutputChannels(), 2);

  const std::string load = player.PA_CpuLoadStr();
  const std::string time = player.PA_TimeStr();
  EXPECT_TRUE(WaitUntil(
      [&] { return player.PA_CpuLoadStr() != load && player.PA_TimeStr() != time; }, 5s))
      << load << " " << time;
  // The program's own name for its JACK client, the prefix of its ports.
  const std::vector<std::string> ports = jack.Ports();
  for (const char* port : {"dizide:in_0", "dizide:in_1", "dizide:out_0", "dizide:out_1"}) {
    EXPECT_EQ(std::count(ports.begin(), ports.end(), port), 1) << port << " in " << testing::PrintToString(ports);
  }

  EXPECT_EQ(player.PA_stop_and_close_Stream(), 0);
  EXPECT_FALSE(player.PA_IsRunning());
  EXPECT_EQ(player.PAConfig.Stream.load(), nullptr);
  EXPECT_EQ(player.PA_open_and_start_Stream(), 0);
  EXPECT_TRUE(player.PA_IsRunning());
  EXPECT_TRUE(window.MessageBoxes.empty());
}

// On every host API of the rig the player's stream time counts from the
// stream's first callback, whatever PortAudio's clock reads, and a stream
// opened and started again counts from 0 again. The checks hold however
// late this thread looks: it waits for thresholds, never for one second's
// reading, which a thread held up on a busy machine can miss.
TEST(BasicPortAudioIO, StreamTimeCountsFromTheStartOfEachStream) {
  using Clock = std::chrono::steady_clock;
  for (const TRigDevice& d : EveryRigDevice()) {
    SCOPED_TRACE(d.Name);
    const std::shared_ptr<void> device = d.Start();
    TMainWindowStandIn window;
    const Clock::time_point opened = Clock::now();
    TDizidePortAudioIO player(nullptr, PlayerCallback);
    ASSERT_TRUE(player.PA_IsRunning());
    // Read before the clock: the time since the open is then an upper bound
    // of what a count from this stream's first callback can read (rounded).
    const auto countsFromItsStart = [&](Clock::time_point start) {
      const uint32_t counted = player.PAConfig.StreamTime.load();
      const double since = std::chrono::duration<double>(Clock::now() - start).count();
      return counted <= since + 0.5;
    };
    EXPECT_TRUE(WaitUntil([&] { return player.PAConfig.StreamTime.load() >= 2; }, 20s))
        << player.PA_TimeStr();
    EXPECT_TRUE(countsFromItsStart(opened)) << player.PA_TimeStr();

    EXPECT_EQ(player.PA_stop_and_close_Stream(), 0);
    const Clock::time_point reopened = Clock::now();
    ASSERT_EQ(player.PA_open_and_start_Stream(), 0);
    EXPECT_TRUE(WaitUntil([&] { return player.PAConfig.StreamTime.load() >= 1; }, 20s))
        << player.PA_TimeStr();
    // Counting on from the first stream's origin would read 2 more than this.
    EXPECT_TRUE(countsFromItsStart(reopened)) << player.PA_TimeStr();
    EXPECT_TRUE(window.MessageBoxes.empty());
  }
}

TEST(BasicPortAudioIO, JackAt48000RefusesThenRunsAt48000) {
  TJackDummyServer jack(48000);
  TMainWindowStandIn window;
  TBasicPortAudioIO io(nullptr, SilentCallback, 0);
  EXPECT_EQ(window.MessageBoxes,
            std::vector<std::string>{"Error with 44100 in PortAudioOpenStream -9997 (Invalid sample rate)"});
  EXPECT_TRUE(io.PA_IsRunning());
  EXPECT_EQ(io.PA_SampleRate(), 48000u);
}

TEST(BasicPortAudioIO, NoDeviceLeavesAWorkingObjectThatIsNotRunning) {
  TAudioEnvironment none;
  TMainWindowStandIn window;
  auto io = std::make_unique<TBasicPortAudioIO>(nullptr, SilentCallback, 0);
  // One box: what is missing and what to do.
  const std::vector<std::string> noDevice = {
      "Error: No (default) output device available. PortAudio finds no audio device to play on: connect one or "
      "start an audio server (JACK), then press the audio settings' button (\"Edit Audio Settings\" or "
      "\"Activate new Settings\")."};
  EXPECT_EQ(window.MessageBoxes, noDevice);
  EXPECT_FALSE(io->PA_IsRunning());
  EXPECT_EQ(io->PA_OutputDevice(), -1);
  EXPECT_EQ(io->PA_InputDevice(), -1);
  EXPECT_EQ(io->PA_SampleRate(), 44100u);
  EXPECT_GE(io->PA_HostAPIcount(), 1);

  window.MessageBoxes.clear();
  EXPECT_EQ(io->PA_open_and_start_Stream(), -2);
  EXPECT_EQ(window.MessageBoxes, noDevice);

  // A host API that PortAudio knows nothing about selects nothing.
  EXPECT_EQ(io->PA_SelectHostAPI(99), -1);
  EXPECT_EQ(io->PAConfig.HostAPIName, "");
  EXPECT_EQ(io->PA_OutputDevice(), -1);
  EXPECT_EQ(io->PA_GetHostAPIDeviceCount(99), -1);
  EXPECT_EQ(io->PA_GetHostAPIName(99), "");
  EXPECT_EQ(io->PA_GetDeviceName(99), "");
  EXPECT_EQ(io->PA_GetDeviceMaxInputChannels(99), 0);
  EXPECT_EQ(io->PA_GetDeviceMaxOutputChannels(99), 0);

  // Destroying it stops and closes nothing and terminates PortAudio quietly.
  window.MessageBoxes.clear();
  io.reset();
  EXPECT_TRUE(window.MessageBoxes.empty());
}

TEST(BasicPortAudioIO, InformationLinesOnTheAlsaCaptureDevice) {
  TAlsaCaptureDevice alsa;
  TMainWindowStandIn window;
  TBasicPortAudioIO io(nullptr, SilentCallback, 0);
  EXPECT_TRUE(io.PA_IsRunning());
  EXPECT_EQ(io.PAConfig.HostAPIName, "ALSA");
  EXPECT_EQ(io.PA_GetDeviceName(io.PA_OutputDevice()), "default");
  EXPECT_EQ(io.PA_GetVersionIntLine(), "PA version int:   " + std::to_string(Pa_GetVersion()));
  EXPECT_EQ(io.PA_GetVersionTextLine(), std::string("PA version text:   \r\n") + Pa_GetVersionText());
  // Whichever host APIs this PortAudio was built with; the capture device is ALSA's one device.
  const int hostApis = Pa_GetHostApiCount();
  const int alsaApi = HostApiNamed("ALSA");
  ASSERT_GE(alsaApi, 0);
  EXPECT_EQ(io.PA_GetHostAPIcountLine(), "Host API count (ok if positive): " + std::to_string(hostApis));
  const std::vector<std::string> lines = HostApiLines(hostApis);
  std::string all;
  for (const std::string& line : lines) all += (all.empty() ? "" : "\r\n") + line;
  EXPECT_EQ(io.PA_GetHostAPIList(), all);
  EXPECT_NE(all.find("  Host API " + std::to_string(alsaApi) + ":  1 devices ALSA"), std::string::npos) << all;
  EXPECT_EQ(io.PA_GetHostAPIName(alsaApi), "ALSA");

  const struct {
    int32_t Count;
    std::string List;
  } lists[] = {{1, lines[0]}, {0, ""}, {-9999, ""}};
  for (const auto& c : lists) {
    io.PAConfig.HostAPIcount = c.Count;
    EXPECT_EQ(io.PA_GetHostAPIList(), c.List) << c.Count;
  }
  EXPECT_TRUE(window.MessageBoxes.empty());
}

TEST(BasicPortAudioIO, StreamTypeOneAsksForEveryInputChannelOfTheDevice) {
  TAlsaCaptureDevice alsa;
  TMainWindowStandIn window;
  TBasicPortAudioIO io(nullptr, SilentCallback, 0);
  ASSERT_TRUE(io.PA_IsRunning());
  EXPECT_EQ(io.PAConfig.InputParameters.channelCount, 2);
  ASSERT_GT(io.PA_DeviceNumInputChannels(), 2);
  EXPECT_EQ(io.PA_stop_and_close_Stream(), 0);

  io.PA_SetStreamType(1);
  const int32_t result = io.PA_open_and_start_Stream();
  EXPECT_EQ(io.PAConfig.InputParameters.channelCount, io.PA_DeviceNumInputChannels());
  EXPECT_EQ(io.PA_IsRunning(), result == 0);
}

TEST(BasicPortAudioIO, TimeAndLoadTexts) {
  const struct {
    uint32_t Seconds;
    const char* Text;
  } times[] = {{0, "0:00:00"},    {59, "0:00:59"},     {60, "0:01:00"},
               {3600, "1:00:00"}, {3725, "1:02:05"},   {90000, "25:00:00"},
               {std::numeric_limits<uint32_t>::max(), "1193046:28:15"}};
  for (const auto& c : times) EXPECT_EQ(SecondsToTimeStr(c.Seconds), c.Text) << c.Seconds;

  TAudioEnvironment none;
  TMainWindowStandIn window;
  TBasicPortAudioIO io(nullptr, SilentCallback, 0);
  const struct {
    double Load;
    const char* Text;
  } loads[] = {{0.0, "0,0 %"}, {0.1234, "12,3 %"}, {1.0, "100,0 %"}, {0.0566, "5,7 %"}, {0.0004, "0,0 %"}};
  for (const auto& c : loads) {
    io.PAConfig.CpuLoad.store(c.Load);
    EXPECT_EQ(io.PA_CpuLoadStr(), c.Text) << c.Load;
  }
  io.PAConfig.StreamTime.store(3725);
  EXPECT_EQ(io.PA_TimeStr(), "1:02:05");
}

}  // namespace
}  // namespace dizide::test
