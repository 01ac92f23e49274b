// SPDX-License-Identifier: MIT
#include "app/main.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDate>
#include <QFileDialog>
#include <QFileInfo>
#include <QFont>
#include <QFontMetrics>
#include <QIcon>
#include <QMimeData>
#include <QPainter>
#include <QSettings>
#include <QScopedValueRollback>
#include <QShowEvent>
#include <QUrl>
#include <algorithm>
#include <cstdio>
#include <system_error>

#include "app/Caption.h"
#include "app/WindowKeys.h"
#include "audio/buffer/BufferFormat.h"
#include "audio/buffer/LastOutputBuffer.h"
#include "audio/file/AudioFileObject.h"
#include "audio/file/LoadOutcome.h"
#include "audio/file/SoundFileInfo.h"
#include "audio/io/MainWindowMessages.h"
#include "audio/io/StatusFlags.h"
#include "audio/io/WakeOnChange.h"
#include "platform/Application.h"
#include "platform/FileSave.h"
#include "platform/Memo.h"
#include "platform/MessageBox.h"
#include "platform/TextCodec.h"

namespace dizide {

TForm1* Form1 = nullptr;
TDizidePortAudioIO* PlayerIO = nullptr;

namespace {

constexpr int kClientWidthPx = 705;
constexpr int kClientHeightPx = 556;  // before FormShow shrinks it to kShownHeightPx
constexpr int kShownHeightPx = 428;
constexpr int kCaptionFontPx = 12;     // "font 12" of the controls that have it
constexpr int kMemoFontPx = 11;
constexpr int kBufferNrLeftPx = 578;  // the buffer number's place: to the window's right margin
constexpr int kBufferNrPlaceWidthPx = kClientWidthPx - kBufferNrLeftPx - 8;
// The time and CPU-load captions while no stream runs.
constexpr char kNoStream[] = "no stream";

QFont PixelFont(int pixels) {
  QFont font;
  font.setPixelSize(pixels);
  return font;
}

QFont MemoFont() {
  QFont font;
  font.setFamilies({QStringLiteral("Courier New"), QStringLiteral("DejaVu Sans Mono"),
                    QStringLiteral("Liberation Mono"), QStringLiteral("monospace")});
  font.setStyleHint(QFont::Monospace);
  font.setFixedPitch(true);
  font.setPixelSize(kMemoFontPx);
  return font;
}

template <typename TWidget>
TWidget* Place(TWidget* widget, int left, int top, int width, int height) {
  widget->setGeometry(left, top, width, height);
  return widget;
}

QPushButton* MakeButton(QWidget* parent, const char* caption, bool captionFont) {
  auto* button = new QPushButton(QString::fromUtf8(caption), parent);
  if (captionFont) button->setFont(PixelFont(kCaptionFontPx));
  return button;
}

// A caption keeps the size it is placed at: a new text then repaints it
// and asks nothing of the window's layout.
QLabel* PlaceCaption(QLabel* caption, int left, int top, int width, int height) {
  Place(caption, left, top, width, height)->setFixedSize(width, height);
  return caption;
}

// A static text: centred, with a single-line border.
QLabel* MakeStaticText(QWidget* parent, const char* caption) {
  auto* text = new TCaption(QString::fromUtf8(caption), parent);
  text->setAlignment(Qt::AlignCenter);
  text->setFrameStyle(QFrame::Box | QFrame::Plain);
  text->setLineWidth(1);
  return text;
}

// Qt's own dialog, the same on every desktop, rather than the desktop's.
std::optional<std::string> ExecuteFileDialog(QWidget* parent, const std::string& folder,
                                             const std::string& filter) {
  const QString name = QFileDialog::getOpenFileName(parent, QString(), ToQString(folder), ToQString(filter),
                                                    nullptr, QFileDialog::DontUseNativeDialog);
  if (name.isEmpty()) return std::nullopt;
  return name.toStdString();
}

// The folder of the last file the user chose, kept across runs in the
// user's configuration (dizide/dizide.conf in ~/.config or XDG_CONFIG_HOME).
QSettings UserSettings() { return QSettings(QStringLiteral("dizide"), QStringLiteral("dizide")); }
constexpr const char* kLastFolderKey = "OpenDialog/LastFolder";

std::string RememberedFolder() { return UserSettings().value(kLastFolderKey).toString().toStdString(); }

void RememberFolderOf(const std::string& fileName) {
  UserSettings().setValue(kLastFolderKey, QFileInfo(ToQString(fileName)).absolutePath());
}

}  // namespace

std::string UnplayedChannels(int channels) {
  const std::string unplayed =
      channels == 3 ? "channel 3 is" : "channels 3 to " + std::to_string(channels) + " are";
  return "plays channels 1 and 2 of " + std::to_string(channels) + "; " + unplayed + " not played";
}

std::string LoudnessNotMeasured(const std::string& fileName, const std::string& why) {
  return "The loudness of " + fileName + " was not measured: " + why +
         ". The file plays as usual; close other programs and load it again to measure it.";
}

std::string LogFileName(const std::string& dateText) {
  std::string date = dateText;
  std::replace(date.begin(), date.end(), '/', '-');
  std::replace(date.begin(), date.end(), '\\', '-');
  return "Dizide_Messages_" + date + ".txt";
}

std::string DemoWavPath() {
  const QString programDir = QCoreApplication::applicationDirPath();
  const QString beside = programDir + QStringLiteral("/Demo.wav");
  const QString installed = programDir + QStringLiteral("/" DIZIDE_DATA_FROM_BIN "/Demo.wav");
  if (!QFileInfo::exists(beside) && QFileInfo::exists(installed)) {
    return QFileInfo(installed).absoluteFilePath().toStdString();
  }
  return beside.toStdString();
}

// The log lines' receiver is installed before the player starts its stream,
// so that no queued line is lost.
TForm1::TForm1(QWidget* parent)
    : QWidget(parent), FMainWindow(this, [this](std::string_view line) { AppendLogMsg(line); }) {
  CreateControls();
  FFrameClock = new TFrameClock(this);
  connect(FFrameClock, &TFrameClock::BeforeFrame, this, &TForm1::UpdateFrame);
  FormCreate();
  Form1 = this;
  // From here on the player's callback may post to the window.
  FMainWindow.Publish();
}

// The window stays the main window until its members go, after the player:
// what the player's end posts or queues waits in the queue, since no event
// loop runs meanwhile, and never reaches the window.
TForm1::~TForm1() {
  StreamWake.Disarm();
  FLoudness.Cancel();  // the program ends: no measurement keeps it waiting
  Application::RemoveOnIdleHandler(FIdleHandlerId);
  if (Form1 == this) Form1 = nullptr;
  if (PlayerIO == FPlayer.get()) PlayerIO = nullptr;
  // The player stops its stream before the controls go. On the way out no
  // box waits for an answer: what goes wrong goes to the log and to stderr.
  const TScopedMessageSink toLog([this](const std::string& text) {
    MemoAppend(LogfileMemo, text);
    std::fprintf(stderr, "dizide: %s\n", text.c_str());
  });
  FPlayer.reset();
}

void TForm1::CreateControls() {
  // Dialog border: fixed size, a title bar with the system menu only.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  setFixedSize(kClientWidthPx, kClientHeightPx);
  setWindowIcon(QIcon(QStringLiteral(":/dizide.svg")));
  setAcceptDrops(true);

  EditFileName = Place(new QLineEdit(this), 8, 8, 688, 23);
  EditFileName->setReadOnly(true);
  EditFileName->setFont(PixelFont(kCaptionFontPx));
  ButtonLoadFile = Place(MakeButton(this, "Load File", true), 8, 40, 72, 25);
  ButtonPlay = Place(MakeButton(this, "Play", false), 88, 40, 67, 25);
  ButtonClose = Place(MakeButton(this, "Close", true), 8, 72, 147, 25);
  CheckBoxRepeat = new QCheckBox(QStringLiteral("Repeat"), this);
  CheckBoxRepeat->setFont(PixelFont(kCaptionFontPx));
  // A check box sizes itself to its caption: at least 56 px, more where
  // the indicator and the font need it to show "Repeat" unclipped, and it
  // stops short of the memo at 250.
  constexpr int kRepeatMaxWidthPx = 250 - 184 - 2;
  Place(CheckBoxRepeat, 184, 75, std::clamp(CheckBoxRepeat->sizeHint().width(), 56, kRepeatMaxWidthPx), 19);

  LogfileMemo = Place(new QPlainTextEdit(this), 250, 40, 446, 241);
  LogfileMemo->setReadOnly(true);
  LogfileMemo->setFont(MemoFont());
  // Long lines wrap, as in a memo with only a vertical scroll bar; a saved
  // log still has one line per appended line.
  LogfileMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  LogfileMemo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  LogfileMemo->setLineWrapMode(QPlainTextEdit::WidgetWidth);

  ButtonSaveMemo = Place(MakeButton(this, "Save Memo Text", false), 530, 288, 166, 22);
  ImageWaveForm = Place(new TWaveformView(this), 8, 288, 512, 110);
  ScrollBar1 = Place(new TBufferScrollBar(this), 8, 404, 512, 17);
  ScrollBar1->setRange(0, 100);
  ScrollBar1->setSingleStep(1);
  ScrollBar1->setPageStep(1);
  LabelBuffer = new QLabel(QStringLiteral("Buffer"), this);
  LabelBuffer->move(530, 406);
  LabelBuffer->adjustSize();
  LabelBufferNr = new TCaption(QStringLiteral("-"), this);  // no buffer until a file is loaded
  PlaceCaption(LabelBufferNr, kBufferNrLeftPx, 406, kBufferNrPlaceWidthPx, LabelBufferNr->sizeHint().height());
  ButtonSRconv = Place(MakeButton(this, "test SRconv", true), 530, 314, 166, 20);
  StaticTextPAFlags = PlaceCaption(MakeStaticText(this, "PortAudio Flags"), 530, 338, 166, 18);
  StaticTextPATime = PlaceCaption(MakeStaticText(this, kNoStream), 530, 359, 166, 18);
  StaticTextCpuLoad = PlaceCaption(MakeStaticText(this, kNoStream), 530, 380, 166, 18);
  OpenDialog1.Execute = [this](QWidget* parent, const std::string& filter) {
    return ExecuteFileDialog(parent, OpenDialog1.InitialDir, filter);
  };

  auto* keys = new TWindowKeys(this);
  keys->Bind(QKeyCombination(Qt::Key_Space), ButtonPlay);
  keys->Bind(Qt::CTRL | Qt::Key_O, ButtonLoadFile);
  keys->Bind(Qt::CTRL | Qt::Key_S, ButtonSaveMemo);
  keys->Bind(Qt::CTRL | Qt::Key_Q, ButtonClose);
  keys->Bind(QKeyCombination(Qt::Key_Left), [this] { SeekBy(-BuffersPerSecond()); });
  keys->Bind(QKeyCombination(Qt::Key_Right), [this] { SeekBy(BuffersPerSecond()); });
  keys->Bind(Qt::CTRL | Qt::Key_Left, [this] { SeekBy(-10 * BuffersPerSecond()); });
  keys->Bind(Qt::CTRL | Qt::Key_Right, [this] { SeekBy(10 * BuffersPerSecond()); });
  keys->Bind(QKeyCombination(Qt::Key_Home), [this] { SeekTo(0); });

  connect(ButtonLoadFile, &QPushButton::clicked, this, &TForm1::ButtonLoadFileClick);
  connect(ButtonPlay, &QPushButton::clicked, this, &TForm1::ButtonPlayClick);
  connect(ButtonClose, &QPushButton::clicked, this, &TForm1::ButtonCloseClick);
  connect(CheckBoxRepeat, &QCheckBox::toggled, this, &TForm1::CheckBoxRepeatChange);
  connect(ButtonSaveMemo, &QPushButton::clicked, this, &TForm1::ButtonSaveMemoClick);
  connect(ScrollBar1, &QScrollBar::valueChanged, this, &TForm1::ScrollBar1Change);
  connect(ButtonSRconv, &QPushButton::clicked, this, &TForm1::ButtonSRconvClick);
}

void TForm1::FormCreate() {
  setWindowTitle(QStringLiteral(DIZIDE_WINDOW_TITLE));
  FPlayer = std::make_unique<TDizidePortAudioIO>(nullptr, PlayerCallback);
  PlayerIO = FPlayer.get();
  FStreamWatch = new TStreamWatch(this, *FPlayer, [this](const std::string& line) { StreamLost(line); });
  LockControls(false);
  LastOutputBuffer.Clear();
  FIdleHandlerId = Application::AddOnIdleHandler([this](bool& done) { AppIdle(done); });
}

void TForm1::FormShow() {
  if (kDebugBuild) {
    ShowMessage("WARNING - for a release version You must switch off\r"
                "\"generate info for debugger\" in Project settings !");
  }
  ReportMemo = LogfileMemo;
  APISelector = new TPortaudioAPIselector(this, Handle(), 0, 111, true, PlayerIO);
  WritePortAudioReport(*PlayerIO, LogfileMemo);
  LogfileMemo->resize(LogfileMemo->width(), LogfileMemo->height() * 5 / 7);
  LevelMeter = new TAudioLevelMeterEx(this, mmPeak);
  LevelMeter->move(250, 218);
  LevelMeter->SetOrientation(false);
  // The meter measures and draws at the window's frames (UpdateFrame).
  LevelMeter->show();  // a child added to a window being shown starts hidden
  setFixedHeight(kShownHeightPx);
  PostMessage(Handle(), LM_AUTOSTART, 0, 0);
}

void TForm1::FormClose() {}

bool TForm1::event(QEvent* e) {
  if (e->type() == TWindowMessageEvent::EventType()) {
    DispatchMessage(*static_cast<TWindowMessageEvent*>(e));
    return true;
  }
  return QWidget::event(e);
}

void TForm1::DispatchMessage(const TWindowMessageEvent& message) {
  switch (message.Msg) {
    case LM_AUTOSTART: LMAutoStart(message); break;
    case LM_ENDOFDATA: LMEndOfData(message); break;
    case LM_STATUSFLAGS: LMStatusFlags(message); break;
    case LM_APISELECTOR: LMAPISelector(message); break;
    case LM_STREAMCHANGE: LMStreamChange(message); break;
    default: break;
  }
}

void TForm1::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  if (FShown) return;
  FShown = true;
  FormShow();
}

void TForm1::closeEvent(QCloseEvent* e) {
  FormClose();
  e->accept();
}

int32_t TForm1::LoadAudioFile(const std::string& fileName) {
  // Whatever this load brings, the file measured so far is no longer the
  // one the log is about.
  FLoudness.Cancel();
  const int32_t r = [&] {
    TLoadProgressDialog progress(this, Handle(), fileName, LoadProgressOptions);
    return PlayerIO->Player_LoadFile(fileName, progress.Sink());
  }();
  if (r != 0) {
    ReportLoadFailure(r, fileName);
    return r;
  }
  EditFileName->setText(ToQString(fileName));
  ReportLoadedFile(fileName);
  StartLoudnessMeasurement(fileName);
  ScrollBar1->setMaximum(static_cast<int>(PlayerIO->Player_LastBuffer()));
  ScrollBar1->SetTroughStep(BuffersPerSecond());
  ScrollBar1->setValue(0);
  LabelBufferNr->setText(QString::number(ScrollBar1->value()));
  FitBufferNumberCaption();
  return 0;
}

// The buffer-number caption spans the loaded file's numbers and no more of
// its place: left aligned on the window's background, it shows the pixels a
// caption over the whole place would, and each new number, one a frame while
// playing, sends only that span to the screen.
void TForm1::FitBufferNumberCaption() {
  const QFontMetrics metrics(LabelBufferNr->font());
  int digitPx = 0;
  for (char digit = '0'; digit <= '9'; ++digit) digitPx = std::max(digitPx, metrics.horizontalAdvance(QChar(digit)));
  const auto digits = static_cast<int>(QString::number(ScrollBar1->maximum()).size());
  // A line's height more takes in any ink beyond the last digit's advance.
  LabelBufferNr->setFixedWidth(std::min(kBufferNrPlaceWidthPx, digits * digitPx + metrics.height()));
}

// Why the load failed, in words, in a box and in the log. The user's own
// cancel is no failure: the file name field says it.
void TForm1::ReportLoadFailure(int32_t result, const std::string& fileName) {
  if (result == kLoadCancelled) return;
  const TLoadFailureText text = LoadFailureText(PlayerIO->Player_LastLoad(), fileName);
  MemoAppend(LogfileMemo, text.What + " " + text.Advice);
  ShowMessage(text.What + "\r\n\r\n" + text.Advice);
}

void TForm1::ReportLoadedFile(const std::string& fileName) {
  MemoAppend(LogfileMemo, ">> " + fileName + " <<");
  MemoAppend(LogfileMemo, "");
  SF_INFO info{};
  PlayerIO->Player_GetSfInfo(info);
  ReportSoundFileInfo(*LogfileMemo, info);
  if (const std::string note = PlayerIO->Player_LastLoad().Note; !note.empty()) MemoAppend(LogfileMemo, "- " + note);
  if (info.channels > static_cast<int>(kChannelsPerFrame))
    MemoAppend(LogfileMemo, "- " + UnplayedChannels(info.channels));
  MemoAppend(LogfileMemo, "- LastValidBuf = " + std::to_string(PlayerIO->Player_LastBuffer()));
  const uint64_t loadTimeMs = PlayerIO->Player_FileLoadTime();
  if (loadTimeMs != 0) {
    const uint32_t fileRate = PlayerIO->Player_FileSampleRate();
    const uint32_t streamRate = PlayerIO->PA_SampleRate();
    if (fileRate == streamRate) {
      MemoAppend(LogfileMemo, "- file loaded in " + std::to_string(loadTimeMs) + " ms");
    } else {
      MemoAppend(LogfileMemo, "- file converted from " + std::to_string(fileRate) + " Hz  to " +
                                  std::to_string(streamRate) + " Hz  in " +
                                  std::to_string(loadTimeMs) + " ms");
    }
  }
  MemoAppend(LogfileMemo, "");
}

// The loudness of the block that plays is measured on a thread of its own
// that shares the block; its line follows the load's lines once it is done.
void TForm1::StartLoudnessMeasurement(const std::string& fileName) {
  const TAudioFileInt16& audio = PlayerIO->AudioFile->AudioData;
  try {
    FLoudness.Start(audio.Data, audio.DataBytes / kBytesPerFrame, PlayerIO->PA_SampleRate(),
                    [this, fileName](const TLoudnessResult& result) { ReportLoudness(fileName, result); });
  } catch (const std::system_error& e) {
    MemoAppend(LogfileMemo,
               LoudnessNotMeasured(fileName, "no thread could be started for it (" + e.code().message() + ")"));
  }
}

void TForm1::ReportLoudness(const std::string& fileName, const TLoudnessResult& result) {
  if (result.Status == TLoudnessStatus::Measured) {
    MemoAppend(LogfileMemo, LoudnessLine(result.Loudness));
  } else {
    MemoAppend(LogfileMemo, LoudnessNotMeasured(fileName, "libebur128 could not get the memory it needs"));
  }
}

void TForm1::LMAutoStart(const TWindowMessageEvent&) {
  if (!StartFile.empty()) {
    LoadAndPlayChosenFile(StartFile);
    return;
  }
  // Without its demo the program starts with nothing loaded, quietly.
  const std::string demo = DemoWavPath();
  if (QFileInfo::exists(QString::fromStdString(demo)) && LoadAudioFile(demo) == 0) ButtonPlayClick();
}

void TForm1::ButtonLoadFileClick() {
  OpenDialog1.InitialDir = RememberedFolder();
  const std::optional<std::string> name = OpenDialog1.Execute(this, OpenDialog1.Filter);
  if (!name) return;
  LoadAndPlayChosenFile(*name);
}

void TForm1::LoadAndPlayChosenFile(const std::string& fileName) {
  const int32_t r = LoadAudioFile(fileName);
  if (r == 0) {
    RememberFolderOf(fileName);
    ButtonPlayClick();
  } else {
    // The user's own cancel is no error.
    EditFileName->setText(ToQString((r == kLoadCancelled ? "Load cancelled: " : "File Load Error: ") + fileName));
  }
}

// The one dropped URL, when it is a regular local file and Load File is
// enabled (not while playing, not while the selector has the controls).
std::optional<std::string> TForm1::DroppedFile(const QDropEvent& e) const {
  if (!ButtonLoadFile->isEnabled()) return std::nullopt;
  const QList<QUrl> urls = e.mimeData()->urls();
  if (urls.size() != 1 || !urls.constFirst().isLocalFile()) return std::nullopt;
  const QString name = urls.constFirst().toLocalFile();
  if (!QFileInfo(name).isFile()) return std::nullopt;
  return name.toStdString();
}

void TForm1::dragEnterEvent(QDragEnterEvent* e) {
  if (DroppedFile(*e)) e->acceptProposedAction();
}

void TForm1::dropEvent(QDropEvent* e) {
  const std::optional<std::string> file = DroppedFile(*e);
  if (!file) return;
  e->acceptProposedAction();
  // The load runs once the drop is over, so that the program the file came
  // from is not kept waiting; Load File may have been disabled meanwhile.
  QMetaObject::invokeMethod(
      this,
      [this, name = *file] {
        if (ButtonLoadFile->isEnabled()) LoadAndPlayChosenFile(name);
      },
      Qt::QueuedConnection);
}

void TForm1::ButtonPlayClick() {
  if (PlayerIO->Playing.load()) {
    PlayerIO->Player_Stop();
    FStreamWatch->SetPlaying(false);
    ButtonPlay->setText(QStringLiteral("Play"));
    ButtonLoadFile->setEnabled(true);
    if (PlayerIO->Player_Finished()) {
      ScrollBar1->setValue(0);
      PlayerIO->Player_Rewind();
      PlayerIO->Player_SetFinished(false);
    } else {
      ShowPlayPosition();  // where the next start resumes
    }
  } else {
    if (const std::string reason = WhyPlayCannotStart(); !reason.empty()) {
      MemoAppend(LogfileMemo, reason);
      return;
    }
    PlayerIO->Player_Start();
    FStreamWatch->SetPlaying(true);
    ButtonPlay->setText(QStringLiteral("Stop"));
    ButtonLoadFile->setEnabled(false);
  }
}

std::string TForm1::WhyPlayCannotStart() const {
  if (!PlayerIO->PA_IsRunning() || FStreamWatch->Lost()) {
    return "Play: not started, no audio stream runs. Choose a device under \"Edit Audio Settings\" "
           "and press \"Activate new Settings\".";
  }
  if (PlayerIO->Player_CurrentBuffer() == nullptr) {
    return "Play: not started, no file is loaded. Load one with \"Load File\".";
  }
  return {};
}

void TForm1::StreamLost(const std::string& line) {
  MemoAppend(LogfileMemo, line);
  if (PlayerIO->Playing.load()) ButtonPlayClick();
}

void TForm1::ButtonCloseClick() { close(); }

void TForm1::CheckBoxRepeatChange() {
  PlayerIO->Player_SetRepeatPlay(CheckBoxRepeat->isChecked());
  if (PlayerIO->Player_RepeatPlay() && !PlayerIO->Playing.load()) ButtonPlayClick();
}

void TForm1::ButtonSRconvClick() {
  std::string version;
  PlayerIO->Player_SampleRateLibVersion(version);
  ShowMessage(version);
}

void TForm1::LockControls(bool locked) {
  ButtonPlay->setEnabled(!locked);
  ButtonClose->setEnabled(!locked);
  CheckBoxRepeat->setEnabled(!locked);
  ButtonLoadFile->setEnabled(!locked && !PlayerIO->Playing.load());
}

void TForm1::LMAPISelector(const TWindowMessageEvent& message) {
  if (message.WParam == kSelectorLockRequest) LockControls(message.LParam == kSelectorLock);
}

// Stops the pass that reached its end. The report travels as a posted
// message: when it arrives after the user has stopped (or stopped and played
// again), that pass is over already and a toggle would start or stop the
// wrong one, so it changes nothing then.
void TForm1::LMEndOfData(const TWindowMessageEvent&) {
  if (PlayerIO->Playing.load() && PlayerIO->Player_Finished()) ButtonPlayClick();
}

void TForm1::LMStatusFlags(const TWindowMessageEvent& message) {
  MemoAppend(LogfileMemo, StatusFlagsMessageLine(message.WParam));
  StaticTextPAFlags->setText(ToQString(StatusFlagsCaption(message.WParam)));
}

// Frames come while something moves on the screen: while playing, and
// until the meter has settled. At rest the window sleeps until the stream
// has something new to show (LM_STREAMCHANGE) or the user does something;
// this idle handler sees when that starts something moving.
void TForm1::AppIdle(bool& done) {
  done = true;
  if (PlayerIO == nullptr) return;
  if (!PlayerIO->PA_IsRunning()) {
    ShowNoStream();
    return;
  }
  FNoStreamShown = false;
  if (!FFrameClock->Pending() && FramesWanted()) FFrameClock->RequestFrame();
}

bool TForm1::FramesWanted() {
  return (PlayerIO != nullptr && PlayerIO->Playing.load()) || (LevelMeter != nullptr && !LevelMeter->Settled());
}

void TForm1::LMStreamChange(const TWindowMessageEvent&) { FFrameClock->RequestFrame(); }

// A frame: everything shown is brought up to the blocks the stream has
// sent by nowNs; then the next frame is asked for, or the window rests with
// StreamWake armed with the time it shows.
void TForm1::UpdateFrame(int64_t nowNs) {
  if (PlayerIO == nullptr) return;
  FStreamWatch->Look();  // a frame's look spares the watch a wake of its own
  const uint64_t published = LastOutputBuffer.PublishCount();
  const int64_t exactUntil = LastOutputBuffer.Collect(nowNs);
  if (PlayerIO->Playing.load()) {
    // The waveform goes first: its repaint is held by the frame clock, and
    // the buffer number's update after it then posts nothing.
    DrawNewWaveForm();
    // The slider the user holds stays where the user put it.
    if (!ScrollBar1->isSliderDown()) ShowPlayPosition();
  }
  if (LevelMeter != nullptr) LevelMeter->MeasureDueTicks(exactUntil);
  const uint32_t seconds = ShowStreamCaptions();
  if (FramesWanted()) {
    StreamWake.Disarm();
    FFrameClock->RequestFrame();
    return;
  }
  StreamWake.Arm(seconds);
  // A block sent while the frame looked went by unchecked: one more frame
  // sees it.
  if (LastOutputBuffer.PublishCount() != published) FFrameClock->RequestFrame();
}

// Once, when the stream has gone: nothing changes the captions until one
// runs again.
void TForm1::ShowNoStream() {
  if (FNoStreamShown) return;
  FNoStreamShown = true;
  StaticTextCpuLoad->setText(QString::fromUtf8(kNoStream));
  StaticTextPATime->setText(QString::fromUtf8(kNoStream));
}

// The CPU load is shown anew with each new second of the time: its last
// digit moves many times a second, faster than it can be read. While no
// stream runs the captions keep saying so.
uint32_t TForm1::ShowStreamCaptions() {
  const uint32_t seconds = PlayerIO->PAConfig.StreamTime.load();
  if (FNoStreamShown || LastOutputBuffer.Newest() == nullptr) return seconds;  // no block published yet
  const QString timeText = ToQString(SecondsToTimeStr(seconds));
  if (StaticTextPATime->text() == timeText) return seconds;
  StaticTextPATime->setText(timeText);
  const QString cpuLoadText = ToQString(PlayerIO->PA_CpuLoadStr());
  if (StaticTextCpuLoad->text() != cpuLoadText) StaticTextCpuLoad->setText(cpuLoadText);
  return seconds;
}

// At a frame while playing: the view shows the block sent to the output
// last; once stopped, the view keeps what it shows.
void TForm1::DrawNewWaveForm() {
  const TSentBlock* newest = LastOutputBuffer.Newest();
  if (newest == nullptr || newest->Number == FDrawnBlock) return;
  FDrawnBlock = newest->Number;
  DrawWaveForm(newest->Samples.data());
}

void TForm1::DrawWaveForm(const int16_t* samples) {
  ImageWaveForm->Draw(samples, static_cast<int>(PlayerIO->Player_FramesPerBuffer()));
}

void TForm1::ScrollBar1Change() {
  LabelBufferNr->setText(QString::number(ScrollBar1->value()));
  if (FShowingPlayPosition) return;
  // Moved by the user, a key, a load or the end of a pass: playback goes on
  // from there, at once while playing, else at the next start.
  PlayerIO->Player_SetBufferPos(static_cast<uint32_t>(ScrollBar1->value()));
  if (!PlayerIO->Playing.load()) DrawWaveForm(PlayerIO->Player_CurrentBuffer());
}

int TForm1::BuffersPerSecond() const {
  const auto frames = static_cast<int>(PlayerIO->Player_FramesPerBuffer());
  return std::max(1, (static_cast<int>(PlayerIO->PA_SampleRate()) + frames / 2) / frames);
}

void TForm1::ShowPlayPosition() {
  if (PlayerIO->Player_CurrentBuffer() == nullptr) return;  // nothing loaded
  const QScopedValueRollback showing(FShowingPlayPosition, true);
  ScrollBar1->setValue(static_cast<int>(PlayerIO->Player_BufferPos()));
}

void TForm1::SeekBy(int buffers) {
  ShowPlayPosition();
  SeekTo(ScrollBar1->value() + buffers);
}

// From the buffer that plays next: the scroll bar shows it only at the next
// idle refresh, and a seek to where the bar still stands must move playback
// all the same.
void TForm1::SeekTo(int buffer) {
  ShowPlayPosition();
  ScrollBar1->setValue(buffer);
}

void TForm1::AppendLogMsg(std::string_view line) {
  if (LogfileMemo != nullptr && !Application::Terminated()) MemoAppend(LogfileMemo, line);
}

void TForm1::ButtonSaveMemoClick() {
  const std::string name = LogFileName(Application::LocaleShortDate(QDate::currentDate()));
  std::string text;
  for (const std::string& line : MemoLines(LogfileMemo)) text += line + "\n";
  // A save of the day's log beside an earlier one takes the next free name,
  // and the earlier file stays as it is even when this save fails.
  const TFileSave save = SaveNewFile(name, text);
  if (save.Reason.empty()) {
    MemoAppend(LogfileMemo, "Log saved to \"" + save.Path + "\"");
    return;
  }
  const std::string message = "Unable to save the log to \"" + save.Path + "\": " + save.Reason +
                              ".\r\nThe log and every file saved before are unchanged: make room there, or start "
                              "Dizide in a folder you can write to, and save again.";
  ShowMessage(message);
  MemoAppend(LogfileMemo, message);
}

}  // namespace dizide
