// SPDX-License-Identifier: MIT
// The JACK server stops while the window plays: on PortAudio's JACK host
// API, and on ALSA's default device that plays into JACK through ALSA's
// jack plug-in. The log says which server and device were lost, the player
// stops, nothing blocks or aborts; once a server runs again, Edit Audio
// Settings and Activate open the stream again without a restart, and Play
// goes on from where it stopped, byte-exact on the capture device.
#include <portaudio.h>
#include <signal.h>

#include <gtest/gtest.h>

#include <QComboBox>
#include <QPushButton>
#include <cstdlib>

#include "app/WindowTestSupport.h"
#include "reliability/ReliabilitySupport.h"
#include "support/ComboItems.h"
#include "support/EventLoopWait.h"
#include "support/HostApis.h"
#include "support/TempDir.h"
#include "support/rig/AudioRig.h"
#include "support/rig/RigProcess.h"

namespace dizide::test {
namespace {

constexpr auto kTimeout = std::chrono::seconds(30);
constexpr int64_t kLongFrames = 20 * 44100;  // 20 s: it cannot end while it plays on JACK
const char kJackName[] = "JACK Audio Connection Kit";

class JackServerLossTest : public testing::Test {
 protected:
  void SetUp() override {
    // The ALSA device unset the server's name; the window must find both.
    setenv("JACK_DEFAULT_SERVER", FJack.Name().c_str(), 1);
    ShownMessages().clear();
    FWindow = ShowWindow();
    ASSERT_TRUE(HandlePosted());  // LM_AUTOSTART finds no Demo.wav
    FWindow->OpenDialog1.Execute = [this](QWidget*, const std::string&) { return FChosen; };
    ButtonEdit = FWindow->APISelector->findChild<QPushButton*>("ButtonEdit");
    ComboAPI = FWindow->APISelector->findChild<QComboBox*>("ComboAPI");
    ASSERT_NE(ButtonEdit, nullptr);
    ASSERT_NE(ComboAPI, nullptr);
  }

  void TearDown() override { FWindow.reset(); }

  // What the user does in the panel: a click on its button, then the
  // window handles what the panel posted.
  void ClickEdit() {
    ButtonEdit->click();
    ASSERT_TRUE(HandlePosted());
  }

  void Choose(QComboBox* combo, int index) {
    ASSERT_TRUE(combo->isEnabled());
    combo->setCurrentIndex(index);
    emit combo->activated(index);
  }

  // Edit, pick the host API with its first devices, activate.
  void SwitchTo(int hostApi) {
    ClickEdit();
    Choose(ComboAPI, hostApi);
    ClickEdit();
  }

  std::string Wav(const std::string& name, int64_t frames) {
    const std::string path = FDir.File(name);
    WriteWav(path, TWavFixture{.Frames = frames, .Generator = NonSilentSample});
    return path;
  }

  void LoadThroughDialog(const std::string& name) {
    FChosen = name;
    FWindow->ButtonLoadFile->click();
  }

  bool Locked() const { return !FWindow->ButtonPlay->isEnabled() && !FWindow->ButtonClose->isEnabled(); }

  // TERM, not KILL: a killed server leaves its slot in JACK's registry of
  // servers, and after eight of them no server starts on the machine. The
  // window hears of the loss (bounded wait; the time it took is recorded),
  // and the player stops without a box. The stream stays open until the
  // user edits the settings.
  void LoseTheServer() {
    const std::size_t lines = LogLines(*FWindow).size();
    const auto stopped = std::chrono::steady_clock::now();
    ASSERT_EQ(kill(FJack.Pid(), SIGTERM), 0);
    ASSERT_TRUE(WaitUntil([&] { return LogLines(*FWindow).size() > lines && FWindow->ButtonPlay->text() == "Play"; },
                          kTimeout))
        << "the log says what was lost";
    RecordProperty("LossReportedAfterMs",
                   static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                        std::chrono::steady_clock::now() - stopped)
                                        .count()));
    EXPECT_FALSE(PlayerIO->Playing.load());
    EXPECT_TRUE(FWindow->ButtonLoadFile->isEnabled());
    EXPECT_TRUE(ShownMessages().empty()) << ShownMessages().front();
    EXPECT_NE(FWindow->StaticTextPATime->text(), "no stream") << "the captions stop where they were";
    ASSERT_TRUE(WaitUntil([&] { return HasEnded(FJack.Pid()); }, kTimeout));
  }

  // Play on the lost stream starts nothing, and the log says why.
  void ExpectPlayRefused() {
    FWindow->ButtonPlay->click();
    EXPECT_EQ(FWindow->ButtonPlay->text(), "Play");
    EXPECT_EQ(LogLines(*FWindow).back(),
              "Play: not started, no audio stream runs. Choose a device under \"Edit Audio Settings\" and press "
              "\"Activate new Settings\".");
  }

  // A server the rig starts sets HOME to a folder of its own: the capture
  // device's stays in use.
  void KeepTheCaptureDevice() { setenv("HOME", FAlsa.Environment().Home().c_str(), 1); }

  // Onto the capture device, then Play: the capture holds the file from
  // the buffer where it stopped to its end, once and in order.
  void ExpectExactFromHereOnTheCaptureDevice() {
    ClickEdit();
    Choose(ComboAPI, HostApiNamed("ALSA"));
    ClickEdit();
    ASSERT_TRUE(PlayerIO->PA_IsRunning()) << testing::PrintToString(ShownMessages());
    ASSERT_EQ(PlayerIO->PAConfig.HostAPIName, "ALSA");
    const uint32_t from = PlayerIO->Player_BufferPos();
    const std::vector<int16_t> whole = PlayableBlock(PlayerIO->AudioFile->AudioData);
    const std::vector<int16_t> rest(whole.begin() + static_cast<std::ptrdiff_t>(from) * kSamplesPerBuffer,
                                    whole.end());
    const std::size_t captured = FAlsa.Samples().size();
    FWindow->ButtonPlay->click();
    ASSERT_EQ(FWindow->ButtonPlay->text(), "Stop");
    ASSERT_TRUE(WaitUntil([&] { return FWindow->ButtonPlay->text() == "Play"; }, kTimeout)) << "the end of the data";
    ASSERT_TRUE(FAlsa.WaitForPlayed(kTimeout));
    EXPECT_TRUE(PlayedOnce(FAlsa.Samples(), captured, rest));
  }

  TJackDummyServer FJack{44100};
  TAlsaCaptureDevice FAlsa;  // before the window: the stream goes first
  TTempDir FDir;
  std::unique_ptr<TForm1> FWindow;
  std::optional<std::string> FChosen;
  QPushButton* ButtonEdit = nullptr;
  QComboBox* ComboAPI = nullptr;
};

TEST_F(JackServerLossTest, LostServerIsReportedAndTheJackHostApiComesBackWithoutRestart) {
  ASSERT_GE(HostApiNamed(kJackName), 0);
  SwitchTo(HostApiNamed(kJackName));
  ASSERT_TRUE(PlayerIO->PA_IsRunning());
  ASSERT_EQ(PlayerIO->PAConfig.HostAPIName, kJackName);
  const std::string file = Wav("long.wav", kLongFrames);
  LoadThroughDialog(file);
  ASSERT_EQ(FWindow->ButtonPlay->text(), "Stop");
  ASSERT_TRUE(WaitUntil([] { return PlayerIO->Player_BufferPos() > 20; }, kTimeout)) << "plays on JACK";

  LoseTheServer();
  EXPECT_EQ(LogLines(*FWindow).back(),
            "Audio device lost: the JACK server \"" + FJack.Name() +
                "\" has gone, and with it the output device \"system\" of JACK Audio Connection Kit. Playback "
                "is stopped. Start the server again, then press \"Edit Audio Settings\" and then \"Activate new "
                "Settings\".");
  const uint32_t stoppedAt = PlayerIO->Player_BufferPos();
  ExpectPlayRefused();

  // The same server again (the rig names a server after its slot, and
  // frees the slot when the server ends), or another in its place.
  TJackDummyServer again(44100);
  KeepTheCaptureDevice();
  ClickEdit();
  EXPECT_TRUE(ShownMessages().empty()) << ShownMessages().front();
  EXPECT_GE(HostApiNamed(kJackName), 0) << "PortAudio, initialised again, lists the JACK host API";
  EXPECT_EQ(PlayerIO->PAConfig.HostAPIName, kJackName) << "the choice is kept";
  ClickEdit();
  ASSERT_TRUE(PlayerIO->PA_IsRunning()) << testing::PrintToString(ShownMessages());
  EXPECT_FALSE(Locked());
  const std::vector<std::string> ports = again.Ports();
  EXPECT_NE(std::find(ports.begin(), ports.end(), "dizide:out_0"), ports.end()) << testing::PrintToString(ports);
  EXPECT_EQ(PlayerIO->Player_BufferPos(), stoppedAt);
  FWindow->ButtonPlay->click();
  ASSERT_EQ(FWindow->ButtonPlay->text(), "Stop");
  EXPECT_TRUE(WaitUntil([&] { return PlayerIO->Player_BufferPos() > stoppedAt + 20; }, kTimeout))
      << "plays on the new server from where it stopped";
  FWindow->ButtonPlay->click();

  ExpectExactFromHereOnTheCaptureDevice();
  EXPECT_TRUE(ShownMessages().empty()) << ShownMessages().front();
}

TEST_F(JackServerLossTest, LostServerOfAlsasJackPlugInIsReportedAndTheDeviceComesBack) {
  // ALSA's default device plays into this server's system ports.
  const std::string home = FDir.File("alsa-jack");
  ASSERT_EQ(RunRig({"alsa-jack", home}), 0);
  setenv("HOME", home.c_str(), 1);
  const int alsa = HostApiNamed("ALSA");
  ASSERT_GE(alsa, 0);
  SwitchTo(alsa);  // the edit lists the devices that ALSA offers under this HOME
  ASSERT_TRUE(PlayerIO->PA_IsRunning()) << testing::PrintToString(ShownMessages());
  ASSERT_EQ(PlayerIO->PAConfig.HostAPIName, "ALSA");
  LoadThroughDialog(Wav("long.wav", kLongFrames));
  ASSERT_EQ(FWindow->ButtonPlay->text(), "Stop");
  ASSERT_TRUE(WaitUntil([] { return PlayerIO->Player_BufferPos() > 20; }, kTimeout)) << "plays into JACK";

  LoseTheServer();
  EXPECT_EQ(LogLines(*FWindow).back(),
            "Audio device lost: the output device \"default\" of ALSA stopped when the JACK server \"" +
                FJack.Name() +
                "\" went. Playback is stopped. Start the server again, then press \"Edit Audio Settings\" and "
                "then \"Activate new Settings\".");
  const uint32_t stoppedAt = PlayerIO->Player_BufferPos();
  ExpectPlayRefused();

  TJackDummyServer again(44100);
  setenv("HOME", home.c_str(), 1);
  const uint64_t callbacks = PlayerIO->PAConfig.CallbackCount.load();
  ClickEdit();
  ClickEdit();
  ASSERT_TRUE(PlayerIO->PA_IsRunning()) << testing::PrintToString(ShownMessages());
  EXPECT_EQ(PlayerIO->PAConfig.HostAPIName, "ALSA");
  EXPECT_TRUE(WaitUntil([&] { return PlayerIO->PAConfig.CallbackCount.load() > callbacks + 20; }, kTimeout))
      << "the device calls back again";
  FWindow->ButtonPlay->click();
  ASSERT_EQ(FWindow->ButtonPlay->text(), "Stop");
  EXPECT_TRUE(WaitUntil([&] { return PlayerIO->Player_BufferPos() > stoppedAt + 20; }, kTimeout))
      << "plays from where it stopped";
  FWindow->ButtonPlay->click();
  EXPECT_TRUE(ShownMessages().empty()) << ShownMessages().front();
  FWindow.reset();  // while its server still runs
}

}  // namespace
}  // namespace dizide::test
