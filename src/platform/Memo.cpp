// SPDX-License-Identifier: MIT
#include "platform/Memo.h"

#include <QStringList>
#include <QTextBlock>
#include <QTextDocument>

namespace dizide {

void MemoAppend(QPlainTextEdit* memo, std::string_view text) {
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
