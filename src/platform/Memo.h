// SPDX-License-Identifier: MIT
// The memo operations the program uses on a QPlainTextEdit: append a line,
// clear, read its lines. A text appended with CR LF (or LF) inside makes as
// many memo lines as it has parts, as the log expects.
#pragma once

#include <QPlainTextEdit>
#include <string>
#include <string_view>
#include <vector>

namespace dizide {

// Adds text (UTF-8) as new last line(s) of memo. From then on the memo's
// view stays at its end while it is there, so the newest line is in view;
// a view the user scrolled up is not moved.
void MemoAppend(QPlainTextEdit* memo, std::string_view text);

// The memo's lines, in order, as UTF-8.
std::vector<std::string> MemoLines(const QPlainTextEdit* memo);

}  // namespace dizide
