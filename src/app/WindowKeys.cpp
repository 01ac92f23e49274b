// SPDX-License-Identifier: MIT
#include "app/WindowKeys.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QKeySequence>

namespace dizide {

TWindowKeys::TWindowKeys(QWidget* window) : QObject(window), FWindow(window) {
  QCoreApplication::instance()->installEventFilter(this);
}

void TWindowKeys::Bind(QKeyCombination key, QAbstractButton* button) {
  FKeys.emplace_back(key, button);
  button->setToolTip(QKeySequence(key).toString(QKeySequence::NativeText));
}

QAbstractButton* TWindowKeys::BoundButton(QKeyCombination key) const {
  for (const auto& [bound, button] : FKeys) {
    if (bound == key) return button;
  }
  return nullptr;
}

bool TWindowKeys::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease) return false;
  const auto* widget = qobject_cast<QWidget*>(watched);
  if (widget == nullptr || widget->window() != FWindow) return false;
  const auto* key = static_cast<QKeyEvent*>(event);
  QAbstractButton* button = BoundButton(key->keyCombination());
  if (button == nullptr) return false;
  // A press clicks (a disabled button ignores the click); the release and
  // the repeats of a held key are taken too, so that no control acts on them.
  if (event->type() == QEvent::KeyPress && !key->isAutoRepeat()) button->click();
  return true;
}

}  // namespace dizide
