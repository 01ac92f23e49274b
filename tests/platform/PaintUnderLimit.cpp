// SPDX-License-Identifier: MIT
// A child process for the painting test: starts the painting threads as
// the program does, then leaves itself no room for another thread's stack and
// paints a translucent fill big enough for Qt to split over its threads.
// Prints "painted" and ends with 0 once the paint is done.
#include <sys/resource.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <cstdio>
#include <fstream>
#include <string>

#include "platform/PaintThreads.h"

namespace {

constexpr rlim_t kRoomBytes = 2u << 20;  // far less than one thread's stack

// The address space the process uses now, from /proc/self/status.
rlim_t AddressSpaceBytes() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmSize:", 0) == 0) return static_cast<rlim_t>(std::stoull(line.substr(7))) * 1024;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  dizide::StartPaintThreads();
  QImage image(2000, 2000, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::white);
  const rlim_t bytes = AddressSpaceBytes() + kRoomBytes;
  const rlimit limit{bytes, bytes};
  if (setrlimit(RLIMIT_AS, &limit) != 0) return 2;
  {
    QPainter painter(&image);
    painter.fillRect(image.rect(), QColor(10, 20, 30, 128));
  }
  std::printf("painted\n");
  return 0;
}
