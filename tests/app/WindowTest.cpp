// SPDX-License-Identifier: MIT
// The main window without a sound device: its layout, the waveform view,
// the window messages, loads and their log lines, the saved log. PortAudio
// finds no device here, so the player has no stream: files load, Play
// starts nothing. The cases that play have the JACK dummy server.
#include <gtest/gtest.h>

#include <QDate>
#include <QFontInfo>
#include <QLocale>
#include <QPixmap>
#include <QScrollBar>
#include <QTextBlock>
#include <sys/mount.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <map>

#include "app/WindowTestSupport.h"
#include "audio/io/MainWindowMessages.h"
#include "platform/Application.h"
#include "platform/FileSave.h"
#include "platform/Memo.h"
#include "support/EventLoopWait.h"
#include "support/TempDir.h"
#include "support/rig/AudioRig.h"

namespace dizide::test {
namespace {

constexpr int kViewWidthPx = 512;
constexpr int kViewHeightPx = 109;
constexpr QRgb kGreen = qRgb(0, 255, 0);
constexpr QRgb kBlack = qRgb(0, 0, 0);

class WindowTest : public testing::Test {
 protected:
  void SetUp() override { ShownMessages().clear(); }

  TAudioEnvironment FNoDevice;
};

TEST_F(WindowTest, ControlsSitAtTheirPlacesWithTheirCaptions) {
  std::unique_ptr<TForm1> window = ShowWindow();
  struct TCase {
    const char* name;
    QWidget* control;
    QRect place;
    QString caption;
  };
  const auto text = [](QWidget* w) -> QString {
    if (auto* b = qobject_cast<QAbstractButton*>(w)) return b->text();
    if (auto* l = qobject_cast<QLabel*>(w)) return l->text();
    return {};
  };
  const TCase cases[] = {
      {"EditFileName", window->EditFileName, {8, 8, 688, 23}, ""},
      {"ButtonLoadFile", window->ButtonLoadFile, {8, 40, 72, 25}, "Load File"},
      {"ButtonPlay", window->ButtonPlay, {88, 40, 67, 25}, "Play"},
      {"ButtonClose", window->ButtonClose, {8, 72, 147, 25}, "Close"},
      {"LogfileMemo", window->LogfileMemo, {250, 40, 446, 172}, ""},
      {"ButtonSaveMemo", window->ButtonSaveMemo, {530, 288, 166, 22}, "Save Memo Text"},
      {"ImageWaveForm", window->ImageWaveForm, {8, 288, 512, 110}, ""},
      {"ScrollBar1", window->ScrollBar1, {8, 404, 512, 17}, ""},
      {"ButtonSRconv", window->ButtonSRconv, {530, 314, 166, 20}, "test SRconv"},
      {"StaticTextPAFlags", window->StaticTextPAFlags, {530, 338, 166, 18}, "PortAudio Flags"},
      {"StaticTextPATime", window->StaticTextPATime, {530, 359, 166, 18}, "no stream"},
      {"StaticTextCpuLoad", window->StaticTextCpuLoad, {530, 380, 166, 18}, "no stream"},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(c.control->geometry(), c.place) << c.name;
    EXPECT_EQ(text(c.control), c.caption) << c.name;
  }
  // The check box grows with its caption from 56 px, never past the memo.
  const QRect repeat = window->CheckBoxRepeat->geometry();
  EXPECT_EQ(repeat.topLeft(), QPoint(184, 75));
  EXPECT_EQ(repeat.height(), 19);
  EXPECT_GE(repeat.width(), 56);
  EXPECT_LT(repeat.right(), 250);
  EXPECT_EQ(window->CheckBoxRepeat->text(), "Repeat");
  ASSERT_NE(window->APISelector, nullptr);
  EXPECT_EQ(window->APISelector->geometry(), QRect(0, 111, 250, 170));
  EXPECT_TRUE(window->APISelector->isVisible());
  ASSERT_FALSE(LogLines(*window).empty());
  EXPECT_EQ(LogLines(*window).front(), PlayerIO->PA_GetVersionIntLine()) << "the PortAudio report opens the log";
  EXPECT_EQ(ReportMemo.data(), window->LogfileMemo);
  ASSERT_NE(window->LevelMeter, nullptr);
  EXPECT_EQ(window->LevelMeter->geometry(), QRect(250, 218, 450, 63));
  EXPECT_EQ(window->LevelMeter->parentWidget(), window.get());
  EXPECT_TRUE(window->LevelMeter->isVisible());
  EXPECT_EQ(window->LevelMeter->Mode(), mmPeak);
  EXPECT_EQ(window->LabelBuffer->pos(), QPoint(530, 406));
  EXPECT_EQ(window->LabelBuffer->text(), "Buffer");
  EXPECT_EQ(window->LabelBufferNr->pos(), QPoint(578, 406));
  EXPECT_EQ(window->LabelBufferNr->text(), "-") << "no buffer before a file is loaded";
  EXPECT_EQ(window->windowTitle(), DIZIDE_WINDOW_TITLE);
  EXPECT_EQ(window->size(), QSize(705, 428));
  EXPECT_EQ(window->minimumSize(), window->maximumSize()) << "fixed size";
  EXPECT_TRUE(window->EditFileName->isReadOnly());
  EXPECT_TRUE(window->LogfileMemo->isReadOnly());
  EXPECT_TRUE(QFontInfo(window->LogfileMemo->font()).fixedPitch());
  EXPECT_EQ(window->LogfileMemo->font().pixelSize(), 11);
  EXPECT_EQ(window->ButtonLoadFile->font().pixelSize(), 12);
  EXPECT_EQ(window->ScrollBar1->minimum(), 0);
  EXPECT_EQ(window->ScrollBar1->maximum(), 100);
  EXPECT_EQ(window->StaticTextCpuLoad->alignment(), Qt::AlignCenter);
  EXPECT_EQ(window->StaticTextCpuLoad->frameShape(), QFrame::Box);
}

// Without a device: one box says so and what to do; Play starts nothing,
// with a file loaded or without, and the log says why; the captions say
// there is no stream.
TEST_F(WindowTest, WithoutAStreamPlayStartsNothingAndTheLogSaysWhy) {
  const TDemoWav demo(PatternWav(20));
  std::unique_ptr<TForm1> window = ShowWindow();
  ASSERT_TRUE(HandlePosted());  // LM_AUTOSTART loads Demo.wav and presses Play
  EXPECT_EQ(Application::MainFormHandle(), window->Handle());
  ASSERT_FALSE(PlayerIO->PA_IsRunning());
  const std::vector<std::string> noDevice = {
      "Error: No (default) output device available. PortAudio finds no audio device to play on: connect one or "
      "start an audio server (JACK), then press the audio settings' button (\"Edit Audio Settings\" or "
      "\"Activate new Settings\")."};
  EXPECT_EQ(ShownMessages(), noDevice);
  const std::string why = "Play: not started, no audio stream runs. Choose a device under \"Edit Audio Settings\" "
                          "and press \"Activate new Settings\".";
  // The loudness line of Demo.wav may come before or after a refusal.
  for (const int presses : {1, 2}) {
    SCOPED_TRACE(presses == 1 ? "at the start" : "by the user");
    const std::vector<std::string> lines = LogLines(*window);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), why), presses);
    EXPECT_EQ(window->ButtonPlay->text(), "Play");
    EXPECT_FALSE(PlayerIO->Playing.load());
    EXPECT_TRUE(window->ButtonLoadFile->isEnabled());
    window->ButtonPlayClick();
  }
  ASSERT_TRUE(HandlePosted());  // what the presses posted, and the idle handlers after it
  EXPECT_EQ(window->StaticTextCpuLoad->text(), "no stream");
  EXPECT_EQ(window->StaticTextPATime->text(), "no stream");
  EXPECT_EQ(window->LabelBufferNr->text(), "0") << "Demo.wav is loaded";
  EXPECT_EQ(ShownMessages(), noDevice);

  ShownMessages().clear();
  window->ButtonSRconvClick();
  ASSERT_EQ(ShownMessages().size(), 1u);
  EXPECT_EQ(ShownMessages()[0].rfind("SampleRate.dll Version = ", 0), 0u) << ShownMessages()[0];

  window->ButtonCloseClick();
  EXPECT_FALSE(window->isVisible());
  window.reset();
  EXPECT_EQ(Application::MainFormHandle(), 0u);
  EXPECT_EQ(PlayerIO, nullptr);
  EXPECT_EQ(Form1, nullptr);
}

TEST_F(WindowTest, DebugWarningOnlyInADebugBuild) {
  ShownMessages().clear();
  std::unique_ptr<TForm1> window = ShowWindow();
  const std::string warning =
      "WARNING - for a release version You must switch off\r\"generate info for debugger\" in Project settings !";
  const bool warned = std::find(ShownMessages().begin(), ShownMessages().end(), warning) != ShownMessages().end();
  EXPECT_EQ(warned, kDebugBuild);
}

// The view's pixels after DrawWaveForm of a buffer whose left samples are
// left and whose right samples are right.
QImage DrawnView(TForm1& window, int16_t left, int16_t right) {
  std::vector<int16_t> block(kSamplesPerBuffer);
  for (std::size_t i = 0; i < block.size(); i += 2) {
    block[i] = left;
    block[i + 1] = right;
  }
  window.DrawWaveForm(block.data());
  return window.ImageWaveForm->pixmap().toImage().convertToFormat(QImage::Format_RGB32);
}

// Every pixel is black except row `row`, which is green across the view.
void ExpectLineAtRow(const QImage& view, int row) {
  ASSERT_EQ(view.size(), QSize(kViewWidthPx, kViewHeightPx));
  int wrong = 0;
  for (int y = 0; y < view.height(); ++y) {
    for (int x = 0; x < view.width(); ++x) {
      wrong += view.pixel(x, y) != (y == row ? kGreen : kBlack);
    }
  }
  EXPECT_EQ(wrong, 0) << "row " << row;
}

TEST_F(WindowTest, WaveformOfAConstantBufferIsOneGreenRow) {
  std::unique_ptr<TForm1> window = ShowWindow();
  struct TCase {
    int16_t left;
    int16_t right;
    int row;
  };
  const TCase cases[] = {
      {0, 0, 54},          // silence: the middle row, 109 div 2
      {32767, 0, 108},     // positive full scale: the bottom row
      {-32768, 0, 0},      // negative full scale: the top row
      {0, 32767, 54},      // the right channel never matters
      {0, -32768, 54},
      {16384, -5, 81},     // 54 + 16384 * 109 / 65536 = 54 + 27
      {-16384, 999, 27},   // truncation toward zero: 54 - 27
      {-601, 0, 54},       // -601 * 109 / 65536 = -0.9996, truncated to 0
      {-602, 0, 53},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "left " << c.left << " right " << c.right);
    ExpectLineAtRow(DrawnView(*window, c.left, c.right), c.row);
  }
}

TEST_F(WindowTest, WaveformDrawsEachFrameOnePixelRightOfItsIndex) {
  std::unique_ptr<TForm1> window = ShowWindow();
  // Left: frame 0 at the top, all others at the bottom; so the polyline
  // (0, y0), (1, y0), (2, y1) ... stays at the top for pixels 0 and 1.
  std::vector<int16_t> block(kSamplesPerBuffer, 32767);
  block[0] = -32768;
  window->DrawWaveForm(block.data());
  const QImage view = window->ImageWaveForm->pixmap().toImage().convertToFormat(QImage::Format_RGB32);
  EXPECT_EQ(view.pixel(0, 0), kGreen);
  EXPECT_EQ(view.pixel(1, 0), kGreen);
  EXPECT_EQ(view.pixel(0, 108), kBlack);
  EXPECT_EQ(view.pixel(3, 108), kGreen);
  EXPECT_EQ(view.pixel(511, 108), kGreen);
}

TEST_F(WindowTest, WaveformOfNothingIsBlack) {
  std::unique_ptr<TForm1> window = ShowWindow();
  DrawnView(*window, 1000, 1000);  // something drawn before
  window->DrawWaveForm(nullptr);
  const QImage view = window->ImageWaveForm->pixmap().toImage().convertToFormat(QImage::Format_RGB32);
  ASSERT_EQ(view.size(), QSize(kViewWidthPx, kViewHeightPx));
  int green = 0;
  for (int y = 0; y < view.height(); ++y)
    for (int x = 0; x < view.width(); ++x) green += view.pixel(x, y) != kBlack;
  EXPECT_EQ(green, 0);
}

TEST_F(WindowTest, ScrollBarWithNothingLoadedOnlyMovesTheLabel) {
  std::unique_ptr<TForm1> window = ShowWindow();
  window->ScrollBar1->setValue(42);
  EXPECT_EQ(window->LabelBufferNr->text(), "42");
  EXPECT_EQ(PlayerIO->Player_BufferPos(), 0u);
  EXPECT_EQ(PlayerIO->Player_CurrentBuffer(), nullptr);
}

TEST_F(WindowTest, StatusFlagsAreLoggedAndShown) {
  std::unique_ptr<TForm1> window = ShowWindow();
  struct TCase {
    WPARAM flags;
    const char* line;
    const char* caption;
  };
  const TCase cases[] = {
      {4, "LM_STATUSFLAGS\t- 04 paOutputUnderflow", "$00000004"},
      {16, "LM_STATUSFLAGS\t- 10 unknown combination of flags", "$00000010"},
      {1, "LM_STATUSFLAGS\t- 01 paInputUnderflow", "$00000001"},
      {6, "LM_STATUSFLAGS\t- 06 paInputOverflow + paOutputUnderflow", "$00000006"},
      {12, "LM_STATUSFLAGS\t- 0C paOutputUnderflow + paOutputOverflow", "$0000000C"},
      {0x1F0, "LM_STATUSFLAGS\t- 1F0 unknown combination of flags", "$000001F0"},
      {2, "LM_STATUSFLAGS\t- 02 paInputOverflow", "$00000002"},
      {5, "LM_STATUSFLAGS\t- 05 paInputUnderflow + paOutputUnderflow", "$00000005"},
      {8, "LM_STATUSFLAGS\t- 08 paOutputOverflow", "$00000008"},
      {3, "LM_STATUSFLAGS\t- 03 unknown combination of flags", "$00000003"},
      {0x14, "LM_STATUSFLAGS\t- 14 unknown combination of flags", "$00000014"},
  };
  for (const TCase& c : cases) {
    PostMessage(window->Handle(), LM_STATUSFLAGS, c.flags, 12);
    ASSERT_TRUE(WaitUntil([&] { return window->StaticTextPAFlags->text() == c.caption; },
                          std::chrono::seconds(5)))
        << c.caption;
    EXPECT_EQ(LogLines(*window).back(), c.line);
  }
}

// Play starts only on a running stream: JACK's, paced like a sound card.
class LoadTest : public WindowTest {
 protected:
  // Half a minute: it plays on through a test.
  std::string LongWav() {
    const std::string file = FFolder.File("long.wav");
    WriteWav(file, PatternWav(2000));
    return file;
  }

  TJackDummyServer FJack{44100};
  TTempDir FFolder;
};

// With a stream but nothing loaded, Play (the button, Space, Repeat) starts
// nothing and the log says why.
TEST_F(LoadTest, PlayWithNothingLoadedStartsNothingAndTheLogSaysWhy) {
  std::remove(TDemoWav::Path().c_str());
  std::unique_ptr<TForm1> window = ShowWindow();
  ASSERT_TRUE(HandlePosted());  // LM_AUTOSTART finds no Demo.wav
  ASSERT_TRUE(PlayerIO->PA_IsRunning());
  const std::size_t shown = ShownMessages().size();
  const std::string why = "Play: not started, no file is loaded. Load one with \"Load File\".";
  const std::function<void()> presses[] = {[&] { window->ButtonPlay->click(); },
                                           [&] { window->CheckBoxRepeat->setChecked(true); }};
  for (const std::function<void()>& press : presses) {
    const std::size_t lines = LogLines(*window).size();
    press();
    EXPECT_EQ(LogLines(*window).size(), lines + 1);
    EXPECT_EQ(LogLines(*window).back(), why);
    EXPECT_FALSE(PlayerIO->Playing.load());
    EXPECT_EQ(window->ButtonPlay->text(), "Play");
    EXPECT_EQ(window->LabelBufferNr->text(), "-");
  }
  EXPECT_EQ(ShownMessages().size(), shown) << "no box";
}

TEST_F(LoadTest, SelectorMessagesLockAndUnlockTheControls) {
  std::unique_ptr<TForm1> window = ShowWindow();
  ASSERT_EQ(window->LoadAudioFile(LongWav()), 0);
  struct TCase {
    bool playing;
    WPARAM wParam;
    LPARAM lParam;
    bool playCloseRepeat;  // enabled
    bool loadFile;         // enabled
  };
  const TCase cases[] = {
      {false, 2, 0, false, false},  // editing: everything locked
      {false, 2, 1, true, true},    // activated
      {true, 2, 0, false, false},
      {true, 2, 1, true, false},    // "Load File" stays off while playing
      {false, 2, 0, false, false},
      {false, 1, 0, false, false},  // wParam 0 and 1 change nothing
      {false, 0, 0, false, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "playing " << c.playing << " " << c.wParam << "/" << c.lParam);
    if (PlayerIO->Playing.load() != c.playing) window->ButtonPlayClick();
    PostMessage(window->Handle(), LM_APISELECTOR, c.wParam, c.lParam);
    ASSERT_TRUE(HandlePosted());
    EXPECT_EQ(window->ButtonPlay->isEnabled(), c.playCloseRepeat);
    EXPECT_EQ(window->ButtonClose->isEnabled(), c.playCloseRepeat);
    EXPECT_EQ(window->CheckBoxRepeat->isEnabled(), c.playCloseRepeat);
    EXPECT_EQ(window->ButtonLoadFile->isEnabled(), c.loadFile);
  }
}

TEST_F(LoadTest, MissingDemoShowsNothingAndPlaysNothing) {
  std::remove(TDemoWav::Path().c_str());
  std::unique_ptr<TForm1> window = ShowWindow();
  const std::vector<std::string> before = LogLines(*window);
  ASSERT_TRUE(HandlePosted());  // LM_AUTOSTART finds no Demo.wav
  EXPECT_EQ(window->EditFileName->text(), "");
  EXPECT_FALSE(PlayerIO->Playing.load());
  EXPECT_EQ(window->ButtonPlay->text(), "Play");
  EXPECT_EQ(LogLines(*window), before);
}

TEST_F(LoadTest, AFileThatDoesNotLoadSaysWhyInABoxAndInTheLog) {
  std::unique_ptr<TForm1> window = ShowWindow();
  ASSERT_TRUE(HandlePosted());  // LM_AUTOSTART finds no Demo.wav
  const std::string bad = FFolder.File("not audio.wav");
  std::ofstream(bad) << "this is no RIFF file";
  window->OpenDialog1.Execute = [&](QWidget*, const std::string& filter) -> std::optional<std::string> {
    const std::string first = filter.substr(0, filter.find(";;"));
    for (const char* kind :
         {"*.wav", "*.flac", "*.ogg", "*.opus", "*.aiff", "*.caf", "*.w64", "*.rf64", "*.au", "*.mp3"})
      EXPECT_NE(first.find(kind), std::string::npos) << "the first choice shows every kind: " << kind;
    EXPECT_TRUE(filter.ends_with(";;All files (*)")) << filter;
    return bad;
  };
  std::vector<std::string> expectedLog = LogLines(*window);
  ShownMessages().clear();
  window->ButtonLoadFileClick();
  EXPECT_EQ(window->EditFileName->text().toStdString(), "File Load Error: " + bad);
  const std::string what = "\"" + bad + "\" is not a sound file that libsndfile or libmpg123 can read.";
  const std::string advice = "Choose a sound file, such as WAV, FLAC, Ogg, AIFF or MP3.";
  EXPECT_EQ(ShownMessages(), std::vector<std::string>{what + "\r\n\r\n" + advice});
  expectedLog.push_back(what + " " + advice);
  EXPECT_EQ(LogLines(*window), expectedLog);
  EXPECT_FALSE(PlayerIO->Playing.load());
}

TEST_F(LoadTest, CancelledDialogChangesNothing) {
  std::unique_ptr<TForm1> window = ShowWindow();
  window->OpenDialog1.Execute = [](QWidget*, const std::string&) { return std::optional<std::string>(); };
  const std::vector<std::string> before = LogLines(*window);
  window->ButtonLoadFileClick();
  EXPECT_EQ(window->EditFileName->text(), "");
  EXPECT_EQ(LogLines(*window), before);
  EXPECT_FALSE(PlayerIO->Playing.load());
}

// The lines LoadAudioFile appended after the ">> name <<" line.
std::vector<std::string> LoadLines(const TForm1& window, const std::string& name) {
  const std::vector<std::string> lines = LogLines(window);
  auto start = std::find(lines.begin(), lines.end(), ">> " + name + " <<");
  return {start, lines.end()};
}

TEST_F(LoadTest, LoadLogsNameBuffersAndTime) {
  std::unique_ptr<TForm1> window = ShowWindow();
  // Three minutes: long enough that the load takes at least a millisecond.
  const std::string name = FFolder.File("long.wav");
  WriteWav(name, PatternWav(3 * 60 * 44100 / kFramesPerBuffer));
  window->ScrollBar1->setValue(9);
  ASSERT_EQ(window->LoadAudioFile(name), 0);
  const int last = 3 * 60 * 44100 / kFramesPerBuffer - 1;
  EXPECT_EQ(window->EditFileName->text().toStdString(), name);
  EXPECT_EQ(window->ScrollBar1->maximum(), last);
  EXPECT_EQ(window->ScrollBar1->value(), 0);
  EXPECT_EQ(window->LabelBufferNr->text(), "0");
  const std::vector<std::string> lines = LoadLines(*window, name);
  ASSERT_GE(lines.size(), 15u);
  EXPECT_EQ(lines[1], "");
  // The sound-file report: ten lines, the last one empty, then the buffers.
  EXPECT_EQ(lines[2], "LibSndFile WAV File Informations :");
  EXPECT_EQ(lines[11], "");
  EXPECT_EQ(lines[12], "- LastValidBuf = " + std::to_string(last));
  const std::string lastLine = "- LastValidBuf = " + std::to_string(last);
  auto at = std::find(lines.begin(), lines.end(), lastLine);
  ASSERT_NE(at, lines.end());
  ASSERT_EQ(lines.end() - at, 3) << "LastValidBuf, load time, empty line";
  EXPECT_EQ(at[1], "- file loaded in " + std::to_string(PlayerIO->Player_FileLoadTime()) + " ms");
  EXPECT_GT(PlayerIO->Player_FileLoadTime(), 0u);
  EXPECT_EQ(at[2], "");
  EXPECT_FALSE(PlayerIO->Playing.load()) << "LoadAudioFile itself does not play";
}

// A file of more channels than two: the log says which of them do not play,
// after the report; a mono or stereo file needs no such line.
TEST_F(LoadTest, LoadOfMoreThanTwoChannelsLogsTheChannelsNotPlayed) {
  std::unique_ptr<TForm1> window = ShowWindow();
  const struct {
    int Channels;
    const char* Line;  // after the report, or null for none
  } cases[] = {{1, nullptr},
               {2, nullptr},
               {3, "- plays channels 1 and 2 of 3; channel 3 is not played"},
               {6, "- plays channels 1 and 2 of 6; channels 3 to 6 are not played"}};
  for (const auto& c : cases) {
    const std::string name = FFolder.File(std::to_string(c.Channels) + ".wav");
    WriteWav(name, {.Channels = c.Channels, .Frames = 4 * kFramesPerBuffer});
    ASSERT_EQ(window->LoadAudioFile(name), 0);
    const std::vector<std::string> lines = LoadLines(*window, name);
    ASSERT_GE(lines.size(), 13u);
    EXPECT_EQ(lines[12], c.Line != nullptr ? c.Line : "- LastValidBuf = 3") << c.Channels;
  }
}

TEST_F(LoadTest, ConvertedLoadLogsBothRates) {
  std::unique_ptr<TForm1> window = ShowWindow();
  ASSERT_EQ(PlayerIO->PA_SampleRate(), 44100u);
  const std::string name = FFolder.File("at48k.wav");
  TWavFixture fixture = PatternWav(10 * 48000 / kFramesPerBuffer, 48000);
  fixture.Generator = [](int64_t f, int c) { return SineSample(f, c, 48000); };
  WriteWav(name, fixture);
  ASSERT_EQ(window->LoadAudioFile(name), 0);
  const std::vector<std::string> lines = LoadLines(*window, name);
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[lines.size() - 2], "- file converted from 48000 Hz  to 44100 Hz  in " +
                                         std::to_string(PlayerIO->Player_FileLoadTime()) + " ms");
}

// True when the memo shows its last line at the bottom of its view.
bool NewestLineInView(const QPlainTextEdit& memo) {
  const QScrollBar* bar = memo.verticalScrollBar();
  const QTextBlock bottom = memo.cursorForPosition(QPoint(1, memo.viewport()->height() - 2)).block();
  return bar->value() == bar->maximum() && bottom == memo.document()->lastBlock();
}

// The log follows its newest line while it is at its end, as it is at
// start; a user who scrolled up to read keeps the place, until they scroll
// back to the end.
TEST_F(LoadTest, TheLogFollowsItsEndButLeavesAUserWhoScrolledUp) {
  std::unique_ptr<TForm1> window = ShowWindow();
  ASSERT_TRUE(HandlePosted());  // LM_AUTOSTART finds no Demo.wav
  QPlainTextEdit& memo = *window->LogfileMemo;
  QScrollBar* bar = memo.verticalScrollBar();
  // A name long enough to wrap: the memo only learns its height when it lays the line out.
  const std::string name = FFolder.File(std::string(120, 'n') + ".wav");
  WriteWav(name, PatternWav(20));
  const auto appendFromEveryPath = [&] {
    ASSERT_EQ(window->LoadAudioFile(name), 0);  // the window's lines and the sound-file report
    WriteSelectionReport(*PlayerIO, memo);      // the selector's report
    window->AppendLogMsg("PAStatusFlags = 00000004");
    PostMessage(window->Handle(), LM_STATUSFLAGS, 4, 0);
    ASSERT_TRUE(HandlePosted());  // the posted line
  };

  appendFromEveryPath();
  ASSERT_GT(bar->maximum(), 0) << "the log is taller than the memo";
  EXPECT_TRUE(NewestLineInView(memo)) << bar->value() << " of " << bar->maximum();

  bar->triggerAction(QAbstractSlider::SliderPageStepSub);  // the user scrolls up to read
  const int readAt = bar->value();
  ASSERT_LT(readAt, bar->maximum());
  appendFromEveryPath();
  EXPECT_EQ(bar->value(), readAt) << "the user's place is kept";

  bar->triggerAction(QAbstractSlider::SliderToMaximum);  // and back to the end
  appendFromEveryPath();
  EXPECT_TRUE(NewestLineInView(memo)) << bar->value() << " of " << bar->maximum();
}

TEST_F(LoadTest, CheckingRepeatWhileStoppedStartsPlaybackAndClearingItDoesNotStop) {
  std::unique_ptr<TForm1> window = ShowWindow();
  ASSERT_EQ(window->LoadAudioFile(LongWav()), 0);
  window->CheckBoxRepeat->setChecked(true);
  EXPECT_TRUE(PlayerIO->Player_RepeatPlay());
  EXPECT_TRUE(PlayerIO->Playing.load());
  EXPECT_EQ(window->ButtonPlay->text(), "Stop");
  EXPECT_FALSE(window->ButtonLoadFile->isEnabled());
  window->CheckBoxRepeat->setChecked(false);
  EXPECT_FALSE(PlayerIO->Player_RepeatPlay());
  EXPECT_TRUE(PlayerIO->Playing.load());
}

// The end of the data stops only the pass that ended: a report still on its
// way when the user stopped, or stopped and played again, changes nothing.
TEST_F(LoadTest, EndOfDataStopsOnlyThePassThatEnded) {
  std::unique_ptr<TForm1> window = ShowWindow();
  ASSERT_TRUE(HandlePosted());  // LM_AUTOSTART finds no Demo.wav
  ASSERT_EQ(window->LoadAudioFile(LongWav()), 0);
  const auto endOfData = [&] {
    PostMessage(window->Handle(), LM_ENDOFDATA, 0, 0);
    ASSERT_TRUE(HandlePosted());
  };

  endOfData();
  EXPECT_FALSE(PlayerIO->Playing.load()) << "a late report must not start playback";
  EXPECT_EQ(window->ButtonPlay->text(), "Play");

  window->ButtonPlayClick();
  endOfData();
  EXPECT_TRUE(PlayerIO->Playing.load()) << "a late report must not stop a new pass";

  PlayerIO->Player_SetFinished(true);  // as the callback does at the end of a pass
  endOfData();
  EXPECT_FALSE(PlayerIO->Playing.load());
  EXPECT_FALSE(PlayerIO->Player_Finished());
  EXPECT_EQ(window->ButtonPlay->text(), "Play");
  EXPECT_TRUE(window->ButtonLoadFile->isEnabled());
}

// Runs in a folder of its own, where the log file lands.
class SaveTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    FPrevious = std::filesystem::current_path();
    std::filesystem::current_path(FFolder.Path());
  }
  void TearDown() override { std::filesystem::current_path(FPrevious); }

  static std::string ReadFile(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  // The files in the current folder, hidden ones too, with their bytes.
  using TFiles = std::map<std::string, std::string>;
  static TFiles FolderFiles() {
    TFiles files;
    for (const auto& entry : std::filesystem::directory_iterator(".")) {
      if (entry.is_regular_file()) files[entry.path().filename().string()] = ReadFile(entry.path().string());
    }
    return files;
  }

  TTempDir FFolder;
  std::filesystem::path FPrevious;
};

TEST(LogFileName, SeparatorsOfTheDateBecomeHyphens) {
  const std::pair<const char*, const char*> cases[] = {
      {"12/22/26", "Dizide_Messages_12-22-26.txt"},
      {"21.12.2025", "Dizide_Messages_21.12.2025.txt"},
      {"2026-12-22", "Dizide_Messages_2026-12-22.txt"},
      {"22\\12\\26", "Dizide_Messages_22-12-26.txt"},
  };
  for (const auto& [date, name] : cases) EXPECT_EQ(LogFileName(date), name) << date;
}

TEST_F(SaveTest, SavedLogHoldsTheMemoLinesUnderTheDatedName) {
  std::unique_ptr<TForm1> window = ShowWindow();
  ShownMessages().clear();
  window->LogfileMemo->clear();
  MemoAppend(window->LogfileMemo, "first line");
  MemoAppend(window->LogfileMemo, "");
  MemoAppend(window->LogfileMemo, "LM_STATUSFLAGS\t- 04 paOutputUnderflow");
  const std::string wide(300, 'w');  // wraps in the memo, one line in the file
  MemoAppend(window->LogfileMemo, wide);
  // This test runs with LC_TIME=en_US.UTF-8, whose short date is M/d/yy.
  const std::string date = QLocale::system().toString(QDate::currentDate(), QLocale::ShortFormat).toStdString();
  ASSERT_NE(date.find('/'), std::string::npos) << "a short date with slashes (ctest sets LC_TIME): " << date;
  const std::string name = LogFileName(date);
  ASSERT_EQ(name.find('/'), std::string::npos);
  const std::string first = "first line\n\nLM_STATUSFLAGS\t- 04 paOutputUnderflow\n" + wide + "\n";
  const std::string path = (std::filesystem::current_path() / name).string();

  window->ButtonSaveMemoClick();
  EXPECT_EQ(FolderFiles(), (TFiles{{name, first}}));
  EXPECT_EQ(LogLines(*window).back(), "Log saved to \"" + path + "\"");
  EXPECT_TRUE(ShownMessages().empty());
}

// A second save of the day goes beside the first, which stays as it was;
// a name taken by anything, a folder too, is passed over.
TEST_F(SaveTest, SecondSaveOfTheDayKeepsTheFirstFile) {
  std::unique_ptr<TForm1> window = ShowWindow();
  ShownMessages().clear();
  window->LogfileMemo->clear();
  MemoAppend(window->LogfileMemo, "morning");
  const std::string name = LogFileName(Application::LocaleShortDate(QDate::currentDate()));
  const std::string second = NumberedFileName(name, 2);
  const std::string third = NumberedFileName(name, 3);
  ASSERT_EQ(second, name.substr(0, name.size() - 4) + " (2).txt");
  const std::string here = std::filesystem::current_path().string() + "/";

  window->ButtonSaveMemoClick();
  MemoAppend(window->LogfileMemo, "noon");
  window->ButtonSaveMemoClick();
  std::filesystem::create_directory(third);
  window->ButtonSaveMemoClick();

  const std::string morning = "morning\n";
  const std::string noon = morning + "Log saved to \"" + here + name + "\"\nnoon\n";
  const std::string evening = noon + "Log saved to \"" + here + second + "\"\n";
  const std::string fourth = NumberedFileName(name, 4);
  EXPECT_EQ(FolderFiles(), (TFiles{{name, morning}, {second, noon}, {fourth, evening}}));
  EXPECT_TRUE(std::filesystem::is_empty(third));
  EXPECT_EQ(LogLines(*window).back(), "Log saved to \"" + here + fourth + "\"");
  EXPECT_TRUE(ShownMessages().empty());
}

// A file system mounted for one test (the tests run as root): a tmpfs of
// a few pages, or a read-only one.
class TTmpfs {
 public:
  TTmpfs(const std::string& folder, const char* options) : FFolder(folder) {
    std::filesystem::create_directory(folder);
    FMounted = mount("tmpfs", folder.c_str(), "tmpfs", 0, options) == 0;
  }
  ~TTmpfs() {
    if (FMounted) umount2(FFolder.c_str(), MNT_DETACH);
  }
  bool Mounted() const { return FMounted; }
  bool MakeReadOnly() const {
    return mount("tmpfs", FFolder.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr) == 0;
  }

 private:
  std::string FFolder;
  bool FMounted = false;
};

// Fills the file system of folder to its last byte.
void FillUp(const std::string& folder) {
  std::ofstream filler(folder + "/filler", std::ios::binary);
  const std::string chunk(4096, 'f');
  while (filler.write(chunk.data(), static_cast<std::streamsize>(chunk.size())) && filler.flush()) {
  }
  // What the last block left over: byte by byte.
  filler.clear();
  while (filler.put('f') && filler.flush()) {
  }
}

// A save that fails keeps the memo's lines and every file as they were and
// says which file it could not write and why.
TEST_F(SaveTest, FailedSaveNamesTheFileAndTheReasonAndChangesNothing) {
  struct TCase {
    const char* what;
    bool readOnly;
    const char* reason;
  };
  const TCase cases[] = {
      {"a full disk", false, "No space left on device"},
      {"a read-only folder", true, "Read-only file system"},
  };
  const std::string name = LogFileName(Application::LocaleShortDate(QDate::currentDate()));
  const std::string earlier = "the log saved earlier today\n";
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string disk = FFolder.File(c.readOnly ? "readonly" : "full");
    TTmpfs tmpfs(disk, "size=64k");
    if (!tmpfs.Mounted()) GTEST_SKIP() << "mounting a tmpfs needs root: " << std::strerror(errno);
    std::filesystem::current_path(disk);
    std::ofstream(name, std::ios::binary) << earlier;
    ASSERT_TRUE(c.readOnly ? tmpfs.MakeReadOnly() : (FillUp(disk), true));
    const TFiles before = FolderFiles();
    std::unique_ptr<TForm1> window = ShowWindow();
    MemoAppend(window->LogfileMemo, std::string(8192, 'm'));  // more than a page
    const std::vector<std::string> lines = LogLines(*window);
    ShownMessages().clear();

    window->ButtonSaveMemoClick();
    const std::string message = "Unable to save the log to \"" + disk + "/" + NumberedFileName(name, 2) + "\": " +
                                c.reason +
                                ".\r\nThe log and every file saved before are unchanged: make room there, or "
                                "start Dizide in a folder you can write to, and save again.";
    EXPECT_EQ(ShownMessages(), std::vector<std::string>{message});
    EXPECT_EQ(FolderFiles(), before);
    std::vector<std::string> logged = lines;
    logged.push_back(message.substr(0, message.find('\r')));
    logged.push_back(message.substr(message.find('\n') + 1));
    EXPECT_EQ(LogLines(*window), logged);
    window.reset();
    std::filesystem::current_path(FFolder.Path());
  }
}

}  // namespace
}  // namespace dizide::test
