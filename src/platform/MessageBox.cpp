// SPDX-License-Identifier: MIT
#include "platform/MessageBox.h"

#include <QApplication>
#include <QMessageBox>
#include <QString>
#include <cstdio>

#include "platform/Application.h"

namespace dizide {
namespace {

MessageSink& Sink() {
  static MessageSink sink;
  return sink;
}

// Qt breaks lines at LF; our texts use CR LF and sometimes a lone CR.
QString ToDialogText(const std::string& text) {
  QString s = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
  s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  s.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return s;
}

}  // namespace

void ShowMessage(const std::string& text) {
  if (Sink()) {
    Sink()(text);
    return;
  }
  if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) {
    // No widgets to show a dialog with (a command-line tool): say it on stderr.
    std::fprintf(stderr, "%s\n", text.c_str());
    return;
  }
  // Over the main window, centred on it, once there is one.
  QMessageBox box(QMessageBox::NoIcon, QCoreApplication::applicationName(),
                  ToDialogText(text), QMessageBox::Ok, Application::MainForm());
  box.exec();
}

MessageSink SetMessageSink(MessageSink sink) {
  MessageSink previous = std::move(Sink());
  Sink() = std::move(sink);
  return previous;
}

}  // namespace dizide
