// SPDX-License-Identifier: MIT
// What a list box shows, for the tests of the host-API and device selector.
#pragma once

#include <QComboBox>
#include <QWidget>
#include <string>
#include <vector>

namespace dizide::test {

// The entries of combo, in order.
std::vector<std::string> Items(const QComboBox* combo);

// The entries of the selector panel's host-API, input and output lists.
std::vector<std::vector<std::string>> SelectorLists(const QWidget& panel);

}  // namespace dizide::test
