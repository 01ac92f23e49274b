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

}  // namespace

TCommandLine ParseCommandLine(const QStringList& arguments) {
  QCommandLineParser parser;
  parser.setApplicationDescription(
      QStringLiteral("Plays a sound file (Demo.wav when none is given) and shows its waveform and level.\n"
                     "It plays WAV, WAVEX, RF64, W64, FLAC, Ogg Vorbis, Opus, AIFF, CAF, AU and every other\n"
                     "format libsndfile reads, and MP3 and MP2 through libmpg123, at any sample rate."));
  const QCommandLineOption help = parser.addHelpOption();
  const QCommandLineOption version = parser.addVersionOption();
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
  } else if (!parsed || parser.positionalArguments().size() > 1) {
    const QString error = parsed ? QStringLiteral("Give one file at most.") : parser.errorText();
    result.Run = false;
    result.ExitCode = kUsageErrorCode;
    result.Output = error.toStdString() + "\n" + Usage(parser, program);
  } else if (!parser.positionalArguments().isEmpty()) {
    result.File = QFileInfo(parser.positionalArguments().constFirst()).absoluteFilePath().toStdString();
  }
  return result;
}

}  // namespace dizide
