// SPDX-License-Identifier: MIT
// TForm1, the program's one window: it owns the player, loads and plays
// files, shows the waveform of the buffer being played, the stream's CPU
// load, time and status flags, and keeps the message log.
#pragma once

#include <QCheckBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPoint>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/BufferScrollBar.h"
#include "app/FrameClock.h"
#include "app/LoadProgressDialog.h"
#include "app/WaveformView.h"
#include "audio/io/DizidePortaudioIOobject.h"
#include "audio/io/PortaudioAPIselector.h"
#include "audio/io/StreamWatch.h"
#include "meter/AudioLevelMeterWithDSP.h"
#include "meter/LoudnessWorker.h"
#include "platform/MainWindowRole.h"
#include "platform/WindowMessages.h"

namespace dizide {

#ifdef NDEBUG
inline constexpr bool kDebugBuild = false;
#else
inline constexpr bool kDebugBuild = true;  // FormShow warns that this is not a release build
#endif

// The open-file dialog. Execute shows it with Filter, in the folder
// InitialDir, and returns the chosen file name (UTF-8), or nothing when the
// user cancels; tests replace Execute to answer it.
struct TOpenDialog {
  // Every kind that plays first; the file's content, not its name, decides
  // how it is read, so the last choice shows every file.
  std::string Filter =
      "Sound files (*.wav *.wave *.bwf *.rf64 *.w64 *.flac *.ogg *.oga *.opus *.aif *.aiff *.aifc *.caf *.au "
      "*.snd *.mp3 *.mp2 *.mpga *.voc *.sf *.ircam *.paf *.iff *.svx *.sph *.nist *.mat *.pvf *.xi *.htk *.sds "
      "*.avr *.sd2 *.wve);;"
      "WAV, RF64 and W64 (*.wav *.wave *.bwf *.rf64 *.w64);;FLAC (*.flac);;Ogg Vorbis and Opus (*.ogg *.oga *.opus);;"
      "AIFF (*.aif *.aiff *.aifc);;CAF (*.caf);;AU (*.au *.snd);;MP3 and MP2 (*.mp3 *.mp2 *.mpga);;All files (*)";
  std::string InitialDir;  // empty: the current directory
  std::function<std::optional<std::string>(QWidget* parent, const std::string& filter)> Execute;
};

class TForm1 : public QWidget {
  Q_OBJECT

 public:
  // Builds the controls and runs FormCreate: the player starts its stream
  // here. The window becomes the application's main window when the
  // constructor returns.
  explicit TForm1(QWidget* parent = nullptr);
  ~TForm1() override;

  // Controls, at their 96-dpi places.
  QLineEdit* EditFileName;
  QPushButton* ButtonLoadFile;
  QPushButton* ButtonPlay;
  QPushButton* ButtonClose;
  QCheckBox* CheckBoxRepeat;
  QPlainTextEdit* LogfileMemo = nullptr;  // null until made: the log lines' receiver comes first
  QPushButton* ButtonSaveMemo;
  TWaveformView* ImageWaveForm;
  TBufferScrollBar* ScrollBar1;
  QLabel* LabelBuffer;
  QLabel* LabelBufferNr;
  QPushButton* ButtonSRconv;
  QLabel* StaticTextPAFlags;
  QLabel* StaticTextPATime;
  QLabel* StaticTextCpuLoad;
  TOpenDialog OpenDialog1;
  TLoadProgressOptions LoadProgressOptions;  // the progress dialog of long loads
  TPortaudioAPIselector* APISelector = nullptr;  // made by FormShow, owned by the window
  TAudioLevelMeterEx* LevelMeter = nullptr;      // made by FormShow, owned by the window

  // Set before the window is shown: the file LM_AUTOSTART loads and plays
  // instead of Demo.wav, as if chosen with Load File.
  std::string StartFile;

  WindowHandle Handle() const { return FMainWindow.Handle(); }
  // Paces the window's repaints: at most one a frame.
  const TFrameClock& FrameClock() const { return *FFrameClock; }
  // Frames a second (kDefaultFrameRateHz unless set), at most the screen's refresh.
  void SetFrameRate(int hz) { FFrameClock->SetRateHz(hz); }

  // 0 when loaded; otherwise the player's result and nothing changes but
  // the log, and a box that says why (none for a cancel).
  int32_t LoadAudioFile(const std::string& fileName);
  void LockControls(bool locked);
  void AppIdle(bool& done);
  // samples: one buffer of interleaved 16-bit stereo frames, or nullptr.
  void DrawWaveForm(const int16_t* samples);
  // A queued log line into the log, unless the program ends.
  void AppendLogMsg(std::string_view line);

  void FormCreate();
  void FormShow();
  void FormClose();
  void ButtonLoadFileClick();
  void ButtonPlayClick();
  void ButtonCloseClick();
  void CheckBoxRepeatChange();
  void ButtonSRconvClick();
  void ScrollBar1Change();
  void ButtonSaveMemoClick();

  // A file the user chose (in the open dialog, by a drop, on the command
  // line): loaded and played, its folder remembered for the open dialog; a
  // file that does not load shows "File Load Error: " and its name.
  void LoadAndPlayChosenFile(const std::string& fileName);

  void LMAutoStart(const TWindowMessageEvent& message);
  void LMEndOfData(const TWindowMessageEvent& message);
  void LMStatusFlags(const TWindowMessageEvent& message);
  void LMAPISelector(const TWindowMessageEvent& message);
  void LMStreamChange(const TWindowMessageEvent& message);

 protected:
  bool event(QEvent* e) override;
  void showEvent(QShowEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  // One regular local file dropped on the window loads as Load File does,
  // and only while Load File is enabled; anything else is refused at the
  // drag.
  void dragEnterEvent(QDragEnterEvent* e) override;
  void dropEvent(QDropEvent* e) override;

 private:
  void CreateControls();
  void DispatchMessage(const TWindowMessageEvent& message);
  std::optional<std::string> DroppedFile(const QDropEvent& e) const;
  void ReportLoadFailure(int32_t result, const std::string& fileName);
  void ReportLoadedFile(const std::string& fileName);
  void FitBufferNumberCaption();
  // One second of the loaded file, in whole buffers (at least one).
  int BuffersPerSecond() const;
  // The scroll bar to the buffer that plays next, as the window shows it
  // while playing; the player is not moved. Nothing while nothing is loaded.
  void ShowPlayPosition();
  // Playback (playing or stopped) moves by buffers from where it is, or to
  // buffer; the scroll bar keeps it within the file.
  void SeekBy(int buffers);
  void SeekTo(int buffer);
  void ShowNoStream();  // the captions' texts while no stream runs
  // Why Play cannot start now, as the log says it; empty when it can.
  std::string WhyPlayCannotStart() const;
  // The watch's news: the log says what was lost, and the player stops.
  void StreamLost(const std::string& line);
  void UpdateFrame(int64_t nowNs);
  bool FramesWanted();
  void DrawNewWaveForm();
  // Shows the stream's time, and its CPU load once a second; returns the
  // time's seconds as shown.
  uint32_t ShowStreamCaptions();
  void StartLoudnessMeasurement(const std::string& fileName);
  void ReportLoudness(const std::string& fileName, const TLoudnessResult& result);

  // The window's handle and its log lines from construction on, the main
  // form handle once the constructor has made the player; given up as the
  // members go, after the destructor has ended the player.
  TMainWindowRole FMainWindow;
  std::unique_ptr<TDizidePortAudioIO> FPlayer;
  int FIdleHandlerId = 0;
  bool FShown = false;                // FormShow runs on the first show only
  TFrameClock* FFrameClock = nullptr;  // a child of the window
  TStreamWatch* FStreamWatch = nullptr;  // a child of the window, made with the player
  uint64_t FDrawnBlock = UINT64_MAX;  // the number of the block the view shows while playing
  bool FShowingPlayPosition = false;  // the scroll bar moves because playback moved, not to seek
  bool FNoStreamShown = true;         // the captions say "no stream" (they start so)
  TLoudnessWorker FLoudness;          // the loudness of the block loaded last, measured off the GUI thread
};

// The log line for a file of more than two channels: which of them play.
std::string UnplayedChannels(int channels);

// The log line for a file whose loudness was not measured, and why.
std::string LoudnessNotMeasured(const std::string& fileName, const std::string& why);

// The log file's name for date text: "/" and "\" become "-", so that the
// name never reaches into a folder.
std::string LogFileName(const std::string& dateText);

// Demo.wav beside the program, or else in the data folder of an installed
// program; the one beside the program when neither exists.
std::string DemoWavPath();

extern TForm1* Form1;
extern TDizidePortAudioIO* PlayerIO;

}  // namespace dizide
