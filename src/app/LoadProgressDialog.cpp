// SPDX-License-Identifier: MIT
#include "app/LoadProgressDialog.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QVBoxLayout>

#include "platform/TickCount.h"

namespace dizide {
namespace {

constexpr int kDialogWidthPx = 360;

}  // namespace

TLoadProgressDialog::TLoadProgressDialog(QWidget* window, WindowHandle handle, const std::string& fileName,
                                         TLoadProgressOptions options)
    : QDialog(window),
      Label(new QLabel(this)),
      Bar(new QProgressBar(this)),
      CancelButton(new QPushButton(QStringLiteral("Cancel"), this)),
      FWindow(window),
      FWindowHandle(handle),
      FOptions(std::move(options)) {
  if (!FOptions.Clock) FOptions.Clock = GetTickCount64;
  FStartMs = FOptions.Clock();
  setWindowTitle(QFileInfo(QString::fromStdString(fileName)).fileName());
  setWindowModality(Qt::ApplicationModal);
  setFixedWidth(kDialogWidthPx);
  Bar->setRange(0, kFullPercent);
  Bar->setFormat(QStringLiteral("%p%"));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Label);
  layout->addWidget(Bar);
  layout->addWidget(CancelButton, 0, Qt::AlignRight);
  // The dialog opens while the keys that confirmed the file dialog may
  // still come, and a user who types Enter or Space at it never means to
  // cancel: Cancel is no default button and takes no keyboard focus, so
  // only a click, Escape or the close button cancel.
  CancelButton->setAutoDefault(false);
  CancelButton->setFocusPolicy(Qt::NoFocus);
  connect(CancelButton, &QPushButton::clicked, this, &TLoadProgressDialog::Cancel);
}

TLoadProgressDialog::~TLoadProgressDialog() {
  FWindow->removeEventFilter(this);
  for (const TWaitingMessage& message : FWaiting) PostMessage(FWindowHandle, message.Msg, message.WParam, message.LParam);
}

TLoadProgressSink TLoadProgressDialog::Sink() {
  return [this](const std::string& stage, int percent) { return Progress(stage, percent); };
}

bool TLoadProgressDialog::Progress(const std::string& stage, int percent) {
  if (!isVisible()) {
    if (FOptions.Clock() - FStartMs <= FOptions.ShowAfterMs) return true;
    Open();
  }
  Label->setText(QString::fromStdString(stage));
  Bar->setValue(percent);
  QCoreApplication::processEvents();
  if (FOptions.OnProgress) FOptions.OnProgress(*this, percent);
  return !FCancelled;
}

bool TLoadProgressDialog::eventFilter(QObject* watched, QEvent* event) {
  if (watched != FWindow || event->type() != TWindowMessageEvent::EventType()) return false;
  const auto* message = static_cast<const TWindowMessageEvent*>(event);
  FWaiting.push_back({message->Msg, message->WParam, message->LParam});
  return true;
}

void TLoadProgressDialog::reject() { Cancel(); }

void TLoadProgressDialog::Open() {
  FWindow->installEventFilter(this);
  show();
}

void TLoadProgressDialog::Cancel() {
  FCancelled = true;
  CancelButton->setEnabled(false);
}

}  // namespace dizide
