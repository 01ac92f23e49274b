// SPDX-License-Identifier: MIT
// TWindowKeys: keys that press a window's buttons. A bound key presses its
// button wherever the focus is in the window, and only while the button is
// enabled; the button's tooltip names the key.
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
#include <utility>
#include <vector>

namespace dizide {

class TWindowKeys : public QObject {
  Q_OBJECT

 public:
  // Watches the key events of window and of every control in it.
  explicit TWindowKeys(QWidget* window);

  void Bind(QKeyCombination key, QAbstractButton* button);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QAbstractButton* BoundButton(QKeyCombination key) const;

  QWidget* FWindow;
  std::vector<std::pair<QKeyCombination, QAbstractButton*>> FKeys;
};

}  // namespace dizide
