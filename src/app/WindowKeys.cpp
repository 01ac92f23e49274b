// SPDX-License-Identifier: MIT
#include "app/WindowKeys.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <utility>

namespace dizide {

TWindowKeys::TWindowKeys(QWidget* window) : QObject(window), FWindow(window) {
  QCoreApplication::instance()->installEventFilter(this);
}

void TWindowKeys::Bind(QKeyCombination key, QAbstractButton* button) {
  // A click of a disabled button does nothing. A held key clicks once: a
  // toggle such as Play / Stop must not flicker.
  FKeys.push_back({key, [button] { button->click(); }, false});
  button->setToolTip(QKeySequence(key).toString(QKeySequence::NativeText));
}

void TWindowKeys::Bind(QKeyCombination key, std::function<void()> action) {
  FKeys.push_back({key, std::move(action), true});
}

const TWindowKeys::TBinding* TWindowKeys::Binding(QKeyCombination key) const {
  for (const TBinding& binding : FKeys) {
    if (binding.Key == key) return &binding;
  }
  return nullptr;
}

bool TWindowKeys::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease) return false;
  const auto* widget = qobject_cast<QWidget*>(watched);
  if (widget == nullptr || widget->window() != FWindow) return false;
  const auto* key = static_cast<QKeyEvent*>(event);
  const TBinding* binding = Binding(key->keyCombination());
  if (binding == nullptr) return false;
  // A press acts; the release and the repeats that do not act are taken
  // too, so that no control acts on them.
  if (event->type() == QEvent::KeyPress && (binding->Repeats || !key->isAutoRepeat())) binding->Action();
  return true;
}

}  // namespace dizide
