// SPDX-License-Identifier: MIT
// The JACK server stops while the stream plays on the ALSA capture device.
// PortAudio's JACK client, which it keeps for as long as it is initialised,
// has then lost its server; closing that client would fail in libjack, which
// PortAudio answers with an abort, unless the program's own libjack calls
// (LostJackClients) take the failure for what it is. So the selector
// panel's edit mode initialises PortAudio again: its lists show the devices
// present now, without JACK, and the stream goes on with the capture
// device.
#include <gtest/gtest.h>
#include <portaudio.h>
#include <signal.h>

#include <QComboBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <cstdlib>

#include "audio/io/PlayerTestSupport.h"
#include "audio/io/PortaudioAPIselector.h"
#include "platform/Application.h"
#include "platform/Memo.h"
#include "support/ComboItems.h"
#include "support/rig/AudioRig.h"
#include "support/rig/RigProcess.h"

namespace dizide::test {
namespace {

TEST(JackClientLoss, EditModeListsTheDevicesPresentNowAndTheStreamGoesOnWithAlsa) {
  TJackDummyServer jack(44100);
  TAlsaCaptureDevice alsa;
  // The ALSA device unset it; PortAudio must find both devices.
  setenv("JACK_DEFAULT_SERVER", jack.Name().c_str(), 1);
  TMainWindowStandIn win;
  QWidget window;
  QPlainTextEdit memo;
  ReportMemo = &memo;
  TDizidePortAudioIO player(nullptr, PlayerCallback);
  TPortaudioAPIselector panel(&window, Application::MainFormHandle(), 0, 111, true, &player);
  auto* button = panel.findChild<QPushButton*>("ButtonEdit");
  auto* comboAPI = panel.findChild<QComboBox*>("ComboAPI");
  const auto click = [&] {
    button->click();
    EXPECT_TRUE(HandlePosted());
  };

  // Onto the capture device; the JACK host API is listed beside it.
  click();
  const int alsaApi = Pa_HostApiTypeIdToHostApiIndex(paALSA);
  ASSERT_GE(Pa_HostApiTypeIdToHostApiIndex(paJACK), 0);
  ASSERT_GE(alsaApi, 0);
  comboAPI->setCurrentIndex(alsaApi);
  emit comboAPI->activated(alsaApi);
  click();
  ASSERT_TRUE(player.PA_IsRunning()) << testing::PrintToString(win.MessageBoxes);
  ASSERT_EQ(player.PAConfig.HostAPIName, "ALSA");
  const std::vector<std::vector<std::string>> lists = SelectorLists(panel);

  // TERM, not KILL: a killed server keeps its slot in JACK's registry.
  ASSERT_EQ(kill(jack.Pid(), SIGTERM), 0);
  ASSERT_TRUE(WaitUntil([&] { return HasEnded(jack.Pid()); }, kTimeout));

  memo.clear();
  click();
  EXPECT_FALSE(player.PA_IsRunning());
  EXPECT_EQ(Pa_HostApiTypeIdToHostApiIndex(paJACK), paHostApiNotFound) << "no JACK server runs now";
  std::vector<std::vector<std::string>> withoutJack = lists;
  std::erase(withoutJack.front(), "JACK Audio Connection Kit");
  EXPECT_EQ(SelectorLists(panel), withoutJack);
  EXPECT_EQ(player.PAConfig.HostAPIName, "ALSA");

  const std::size_t before = alsa.BytesRead();
  click();
  ASSERT_TRUE(player.PA_IsRunning()) << testing::PrintToString(win.MessageBoxes);
  EXPECT_TRUE(alsa.WaitForBytes(before + 64 * kBufferBytes, kTimeout)) << "the stream runs on the capture device";
  EXPECT_TRUE(win.MessageBoxes.empty()) << win.MessageBoxes.front();
  ReportMemo = nullptr;
}

}  // namespace
}  // namespace dizide::test
