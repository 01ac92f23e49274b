// SPDX-License-Identifier: MIT
#include "platform/Memo.h"

#include <QScrollBar>
#include <QStringList>
#include <QTextBlock>
#include <QTextDocument>

namespace dizide {
namespace {

// Keeps a memo's view at its end while it is there. Whatever makes the text
// taller moves the view on with it: an appended line, a long line that
// wraps once the memo lays it out, a memo made smaller. A view that the
// user scrolled up stays where it is. The memo moves its bar without
// signals when the user pages, so whether the view was at the end is read
// from the bar at each change of its range.
class TEndFollower : public QObject {
 public:
  explicit TEndFollower(QScrollBar* bar) : QObject(bar), FBar(bar), FMaximum(bar->maximum()) {
    connect(bar, &QScrollBar::rangeChanged, this, [this](int, int maximum) {
      const bool atEnd = FBar->value() >= FMaximum;
      FMaximum = maximum;
      if (atEnd) FBar->setValue(maximum);
    });
  }

 private:
  QScrollBar* FBar;
  int FMaximum;  // the bar's maximum before the change in hand, in lines
};

void FollowEnd(QPlainTextEdit* memo) {
  QScrollBar* bar = memo->verticalScrollBar();
  if (bar->findChild<TEndFollower*>(QString(), Qt::FindDirectChildrenOnly) == nullptr) new TEndFollower(bar);
}

}  // namespace

void MemoAppend(QPlainTextEdit* memo, std::string_view text) {
  FollowEnd(memo);
  QString s = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
  s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  memo->appendPlainText(s);
}

std::vector<std::string> MemoLines(const QPlainTextEdit* memo) {
  std::vector<std::string> lines;
  const QTextDocument* doc = memo->document();
  if (doc->isEmpty()) return lines;
  for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
    lines.push_back(b.text().toStdString());
  }
  return lines;
}

}  // namespace dizide
