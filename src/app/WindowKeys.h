// SPDX-License-Identifier: MIT
// TWindowKeys: keys that press a window's buttons or run its actions. A
// bound key presses its button wherever the focus is in the window, and only
// while the button is enabled; the button's tooltip names the key. An action
// runs on every press, and again and again while its key is held.
//
// The keys are taken from the window's key events before any control sees
// them, rather than as shortcuts: Space is a key that buttons, check boxes
// and drop-down lists act on themselves, and controls that edit or select
// text may claim a shortcut's key; either way the control with the focus
// would act instead of the bound button.
#pragma once

#include <QAbstractButton>
#include <QKeyCombination>
#include <QObject>
#include <QWidget>
#include <functional>
#include <vector>

namespace dizide {

class TWindowKeys : public QObject {
  Q_OBJECT

 public:
  // Watches the key events of window and of every control in it.
  explicit TWindowKeys(QWidget* window);

  void Bind(QKeyCombination key, QAbstractButton* button);
  void Bind(QKeyCombination key, std::function<void()> action);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct TBinding {
    QKeyCombination Key;
    std::function<void()> Action;
    bool Repeats;  // a held key runs the action again
  };
  const TBinding* Binding(QKeyCombination key) const;

  QWidget* FWindow;
  std::vector<TBinding> FKeys;
};

}  // namespace dizide
