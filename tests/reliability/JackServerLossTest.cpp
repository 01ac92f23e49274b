// SPDX-License-Identifier: MIT
// The JACK server dies while the window plays on it: the window goes on
// responding, its buttons and loading work, the selector panel reports the
// lost device and PortAudio's refusal of the dead server, and switches to the
// ALSA capture device, where the next file plays byte-exact, all without a
// restart. The panel keeps its lists: PortAudio cannot look for new devices
// while it holds the dead server's stream. The test has a process of its
// own: PortAudio keeps the stream of the dead server open until the process
// ends.
#include <portaudio.h>
#include <signal.h>

#include <gtest/gtest.h>

#include <QComboBox>
#include <QPushButton>
#include <cstdlib>

#include "app/WindowTestSupport.h"
#include "reliability/ReliabilitySupport.h"
#include "support/ComboItems.h"
#include "support/HandlePosted.h"
#include "support/HostApis.h"
#include "support/TempDir.h"
#include "support/rig/AudioRig.h"

namespace dizide::test {
namespace {

constexpr auto kTimeout = std::chrono::seconds(30);
constexpr int64_t kLongFrames = 60 * 44100;  // a minute: it cannot end during the test
constexpr int64_t kShortFrames = 30 * kFramesPerBuffer;   // plays in a moment on the capture device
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

  TJackDummyServer FJack{44100};
  TAlsaCaptureDevice FAlsa;  // before the window: the stream goes first
  TTempDir FDir;
  std::unique_ptr<TForm1> FWindow;
  std::optional<std::string> FChosen;
  QPushButton* ButtonEdit = nullptr;
  QComboBox* ComboAPI = nullptr;
};

TEST_F(JackServerLossTest, WindowRespondsAndSwitchesToTheCaptureDeviceWithoutRestart) {
  const int jack = HostApiNamed(kJackName), alsa = HostApiNamed("ALSA");
  ASSERT_GE(jack, 0);
  ASSERT_GE(alsa, 0);
  SwitchTo(jack);
  ASSERT_TRUE(PlayerIO->PA_IsRunning());
  ASSERT_EQ(PlayerIO->PAConfig.HostAPIName, kJackName);
  ASSERT_FALSE(Locked());
  const std::vector<std::vector<std::string>> lists = SelectorLists(*FWindow->APISelector);

  LoadThroughDialog(Wav("long.wav", kLongFrames));
  ASSERT_EQ(FWindow->ButtonPlay->text(), "Stop");
  ASSERT_TRUE(WaitUntil([] { return PlayerIO->Player_BufferPos() > 20; }, kTimeout)) << "plays on JACK";

  // TERM, not KILL: a killed server leaves its slot in JACK's registry of
  // servers, and after eight of them no server starts on the machine. The
  // client loses its server all the same.
  ASSERT_EQ(kill(FJack.Pid(), SIGTERM), 0);
  ASSERT_TRUE(WaitUntil([] { return Pa_IsStreamActive(PlayerIO->PAConfig.Stream.load()) == 0; }, kTimeout))
      << "PortAudio notices that the server is gone";

  // The window goes on: stop, load and play, stop again.
  FWindow->ButtonPlay->click();
  EXPECT_EQ(FWindow->ButtonPlay->text(), "Play");
  EXPECT_TRUE(FWindow->ButtonLoadFile->isEnabled());
  const std::string next = Wav("next.wav", kShortFrames);
  LoadThroughDialog(next);
  EXPECT_EQ(FWindow->EditFileName->text().toStdString(), next);
  EXPECT_EQ(FWindow->ButtonPlay->text(), "Stop");
  FWindow->ButtonPlay->click();
  EXPECT_EQ(FWindow->ButtonPlay->text(), "Play");
  EXPECT_TRUE(ShownMessages().empty()) << ShownMessages().front();

  // The panel: the stream of the dead server cannot stop. PortAudio, which
  // holds that stream, cannot be initialised again to look for devices: the
  // lists stay as they were and the log says why.
  ClickEdit();
  EXPECT_EQ(ShownMessages(), std::vector<std::string>{"Pa_StopStream - Error message:\tDevice unavailable"});
  EXPECT_FALSE(PlayerIO->PA_IsRunning());
  EXPECT_EQ(ButtonEdit->text(), "Activate new Settings");
  EXPECT_TRUE(Locked());
  EXPECT_EQ(SelectorLists(*FWindow->APISelector), lists);
  EXPECT_EQ(LogLines(*FWindow).back(),
            "Audio devices not rescanned: PortAudio holds a stream lost with its JACK server, which it "
            "cannot close. A restart lists the devices present now.");

  // JACK again: PortAudio refuses the dead server (its JACK host API fails
  // to register the stream's ports and says paInsufficientMemory); the panel
  // says so and keeps editing.
  ShownMessages().clear();
  ClickEdit();
  EXPECT_FALSE(PlayerIO->PA_IsRunning());
  EXPECT_EQ(ShownMessages(), std::vector<std::string>{"PortaudioAPIselector:  Error while "
                                                      "PA_open_and_start_Stream() = -9992\r\n\r\n"});
  EXPECT_EQ(ButtonEdit->text(), "Activate new Settings");
  EXPECT_TRUE(Locked());

  // The capture device: it runs, the window is unlocked, and a file plays
  // there exactly.
  ShownMessages().clear();
  Choose(ComboAPI, alsa);
  ClickEdit();
  ASSERT_TRUE(PlayerIO->PA_IsRunning()) << testing::PrintToString(ShownMessages());
  EXPECT_EQ(PlayerIO->PAConfig.HostAPIName, "ALSA");
  EXPECT_EQ(ButtonEdit->text(), "Edit Audio Settings");
  EXPECT_FALSE(Locked());
  EXPECT_TRUE(ShownMessages().empty()) << ShownMessages().front();

  const std::size_t from = FAlsa.Samples().size();
  LoadThroughDialog(next);
  ASSERT_EQ(FWindow->ButtonPlay->text(), "Stop");
  const std::vector<int16_t> block = PlayableBlock(PlayerIO->AudioFile->AudioData);
  ASSERT_TRUE(WaitUntil([&] { return FWindow->ButtonPlay->text() == "Play"; }, kTimeout)) << "the end of the data";
  ASSERT_TRUE(FAlsa.WaitForPlayed(kTimeout));
  EXPECT_TRUE(PlayedOnce(FAlsa.Samples(), from, block));

  // Closing the window closes the capture device's stream without a word.
  FWindow.reset();
  EXPECT_TRUE(ShownMessages().empty()) << ShownMessages().front();
}

}  // namespace
}  // namespace dizide::test
