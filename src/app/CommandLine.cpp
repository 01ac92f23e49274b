// SPDX-License-Identifier: MIT
#include "app/CommandLine.h"

#include <QCommandLineParser>
#include <QFileInfo>

namespace dizide {

namespace {

constexpr int kUsageErrorCode = 2;

// Qt's help text names the program after the application object, which
// does not exist yet; it is named after the command that started it.
std::string Usage(const QCommandLineParser& parser, const QString& program) {
  QString text = parser.helpText();
  text.replace(QStringLiteral("<executable_name>"), QFileInfo(program).fileName());
  return text.toStdString();
}

// What is wrong with the parsed arguments, or nothing; reads the frame
// rate into frameRateHz when it is given and good.
QString UsageError(const QCommandLineParser& parser, bool parsed, const QCommandLineOption& frameRate,
                   int& frameRateHz) {
  if (!parsed) return parser.errorText();
  if (parser.positionalArguments().size() > 1) return QStringLiteral("Give one file at most.");
  if (!parser.isSet(frameRate)) return {};
  bool isNumber = false;
  const int hz = parser.value(frameRate).toInt(&isNumber);
  if (!isNumber || hz < kMinFrameRateHz) {
    return QStringLiteral("The frame rate \"%1\" is not a whole number of frames a second from %2 up.")
        .arg(parser.value(frameRate))
        .arg(kMinFrameRateHz);
  }
  frameRateHz = hz;
  return {};
}

}  // namespace

TCommandLine ParseCommandLine(const QStringList& arguments) {
  QCommandLineParser parser;
  parser.setApplicationDescription(
      QStringLiteral("Plays a sound file (Demo.wav when none is given) and shows its waveform and level.\n"
                     "It plays WAV, WAVEX, RF64, W64, FLAC, Ogg Vorbis, Opus, AIFF, CAF, AU and every other\n"
                     "format libsndfile reads, and MP3 and MP2 through libmpg123, at any sample rate."));
  const QCommandLineOption help = parser.addHelpOption();
  const QCommandLineOption version = parser.addVersionOption();
  const QCommandLineOption frameRate(
      QStringLiteral("frame-rate"),
      QStringLiteral("Frames a second the window shows, from %1 up to the screen's refresh rate (default %2).")
          .arg(kMinFrameRateHz)
          .arg(kDefaultFrameRateHz),
      QStringLiteral("N"));
  parser.addOption(frameRate);
  parser.addPositionalArgument(QStringLiteral("FILE"), QStringLiteral("The sound file to play."),
                               QStringLiteral("[FILE]"));
  const QString program = arguments.value(0, QStringLiteral("dizide"));

  TCommandLine result;
  const bool parsed = parser.parse(arguments);
  // Qt adds --help-all beside --help; both print the usage.
  if (parsed && (parser.isSet(help) || parser.isSet(QStringLiteral("help-all")))) {
    result.Run = false;
    result.Output = Usage(parser, program);
  } else if (parsed && parser.isSet(version)) {
    result.Run = false;
    result.Output = "dizide " DIZIDE_VERSION "\n";
  } else if (const QString error = UsageError(parser, parsed, frameRate, result.FrameRateHz); !error.isEmpty()) {
    result.Run = false;
    result.ExitCode = kUsageErrorCode;
    result.Output = error.toStdString() + "\n" + Usage(parser, program);
  } else if (!parser.positionalArguments().isEmpty()) {
    result.File = QFileInfo(parser.positionalArguments().constFirst()).absoluteFilePath().toStdString();
  }
  return result;
}

}  // namespace dizide
