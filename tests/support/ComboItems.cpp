// SPDX-License-Identifier: MIT
#include "support/ComboItems.h"

namespace dizide::test {

std::vector<std::string> Items(const QComboBox* combo) {
  std::vector<std::string> items;
  for (int i = 0; i < combo->count(); ++i) items.push_back(combo->itemText(i).toStdString());
  return items;
}

std::vector<std::vector<std::string>> SelectorLists(const QWidget& panel) {
  std::vector<std::vector<std::string>> lists;
  for (const char* name : {"ComboAPI", "ComboInput", "ComboOutput"}) {
    // findChild gives null when no child has that object name, and Items reads through the
    // pointer, so the panel must hold all three boxes.
    lists.push_back(Items(panel.findChild<QComboBox*>(name)));
  }
  return lists;
}

}  // namespace dizide::test
