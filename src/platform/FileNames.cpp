// SPDX-License-Identifier: MIT
#include "platform/FileNames.h"

#include <QFile>
#include <QString>

namespace dizide {

// Goes through QString because QFile::encodeName takes one; the result holds the encoded bytes.
std::string NativeFileName(const std::string& utf8Name) {
  return QFile::encodeName(QString::fromStdString(utf8Name)).toStdString();
}

}  // namespace dizide
