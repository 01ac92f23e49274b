// SPDX-License-Identifier: MIT
// The host-API and device selector panel on the rig's real devices: its
// layout and modes, the lists and the report against what PortAudio itself
// reports, a host API without devices, switching devices and playing into
// the ALSA capture, an activation refused at both rates, and the requests to
// lock and unlock the window.
#include <gtest/gtest.h>
#include <portaudio.h>

#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "audio/io/DizidePortaudioIOobject.h"
#include "audio/io/MainWindowMessages.h"
#include "audio/io/PlayerTestSupport.h"
#include "audio/io/PortaudioAPIselector.h"
#include "platform/Application.h"
#include "platform/Memo.h"
#include "support/ComboItems.h"
#include "support/HostApis.h"
#include "support/TempDir.h"
#include "support/rig/AudioRig.h"

namespace dizide {
namespace {

using test::HandlePosted;
using test::HostApiLines;
using test::HostApiNamed;
using test::HostApiNames;
using test::Items;
using test::TAlsaCaptureDevice;
using test::TJackDummyServer;
using test::TMainWindowStandIn;
using test::TPostedMessage;
using test::WaitUntil;

constexpr auto kEventTimeout = std::chrono::seconds(20);
const QColor kSilver(192, 192, 192);
const char kJackName[] = "JACK Audio Connection Kit";

// The JACK dummy server and the ALSA capture device at once: ALSA lists
// only the capture device and JACK only the server's "system".
class TBothDevices {
 public:
  explicit TBothDevices(unsigned jackRateHz) : Jack(jackRateHz) {
    // The ALSA device unset it; its destructor restores the server's name.
    setenv("JACK_DEFAULT_SERVER", Jack.Name().c_str(), 1);
  }
  TJackDummyServer Jack;
  TAlsaCaptureDevice Alsa;
};

std::string DeviceName(int device) { return Pa_GetDeviceInfo(device)->name; }

// The report as PortAudio itself describes the host APIs and the selection.
std::vector<std::string> ExpectedReport(int hostApi, int input, int output) {
  std::vector<std::string> lines = {
      "PA version int:   " + std::to_string(Pa_GetVersion()),
      "PA version text:   ",
      Pa_GetVersionText(),
      "",
      "Host API count (ok if positive): " + std::to_string(Pa_GetHostApiCount()),
      "----------------------------------",
  };
  const std::vector<std::string> hostApis = HostApiLines(Pa_GetHostApiCount());
  lines.insert(lines.end(), hostApis.begin(), hostApis.end());
  lines.insert(lines.end(), {"", "Selected Portaudio API and Devices :",
                             "------------------------------------",
                             "  Host API   :  " + std::to_string(hostApi) + " = " +
                                 Pa_GetHostApiInfo(hostApi)->name});
  if (input >= 0) {
    lines.push_back("  Input Dev. :  " + std::to_string(input) + " = " + DeviceName(input));
  }
  lines.push_back("  Output Dev.:  " + std::to_string(output) + " = " + DeviceName(output));
  lines.push_back("");
  return lines;
}

// The "index = name" entries of host API h's devices with input (or output)
// channels, in PortAudio's order.
std::vector<std::string> ExpectedDeviceEntries(int h, bool input) {
  std::vector<std::string> entries;
  for (int i = 0; i < Pa_GetHostApiInfo(h)->deviceCount; ++i) {
    const int d = Pa_HostApiDeviceIndexToDeviceIndex(h, i);
    const PaDeviceInfo* info = Pa_GetDeviceInfo(d);
    if ((input ? info->maxInputChannels : info->maxOutputChannels) > 0) {
      entries.push_back(std::to_string(d) + " = " + info->name);
    }
  }
  return entries;
}

// What the user does: picks entry index of an enabled list.
void Choose(QComboBox* combo, int index) {
  ASSERT_TRUE(combo->isEnabled()) << combo->objectName().toStdString();
  ASSERT_GE(index, 0);
  ASSERT_LT(index, combo->count());
  combo->setCurrentIndex(index);
  emit combo->activated(index);
}

class PortaudioAPIselectorTest : public ::testing::Test {
 protected:
  void SetUp() override { ReportMemo = &Memo; }
  void TearDown() override { ReportMemo = nullptr; }

  std::unique_ptr<TPortaudioAPIselector> MakePanel(TBasicPortAudioIO* io, bool visible = true) {
    auto panel = std::make_unique<TPortaudioAPIselector>(&Window, Application::MainFormHandle(),
                                                         0, 111, visible, io);
    ButtonEdit = panel->findChild<QPushButton*>("ButtonEdit");
    ComboAPI = panel->findChild<QComboBox*>("ComboAPI");
    ComboInput = panel->findChild<QComboBox*>("ComboInput");
    ComboOutput = panel->findChild<QComboBox*>("ComboOutput");
    return panel;
  }

  void Click() {
    ButtonEdit->click();
    EXPECT_TRUE(HandlePosted());
  }

  // (wParam, lParam) of every LM_APISELECTOR received so far, in order.
  std::vector<std::pair<WPARAM, LPARAM>> SelectorMessages() {
    EXPECT_TRUE(HandlePosted());
    std::vector<std::pair<WPARAM, LPARAM>> pairs;
    for (const TPostedMessage& m : Win.Messages) {
      if (m.Msg == LM_APISELECTOR) pairs.emplace_back(m.WParam, m.LParam);
    }
    return pairs;
  }

  void ExpectEditing(const TPortaudioAPIselector& panel, bool editing) {
    EXPECT_EQ(ButtonEdit->text().toStdString(),
              editing ? "Activate new Settings" : "Edit Audio Settings");
    const QColor colour = panel.palette().color(QPalette::Window);
    if (editing) {
      EXPECT_EQ(colour, QApplication::palette().color(QPalette::Inactive, QPalette::Window));
    } else {
      EXPECT_EQ(colour, kSilver);
    }
    for (const QComboBox* combo : {ComboAPI, ComboInput, ComboOutput}) {
      EXPECT_EQ(combo->isEnabled(), editing) << combo->objectName().toStdString();
    }
    for (const QLabel* label : panel.findChildren<QLabel*>()) {
      EXPECT_EQ(label->font().bold(), editing) << label->text().toStdString();
    }
  }

  QWidget Window;
  TMainWindowStandIn Win;
  QPlainTextEdit Memo;
  QPushButton* ButtonEdit = nullptr;
  QComboBox* ComboAPI = nullptr;
  QComboBox* ComboInput = nullptr;
  QComboBox* ComboOutput = nullptr;
};

TEST_F(PortaudioAPIselectorTest, LayoutOfTheViewingPanelWithoutStreamObject) {
  auto panel = MakePanel(nullptr);
  EXPECT_EQ(panel->geometry(), QRect(0, 111, 250, 170));
  EXPECT_TRUE(panel->autoFillBackground());
  EXPECT_TRUE(panel->isVisibleTo(&Window));
  EXPECT_EQ(ButtonEdit->geometry(), QRect(8, 8, 234, 26));

  struct TLabelCase {
    const char* caption;
    int top;
  };
  const TLabelCase labels[] = {{"Audio Interface (API)", 38}, {"Input", 80}, {"Output", 122}};
  const QList<QLabel*> found = panel->findChildren<QLabel*>();
  ASSERT_EQ(found.size(), 3);
  for (std::size_t i = 0; i < std::size(labels); ++i) {
    EXPECT_EQ(found[i]->text().toStdString(), labels[i].caption);
    EXPECT_EQ(found[i]->pos(), QPoint(8, labels[i].top)) << labels[i].caption;
    EXPECT_EQ(found[i]->font().pointSize(), 9) << labels[i].caption;
  }
  const std::pair<QComboBox*, int> combos[] = {{ComboAPI, 54}, {ComboInput, 96}, {ComboOutput, 138}};
  for (const auto& [combo, top] : combos) {
    EXPECT_EQ(combo->pos(), QPoint(8, top));
    EXPECT_EQ(combo->width(), 234);
    EXPECT_FALSE(combo->isEditable());
    EXPECT_EQ(combo->count(), 0);
  }
  ExpectEditing(*panel, false);
  EXPECT_EQ(SelectorMessages(), (std::vector<std::pair<WPARAM, LPARAM>>{{0, 0}}));

  // Without a stream object the button does nothing.
  Click();
  ExpectEditing(*panel, false);
  EXPECT_TRUE(Win.MessageBoxes.empty());
  EXPECT_EQ(SelectorMessages().size(), 1u);
}

TEST(PortaudioAPIselector, LeadingNumber) {
  const std::pair<const char*, int32_t> cases[] = {
      {"3 = Speakers", 3}, {"12 = Line In", 12}, {"0 = default", 0},  {"007x", 7},
      {"Line In", 0},      {"", 0},              {"-5 = minus", 0},   {" 4", 0},
      {"2147483647", INT32_MAX}, {"99999999999 = too long", INT32_MAX},
  };
  for (const auto& [text, number] : cases) EXPECT_EQ(LeadingNumber(text), number) << text;
}

TEST_F(PortaudioAPIselectorTest, ListsAndReportShowWhatPortAudioReports) {
  TBothDevices devices(44100);
  TDizidePortAudioIO player(nullptr, PlayerCallback);
  ASSERT_TRUE(player.PA_IsRunning()) << ::testing::PrintToString(Win.MessageBoxes);
  auto panel = MakePanel(&player);
  ASSERT_GE(HostApiNamed("ALSA"), 0);
  ASSERT_GE(HostApiNamed(kJackName), 0);

  EXPECT_EQ(Items(ComboAPI), HostApiNames());
  const int h = Pa_GetDefaultHostApi();
  EXPECT_EQ(ComboAPI->currentIndex(), h);
  EXPECT_EQ(Items(ComboInput), ExpectedDeviceEntries(h, true));
  EXPECT_EQ(Items(ComboOutput), ExpectedDeviceEntries(h, false));
  EXPECT_EQ(ComboInput->currentIndex(), 0);
  EXPECT_EQ(ComboOutput->currentIndex(), 0);
  EXPECT_EQ(player.PA_HostAPI(), h);
  EXPECT_EQ(std::to_string(player.PA_InputDevice()) + " = " + DeviceName(player.PA_InputDevice()),
            Items(ComboInput).front());
  EXPECT_EQ(std::to_string(player.PA_OutputDevice()) + " = " + DeviceName(player.PA_OutputDevice()),
            Items(ComboOutput).front());

  MemoAppend(&Memo, "an earlier log line");
  WritePortAudioReport(player, &Memo);
  EXPECT_EQ(MemoLines(&Memo),
            ExpectedReport(h, player.PA_InputDevice(), player.PA_OutputDevice()));
  EXPECT_TRUE(Win.MessageBoxes.empty()) << Win.MessageBoxes.front();
}

TEST_F(PortaudioAPIselectorTest, HostApiWithoutDevicesIsRefused) {
  TBothDevices devices(44100);
  TDizidePortAudioIO player(nullptr, PlayerCallback);
  auto panel = MakePanel(&player);
  int empty = -1;
  for (int i = 0; i < Pa_GetHostApiCount() && empty < 0; ++i) {
    if (Pa_GetHostApiInfo(i)->deviceCount == 0) empty = i;
  }
  if (empty < 0) GTEST_SKIP() << "PortAudio reports no host API without devices here";

  Click();
  WritePortAudioReport(player, &Memo);
  const std::vector<std::string> memoBefore = MemoLines(&Memo);
  const std::vector<std::string> inputs = Items(ComboInput), outputs = Items(ComboOutput);
  const int hostApi = player.PA_HostAPI(), input = player.PA_InputDevice(),
            output = player.PA_OutputDevice();

  Choose(ComboAPI, empty);
  ASSERT_EQ(Win.MessageBoxes.size(), 1u);
  EXPECT_EQ(Win.MessageBoxes[0], std::string("Audio Interface  \"") +
                                     Pa_GetHostApiInfo(empty)->name +
                                     "\"  exists - but has no devices, sorry.");
  EXPECT_EQ(ComboAPI->currentIndex(), hostApi);
  EXPECT_EQ(Items(ComboInput), inputs);
  EXPECT_EQ(Items(ComboOutput), outputs);
  EXPECT_EQ(player.PA_HostAPI(), hostApi);
  EXPECT_EQ(player.PAConfig.HostAPIName, Pa_GetHostApiInfo(hostApi)->name);
  EXPECT_EQ(player.PA_InputDevice(), input);
  EXPECT_EQ(player.PA_OutputDevice(), output);
  EXPECT_EQ(MemoLines(&Memo), memoBefore);
}

// Index of the entry that names device, -1 when it is not listed.
int EntryOf(const QComboBox* combo, int device) {
  const std::vector<std::string> items = Items(combo);
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (LeadingNumber(items[i]) == device) return static_cast<int>(i);
  }
  return -1;
}

TEST_F(PortaudioAPIselectorTest, SwitchFromJackToAlsaPlaysIntoTheCapture) {
  TBothDevices devices(44100);
  TDizidePortAudioIO player(nullptr, PlayerCallback);
  ASSERT_TRUE(player.PA_IsRunning());
  auto panel = MakePanel(&player);
  const int jack = HostApiNamed(kJackName), alsa = HostApiNamed("ALSA");
  ASSERT_GE(jack, 0);
  ASSERT_GE(alsa, 0);

  // Onto JACK first, so that only the switch back can reach the capture.
  Click();
  EXPECT_FALSE(player.PA_IsRunning());
  ExpectEditing(*panel, true);
  MemoAppend(&Memo, "an earlier log line");
  Choose(ComboAPI, jack);
  const int system = Pa_HostApiDeviceIndexToDeviceIndex(jack, 0);
  EXPECT_EQ(player.PA_HostAPI(), jack);
  EXPECT_EQ(player.PAConfig.HostAPIName, kJackName);
  EXPECT_EQ(player.PA_InputDevice(), system);
  EXPECT_EQ(player.PA_OutputDevice(), system);
  EXPECT_EQ(MemoLines(&Memo), ExpectedReport(jack, system, system));
  Click();
  ASSERT_TRUE(player.PA_IsRunning()) << ::testing::PrintToString(Win.MessageBoxes);
  ExpectEditing(*panel, false);

  Click();
  Choose(ComboAPI, alsa);
  const int capture = Pa_HostApiDeviceIndexToDeviceIndex(alsa, 0);
  ASSERT_EQ(DeviceName(capture), "default");
  Choose(ComboInput, EntryOf(ComboInput, capture));
  Choose(ComboOutput, EntryOf(ComboOutput, capture));
  EXPECT_EQ(MemoLines(&Memo), ExpectedReport(alsa, capture, capture));
  Click();
  ASSERT_TRUE(player.PA_IsRunning()) << ::testing::PrintToString(Win.MessageBoxes);
  ExpectEditing(*panel, false);
  EXPECT_TRUE(Win.MessageBoxes.empty()) << Win.MessageBoxes.front();
  // Viewing at construction; editing then locked; viewing then unlocked; twice.
  EXPECT_EQ(SelectorMessages(), (std::vector<std::pair<WPARAM, LPARAM>>{
                                    {0, 0}, {1, 0}, {2, 0}, {0, 0}, {2, 1},
                                    {1, 0}, {2, 0}, {0, 0}, {2, 1}}));

  test::TTempDir dir;
  const std::string wav = dir.File("switch.wav");
  test::WritePlayerWav(wav, 20 * kFramesPerBuffer + 100);
  ASSERT_EQ(player.Player_LoadFile(wav), 0);
  const TAudioFileInt16& block = player.AudioFile->AudioData;
  const uint32_t buffers = static_cast<uint32_t>(block.LastBuffer) + 1;
  player.Player_Start();
  ASSERT_TRUE(WaitUntil(
      [&] { return Win.Count(LM_ENDOFDATA) == 1; }, kEventTimeout));
  player.Player_Stop();  // as the window does at the end of the data
  // The last buffers are still on their way through ALSA's buffer.
  ASSERT_TRUE(devices.Alsa.WaitForPlayed(kEventTimeout));

  // Silence until the start, then every buffer once and in order.
  const std::vector<int16_t> samples = devices.Alsa.Samples();
  std::size_t sample = 0;
  EXPECT_EQ(test::MatchBuffers(samples, sample, block.Data.get(), buffers, 0, buffers), buffers);
}

TEST_F(PortaudioAPIselectorTest, ActivationRefusedAtBothRatesKeepsEditing) {
  TBothDevices devices(22050);  // JACK refuses 44100 and 48000
  TDizidePortAudioIO player(nullptr, PlayerCallback);
  ASSERT_TRUE(player.PA_IsRunning()) << ::testing::PrintToString(Win.MessageBoxes);
  auto panel = MakePanel(&player);
  Click();
  Choose(ComboAPI, HostApiNamed(kJackName));
  const std::size_t postedBefore = SelectorMessages().size();

  Click();
  EXPECT_FALSE(player.PA_IsRunning());
  const std::vector<std::string> expected = {
      "Error with 44100 in PortAudioOpenStream -9997 (Invalid sample rate)",
      "Error with 48000 in PortAudioOpenStream -9997 (Invalid sample rate)",
      "PortaudioAPIselector:  Error while PA_open_and_start_Stream() = -9997 (Invalid sample rate)\r\n\r\n" +
          player.PA_GetLastHostErrorText(),
  };
  EXPECT_EQ(Win.MessageBoxes, expected);
  ExpectEditing(*panel, true);
  EXPECT_EQ(SelectorMessages().size(), postedBefore) << "the window must stay locked";
}

TEST_F(PortaudioAPIselectorTest, InvisiblePanelWithoutReportMemo) {
  TAlsaCaptureDevice alsa;
  TDizidePortAudioIO player(nullptr, PlayerCallback);
  ASSERT_TRUE(player.PA_IsRunning());
  auto panel = MakePanel(&player, false);
  EXPECT_FALSE(panel->isVisibleTo(&Window));
  panel->show();
  ReportMemo = nullptr;
  MemoAppend(&Memo, "an earlier log line");

  Click();
  player.PA_SetInputDevice(-1);
  Choose(ComboInput, 0);
  EXPECT_EQ(player.PA_InputDevice(), LeadingNumber(ComboInput->itemText(0).toStdString()));
  EXPECT_EQ(MemoLines(&Memo), std::vector<std::string>{"an earlier log line"});

  Click();
  EXPECT_TRUE(player.PA_IsRunning());
  EXPECT_FALSE(panel->isVisibleTo(&Window));
  EXPECT_EQ(SelectorMessages().back(), (std::pair<WPARAM, LPARAM>{2, 1}));
}

// Pa_GetDefaultHostApi gives an error code instead of an index when
// PortAudio is not usable: every host API is listed, none is selected, and
// the stream object keeps its choice. Filling the lists never runs the
// change handlers, which would rewrite the memo.
TEST_F(PortaudioAPIselectorTest, ErrorCodeForHostApiSelectsNothing) {
  TAlsaCaptureDevice alsa;
  TDizidePortAudioIO player(nullptr, PlayerCallback);
  auto panel = MakePanel(&player);
  const int hostApi = player.PA_HostAPI(), input = player.PA_InputDevice(),
            output = player.PA_OutputDevice();
  MemoAppend(&Memo, "an earlier log line");
  FillLists(player, ComboAPI, ComboInput, ComboOutput, paNotInitialized);
  EXPECT_EQ(MemoLines(&Memo), std::vector<std::string>{"an earlier log line"});
  EXPECT_TRUE(Win.MessageBoxes.empty());
  EXPECT_EQ(ComboAPI->count(), Pa_GetHostApiCount());
  EXPECT_EQ(ComboAPI->currentIndex(), -1);
  EXPECT_EQ(ComboInput->count(), 0);
  EXPECT_EQ(ComboOutput->count(), 0);
  EXPECT_EQ(player.PA_HostAPI(), hostApi);
  EXPECT_EQ(player.PA_InputDevice(), input);
  EXPECT_EQ(player.PA_OutputDevice(), output);
}

// A program started without any device is given one that appeared later: a
// JACK server started after the panel is found by the next click, which
// opens the stream on it, and the edit mode lists it. The panel's texts and
// requests are those of every activation and edit.
TEST_F(PortaudioAPIselectorTest, DeviceThatAppearedAfterTheStartIsListedAndUsed) {
  test::TAudioEnvironment none;
  std::optional<TJackDummyServer> jack;  // outlives the player
  TDizidePortAudioIO player(nullptr, PlayerCallback);
  auto panel = MakePanel(&player);
  ASSERT_FALSE(player.PA_IsRunning());
  ASSERT_LT(HostApiNamed(kJackName), 0) << "no JACK server yet";
  ASSERT_EQ(ComboOutput->count(), 0);
  Win.MessageBoxes.clear();

  jack.emplace(44100);
  Click();
  ASSERT_TRUE(player.PA_IsRunning()) << ::testing::PrintToString(Win.MessageBoxes);
  const int h = HostApiNamed(kJackName);
  ASSERT_GE(h, 0);
  EXPECT_EQ(player.PA_HostAPI(), h);
  EXPECT_EQ(player.PAConfig.HostAPIName, kJackName);
  EXPECT_EQ(DeviceName(player.PA_OutputDevice()), "system");
  ExpectEditing(*panel, false);
  // Initialised again, PortAudio's JACK client still has the program's name.
  const std::vector<std::string> ports = jack->Ports();
  EXPECT_NE(std::find(ports.begin(), ports.end(), "dizide:out_0"), ports.end())
      << ::testing::PrintToString(ports);

  Click();
  ExpectEditing(*panel, true);
  EXPECT_EQ(Items(ComboAPI), HostApiNames());
  EXPECT_EQ(ComboAPI->currentIndex(), h);
  EXPECT_EQ(Items(ComboInput), ExpectedDeviceEntries(h, true));
  EXPECT_EQ(Items(ComboOutput), ExpectedDeviceEntries(h, false));
  EXPECT_EQ(player.PA_HostAPI(), h);
  EXPECT_EQ(player.PAConfig.HostAPIName, kJackName);
  EXPECT_EQ(Items(ComboOutput).at(static_cast<std::size_t>(ComboOutput->currentIndex())),
            std::to_string(player.PA_OutputDevice()) + " = system");
  Click();
  EXPECT_TRUE(player.PA_IsRunning());
  EXPECT_TRUE(Win.MessageBoxes.empty()) << Win.MessageBoxes.front();
  EXPECT_EQ(SelectorMessages(), (std::vector<std::pair<WPARAM, LPARAM>>{
                                    {0, 0}, {0, 0}, {2, 1}, {1, 0}, {2, 0}, {0, 0}, {2, 1}}));
}

// A JACK server started while the stream plays on the ALSA capture device
// is listed when the edit mode opens; the host API and devices in use stay
// chosen, and the new server can be chosen and played on.
TEST_F(PortaudioAPIselectorTest, JackServerStartedWhilePlayingIsListedInEditMode) {
  TAlsaCaptureDevice alsa;
  std::optional<TJackDummyServer> jack;  // outlives the player
  TDizidePortAudioIO player(nullptr, PlayerCallback);
  ASSERT_TRUE(player.PA_IsRunning());
  ASSERT_EQ(player.PAConfig.HostAPIName, "ALSA");
  auto panel = MakePanel(&player);
  ASSERT_LT(HostApiNamed(kJackName), 0) << "no JACK server yet";

  jack.emplace(44100);
  // The server's environment has a HOME of its own; the capture device's
  // stays in use.
  setenv("HOME", alsa.Environment().Home().c_str(), 1);
  Click();
  ExpectEditing(*panel, true);
  const int jackApi = HostApiNamed(kJackName), alsaApi = HostApiNamed("ALSA");
  ASSERT_GE(jackApi, 0);
  ASSERT_GE(alsaApi, 0);
  EXPECT_EQ(Items(ComboAPI), HostApiNames());
  EXPECT_EQ(ComboAPI->currentIndex(), alsaApi);
  EXPECT_EQ(player.PA_HostAPI(), alsaApi);
  EXPECT_EQ(player.PAConfig.HostAPIName, "ALSA");
  EXPECT_EQ(Items(ComboOutput), ExpectedDeviceEntries(alsaApi, false));
  EXPECT_EQ(DeviceName(player.PA_InputDevice()), "default");
  EXPECT_EQ(DeviceName(player.PA_OutputDevice()), "default");

  Choose(ComboAPI, jackApi);
  EXPECT_EQ(Items(ComboOutput), ExpectedDeviceEntries(jackApi, false));
  Click();
  ASSERT_TRUE(player.PA_IsRunning()) << ::testing::PrintToString(Win.MessageBoxes);
  EXPECT_EQ(player.PAConfig.HostAPIName, kJackName);
  EXPECT_EQ(DeviceName(player.PA_OutputDevice()), "system");
  EXPECT_TRUE(Win.MessageBoxes.empty()) << Win.MessageBoxes.front();
}

// Both modes as the user sees them. With DIZIDE_SCREENSHOT_DIR set, the
// images are kept there as PNGs for people to look at.
TEST_F(PortaudioAPIselectorTest, PaintsBothModes) {
  TAlsaCaptureDevice alsa;
  TDizidePortAudioIO player(nullptr, PlayerCallback);
  auto panel = MakePanel(&player);
  const char* dir = std::getenv("DIZIDE_SCREENSHOT_DIR");
  const auto shot = [&](const char* name) {
    const QImage image = panel->grab().toImage();
    EXPECT_EQ(image.size(), QSize(250, 170));
    if (dir != nullptr) {
      EXPECT_TRUE(image.save(QString::fromUtf8(dir) + "/" + name));
    }
    return image.pixelColor(2, 2);  // the panel's own background, left of the button
  };
  EXPECT_EQ(shot("selector-viewing.png"), kSilver);
  Click();
  EXPECT_EQ(shot("selector-editing.png"),
            QApplication::palette().color(QPalette::Inactive, QPalette::Window));
}

}  // namespace
}  // namespace dizide
