// SPDX-License-Identifier: MIT
// What the window offers a desktop user beyond its controls: a start file
// instead of Demo.wav, dropped files, the keys of its buttons, the open
// dialog's remembered folder, the icon, and where an installed program
// finds Demo.wav. Without a sound device (the player has no stream, Play
// still toggles) except for the drop that is checked on the capture.
#include <gtest/gtest.h>

#include <QApplication>
#include <QAbstractItemView>
#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QMimeData>
#include <QScrollBar>
#include <QSettings>
#include <QStandardPaths>
#include <QTest>
#include <QUrl>
#include <algorithm>
#include <filesystem>
#include <map>

#include "app/WindowTestSupport.h"
#include "audio/io/MainWindowMessages.h"
#include "platform/Application.h"
#include "support/EventLoopWait.h"
#include "support/TempDir.h"
#include "support/rig/AudioRig.h"

namespace dizide::test {
namespace {

constexpr auto kTimeout = std::chrono::seconds(30);

// Drags urls onto target and drops them there, as the platform delivers a
// drop: the events go to the control under the pointer and on to the
// window. True when both the enter and the drop were accepted.
bool Drop(QWidget* target, const QList<QUrl>& urls) {
  QMimeData mime;
  mime.setUrls(urls);
  const QPoint at = target->rect().center();
  QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &enter);
  QDropEvent drop(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &drop);
  return enter.isAccepted() && drop.isAccepted();
}

QUrl Local(const std::string& path) { return QUrl::fromLocalFile(QString::fromStdString(path)); }

class DesktopTest : public testing::Test {
 protected:
  void SetUp() override {
    ShownMessages().clear();
    QSettings(QStringLiteral("dizide"), QStringLiteral("dizide")).clear();
  }

  // A shown window with nothing loaded: LM_AUTOSTART has found no Demo.wav.
  std::unique_ptr<TForm1> StoppedWindow() {
    std::unique_ptr<TForm1> window = ShowWindow();
    EXPECT_TRUE(HandlePosted());  // LM_AUTOSTART finds no Demo.wav
    EXPECT_FALSE(PlayerIO->Playing.load());
    return window;
  }

  // A stopped window with a file loaded that plays on through a test.
  std::unique_ptr<TForm1> LoadedWindow() {
    std::unique_ptr<TForm1> window = StoppedWindow();
    EXPECT_EQ(window->LoadAudioFile(Wav("long.wav", 2000)), 0);
    return window;
  }

  std::string Wav(const std::string& name, int buffers = 20) {
    const std::string path = FFolder.File(name);
    WriteWav(path, PatternWav(buffers));
    return path;
  }

  // Play starts only on a running stream: JACK's, paced like a sound card.
  TJackDummyServer FJack{44100};
  TTempDir FFolder;
};

TEST_F(DesktopTest, StartFilePlaysInsteadOfDemoWavOrShowsTheLoadError) {
  const TDemoWav demo(PatternWav(20));
  const std::string good = Wav("start.wav");
  const std::string bad = FFolder.File("missing.wav");
  struct TCase {
    std::string startFile;
    std::string shown;
    bool playing;
  };
  const TCase cases[] = {
      {good, good, true},
      {bad, "File Load Error: " + bad, false},
      {"", TDemoWav::Path(), true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.startFile);
    auto window = std::make_unique<TForm1>();
    window->StartFile = c.startFile;
    window->show();
    ASSERT_TRUE(WaitUntil([&] { return !window->EditFileName->text().isEmpty(); }, kTimeout));
    EXPECT_EQ(window->EditFileName->text().toStdString(), c.shown);
    EXPECT_EQ(PlayerIO->Playing.load(), c.playing);
    const std::vector<std::string> lines = LogLines(*window);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), ">> " + TDemoWav::Path() + " <<"),
              c.startFile.empty() ? 1 : 0)
        << "Demo.wav loads only without a start file";
  }
}

TEST_F(DesktopTest, DropsAreTakenOnlyWhileLoadFileIsEnabledAndOnlyForOneRegularLocalFile) {
  const std::string first = Wav("first.wav");
  const std::string second = Wav("second.wav");
  enum class TState { Stopped, Playing, Locked };
  struct TCase {
    const char* name;
    TState state;
    QList<QUrl> urls;
    const char* target;  // the control under the pointer, or the window
    bool taken;
  };
  const TCase cases[] = {
      {"one file on the window", TState::Stopped, {Local(first)}, "window", true},
      {"two files", TState::Stopped, {Local(first), Local(second)}, "window", false},
      {"a folder", TState::Stopped, {Local(FFolder.Path())}, "window", false},
      {"a file that is not there", TState::Stopped, {Local(FFolder.File("gone.wav"))}, "window", false},
      {"on the file name box", TState::Stopped, {Local(first)}, "edit", true},
      {"on the memo", TState::Stopped, {Local(first)}, "memo", true},
      {"on the waveform", TState::Stopped, {Local(first)}, "view", true},
      {"while playing", TState::Playing, {Local(first)}, "window", false},
      {"while the selector edits", TState::Locked, {Local(first)}, "window", false},
      {"a web address", TState::Stopped, {QUrl("https://example.org/first.wav")}, "window", false},
      {"a web address first", TState::Stopped, {QUrl("https://example.org/a.wav"), Local(first)}, "window", false},
      {"no address at all", TState::Stopped, {}, "window", false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<TForm1> window = c.state == TState::Playing ? LoadedWindow() : StoppedWindow();
    if (c.state == TState::Playing) window->ButtonPlayClick();
    if (c.state == TState::Locked) {
      PostMessage(window->Handle(), LM_APISELECTOR, 2, 0);
      ASSERT_TRUE(HandlePosted());
    }
    const std::map<std::string, QWidget*> targets = {{"window", window.get()},
                                                     {"edit", window->EditFileName},
                                                     {"memo", window->LogfileMemo->viewport()},
                                                     {"view", window->ImageWaveForm}};
    const std::vector<std::string> before = LogLines(*window);
    const QString shownBefore = window->EditFileName->text();
    EXPECT_EQ(Drop(targets.at(c.target), c.urls), c.taken);
    ASSERT_TRUE(HandlePosted());
    if (c.taken) {
      EXPECT_EQ(window->EditFileName->text().toStdString(), first);
      EXPECT_TRUE(PlayerIO->Playing.load()) << "a dropped file plays as a loaded one";
      EXPECT_EQ(window->ButtonPlay->text(), "Stop");
    } else {
      EXPECT_EQ(window->EditFileName->text(), shownBefore);
      EXPECT_EQ(LogLines(*window), before) << "nothing loaded";
      EXPECT_EQ(PlayerIO->Playing.load(), c.state == TState::Playing);
    }
  }
}

class DesktopKeysTest : public DesktopTest {
 protected:
  void SetUp() override {
    DesktopTest::SetUp();
    FPrevious = std::filesystem::current_path();
    std::filesystem::current_path(FFolder.Path());  // where Ctrl+S saves the log
  }
  void TearDown() override { std::filesystem::current_path(FPrevious); }

  // The window's controls of each kind, by a name for the test's trace.
  static std::vector<std::pair<std::string, QWidget*>> Controls(TForm1& window) {
    auto* combo = window.findChild<QComboBox*>(QStringLiteral("ComboAPI"));
    return {{"Load File", window.ButtonLoadFile},   {"Play", window.ButtonPlay},
            {"Close", window.ButtonClose},          {"Save Memo Text", window.ButtonSaveMemo},
            {"test SRconv", window.ButtonSRconv},   {"check box", window.CheckBoxRepeat},
            {"edit box", window.EditFileName},      {"memo", window.LogfileMemo},
            {"scroll bar", window.ScrollBar1},      {"drop-down list", combo},
            {"no control", &window}};
  }

  // Counts every click of every button of the window into clicks, for as
  // long as counter lives.
  static void CountClicks(TForm1& window, QObject& counter, std::map<QAbstractButton*, int>& clicks) {
    for (QAbstractButton* button : window.findChildren<QAbstractButton*>()) {
      QObject::connect(button, &QAbstractButton::clicked, &counter, [&clicks, button] { ++clicks[button]; });
    }
  }

  // Gives control the focus and types key there, as the keyboard does.
  static void Press(TForm1& window, QWidget* control, QKeyCombination key) {
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    control->setFocus(Qt::OtherFocusReason);
    ASSERT_EQ(QApplication::focusWidget(), control);
    QTest::keyClick(control, key.key(), key.keyboardModifiers());
    ASSERT_TRUE(HandlePosted());
  }

  std::filesystem::path FPrevious;
};

// Space toggles Play/Stop, Ctrl+O is Load File and Ctrl+S is Save Memo Text,
// whichever control has the focus; that control itself does nothing.
TEST_F(DesktopKeysTest, EachKeyPressesItsButtonWhereverTheFocusIs) {
  struct TKey {
    const char* name;
    QKeyCombination key;
    QPushButton* TForm1::*button;
  };
  const TKey keys[] = {
      {"Space", QKeyCombination(Qt::Key_Space), &TForm1::ButtonPlay},
      {"Ctrl+O", Qt::CTRL | Qt::Key_O, &TForm1::ButtonLoadFile},
      {"Ctrl+S", Qt::CTRL | Qt::Key_S, &TForm1::ButtonSaveMemo},
  };
  const std::string logFile = LogFileName(Application::LocaleShortDate(QDate::currentDate()));
  for (const TKey& k : keys) {
    std::unique_ptr<TForm1> window = LoadedWindow();
    // The drop-down lists take the focus only while the selector edits.
    window->APISelector->SetEditMode(true);
    ASSERT_TRUE(HandlePosted());
    for (const auto& [name, control] : Controls(*window)) {
      SCOPED_TRACE(std::string(k.name) + " on " + name);
      QObject counter;
      std::map<QAbstractButton*, int> clicks;
      CountClicks(*window, counter, clicks);
      int dialogs = 0;
      window->OpenDialog1.Execute = [&](QWidget*, const std::string&) {
        ++dialogs;
        return std::optional<std::string>();
      };
      std::filesystem::remove(logFile);
      const bool repeat = window->CheckBoxRepeat->isChecked();
      auto* combo = window->findChild<QComboBox*>(QStringLiteral("ComboAPI"));
      const int comboIndex = combo->currentIndex();
      const bool wasPlaying = PlayerIO->Playing.load();

      Press(*window, control, k.key);

      QAbstractButton* bound = (*window).*(k.button);
      const std::map<QAbstractButton*, int> onlyBound = {{bound, 1}};
      EXPECT_EQ(clicks, onlyBound) << "the key's button once, no other control";
      EXPECT_EQ(PlayerIO->Playing.load(), k.button == &TForm1::ButtonPlay ? !wasPlaying : wasPlaying);
      EXPECT_EQ(dialogs, k.button == &TForm1::ButtonLoadFile ? 1 : 0);
      EXPECT_EQ(std::filesystem::exists(logFile), k.button == &TForm1::ButtonSaveMemo);
      EXPECT_EQ(window->CheckBoxRepeat->isChecked(), repeat);
      EXPECT_EQ(combo->currentIndex(), comboIndex);
      EXPECT_FALSE(combo->view()->isVisible()) << "no list opened";
      EXPECT_TRUE(window->isVisible());
      if (PlayerIO->Playing.load()) window->ButtonPlayClick();  // Load File stays usable
    }
  }
}

// A key does nothing while its button is disabled: Load File while playing,
// all of Play, Load File and Close while the selector edits.
TEST_F(DesktopKeysTest, KeysActOnlyWhileTheirButtonIsEnabledAndCtrlQClosesAsCloseDoes) {
  struct TCase {
    const char* name;
    bool playing;
    bool locked;
    QKeyCombination key;
    bool playingAfter;
    int dialogs;
    bool visibleAfter;
  };
  const TCase cases[] = {
      {"Ctrl+O while playing", true, false, Qt::CTRL | Qt::Key_O, true, 0, true},
      {"Space while the selector edits", false, true, QKeyCombination(Qt::Key_Space), false, 0, true},
      {"Ctrl+O while the selector edits", false, true, Qt::CTRL | Qt::Key_O, false, 0, true},
      {"Ctrl+Q while the selector edits", false, true, Qt::CTRL | Qt::Key_Q, false, 0, true},
      {"Ctrl+Q while playing", true, false, Qt::CTRL | Qt::Key_Q, true, 0, false},
      {"Ctrl+Q while stopped", false, false, Qt::CTRL | Qt::Key_Q, false, 0, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<TForm1> window = LoadedWindow();
    int dialogs = 0;
    window->OpenDialog1.Execute = [&](QWidget*, const std::string&) {
      ++dialogs;
      return std::optional<std::string>();
    };
    if (c.playing) window->ButtonPlayClick();
    if (c.locked) {
      PostMessage(window->Handle(), LM_APISELECTOR, 2, 0);
      ASSERT_TRUE(HandlePosted());
    }
    Press(*window, window->EditFileName, c.key);
    EXPECT_EQ(PlayerIO->Playing.load(), c.playingAfter);
    EXPECT_EQ(dialogs, c.dialogs);
    EXPECT_EQ(window->isVisible(), c.visibleAfter);
  }
}

TEST_F(DesktopKeysTest, ButtonsNameTheirKeyInTheirTooltip) {
  std::unique_ptr<TForm1> window = StoppedWindow();
  EXPECT_EQ(window->ButtonPlay->toolTip(), "Space");
  EXPECT_EQ(window->ButtonLoadFile->toolTip(), "Ctrl+O");
  EXPECT_EQ(window->ButtonSaveMemo->toolTip(), "Ctrl+S");
  EXPECT_EQ(window->ButtonClose->toolTip(), "Ctrl+Q");
}

// The folder the open dialog starts in when Load File is pressed now.
std::string DialogFolder(TForm1& window) {
  std::string folder = "(no dialog)";
  window.OpenDialog1.Execute = [&](QWidget*, const std::string&) {
    folder = window.OpenDialog1.InitialDir;
    return std::optional<std::string>();
  };
  window.ButtonLoadFileClick();
  return folder;
}

// Loads file through the open dialog and stops it again.
void LoadInDialog(TForm1& window, const std::string& file) {
  window.OpenDialog1.Execute = [&](QWidget*, const std::string&) { return std::optional<std::string>(file); };
  window.ButtonLoadFileClick();
  if (PlayerIO->Playing.load()) window.ButtonPlayClick();
}

// The open dialog starts in the folder of the last file that loaded, by
// whichever way it was chosen (not Demo.wav), in this run and the next.
TEST_F(DesktopTest, OpenDialogStartsInTheFolderOfTheLastLoadedFile) {
  const TDemoWav demo(PatternWav(20));
  std::string folders[4];
  for (int i = 0; i < 4; ++i) {
    folders[i] = FFolder.File("folder " + std::to_string(i));
    std::filesystem::create_directory(folders[i]);
    WriteWav(folders[i] + "/file.wav", PatternWav(20));
  }
  {
    std::unique_ptr<TForm1> window = ShowWindow();
    ASSERT_TRUE(WaitUntil([&] { return PlayerIO->Playing.load(); }, kTimeout)) << "Demo.wav plays";
    window->ButtonPlayClick();
    EXPECT_EQ(DialogFolder(*window), "") << "nothing remembered yet: the current directory";
    LoadInDialog(*window, folders[0] + "/file.wav");
    EXPECT_EQ(DialogFolder(*window), folders[0]);
    LoadInDialog(*window, folders[1] + "/not there.wav");
    EXPECT_EQ(DialogFolder(*window), folders[0]) << "a file that did not load is not remembered";
    ASSERT_TRUE(Drop(window.get(), {Local(folders[2] + "/file.wav")}));
    ASSERT_TRUE(HandlePosted());
    window->ButtonPlayClick();
    EXPECT_EQ(DialogFolder(*window), folders[2]);
  }
  {
    auto window = std::make_unique<TForm1>();
    window->StartFile = folders[3] + "/file.wav";
    window->show();
    ASSERT_TRUE(WaitUntil([&] { return PlayerIO->Playing.load(); }, kTimeout));
    window->ButtonPlayClick();
  }
  std::unique_ptr<TForm1> nextRun = ShowWindow();
  ASSERT_TRUE(WaitUntil([&] { return PlayerIO->Playing.load(); }, kTimeout)) << "Demo.wav plays";
  nextRun->ButtonPlayClick();
  EXPECT_EQ(DialogFolder(*nextRun), folders[3]);
  // Kept where the user's configuration lives, so that the next run finds it.
  const QString conf =
      QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + "/dizide/dizide.conf";
  EXPECT_EQ(conf.toStdString(), std::string(qgetenv("XDG_CONFIG_HOME")) + "/dizide/dizide.conf");
  QFile file(conf);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << conf.toStdString();
  EXPECT_TRUE(file.readAll().contains(QByteArray::fromStdString(folders[3])));
}

TEST_F(DesktopTest, WindowShowsTheProgramsIcon) {
  std::unique_ptr<TForm1> window = StoppedWindow();
  const QImage icon = window->windowIcon().pixmap(64, 64).toImage().convertToFormat(QImage::Format_RGB32);
  ASSERT_FALSE(icon.isNull()) << "the SVG icon draws (Qt's SVG plug-ins are installed)";
  bool green = false;
  for (int y = 0; y < icon.height() && !green; ++y) {
    for (int x = 0; x < icon.width() && !green; ++x) green = icon.pixel(x, y) == qRgb(0, 255, 0);
  }
  EXPECT_TRUE(green) << "the waveform of the drawing";
}

// Demo.wav beside the program comes first; an installed program has it in
// its data folder, ../share/dizide from the program's folder.
TEST(DemoWavPath, BesideTheProgramFirstThenTheInstalledDataFolder) {
  const std::string programDir = QCoreApplication::applicationDirPath().toStdString();
  const std::string beside = programDir + "/Demo.wav";
  const std::string dataDir = std::filesystem::weakly_canonical(programDir + "/../share/dizide").string();
  const std::string installed = dataDir + "/Demo.wav";
  struct TCase {
    bool beside;
    bool installed;
    std::string found;
  };
  const TCase cases[] = {
      {true, false, beside}, {false, true, installed}, {true, true, beside}, {false, false, beside}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "beside " << c.beside << ", installed " << c.installed);
    std::filesystem::remove(beside);
    std::filesystem::remove_all(dataDir);
    if (c.beside) WriteWav(beside, PatternWav(1));
    if (c.installed) {
      std::filesystem::create_directories(dataDir);
      WriteWav(installed, PatternWav(1));
    }
    EXPECT_EQ(DemoWavPath(), c.found);
  }
  std::filesystem::remove(beside);
  std::filesystem::remove_all(dataDir);
}

// A dropped WAV plays as a loaded one: every buffer once, in order.
TEST(DesktopPlaybackTest, ADroppedWavPlaysEveryBufferOnceInOrder) {
  TAlsaCaptureDevice alsa;  // before the window: the stream goes first
  const TTempDir folder;
  const TWavFixture fixture = PatternWav(150);
  const std::string name = folder.File("dropped.wav");
  WriteWav(name, fixture);
  std::unique_ptr<TForm1> window = ShowWindow();
  ASSERT_TRUE(HandlePosted());  // LM_AUTOSTART finds no Demo.wav
  ASSERT_TRUE(PlayerIO->PA_IsRunning());
  ASSERT_TRUE(Drop(window.get(), {Local(name)}));
  ASSERT_TRUE(WaitUntil([&] { return window->EditFileName->text().toStdString() == name; }, kTimeout));
  ASSERT_TRUE(WaitUntil([&] { return window->ButtonPlay->text() == "Play"; }, kTimeout))
      << "the end of the data stops the player";
  ASSERT_TRUE(alsa.WaitForPlayed(kTimeout));
  const std::vector<int16_t> played = WithoutSilentFrames(alsa.Samples());
  const std::vector<int16_t> expected = FileBuffers(fixture, 0, 149);
  ASSERT_GE(played.size(), expected.size());
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), played.begin()));
  window.reset();
}

}  // namespace
}  // namespace dizide::test
