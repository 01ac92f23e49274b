// SPDX-License-Identifier: MIT
#include "platform/PaintThreads.h"

#include <QSemaphore>
#include <QThreadPool>
#include <cstdio>
#include <memory>

namespace dizide {
namespace {

constexpr int kStartWaitMs = 3000;

}  // namespace

void StartPaintThreads() {
  QThreadPool* pool = QThreadPool::globalInstance();
  // Applies to the threads started from now on: all of them.
  pool->setExpiryTimeout(-1);
  const int count = pool->maxThreadCount();
  // Each task holds its thread until every task has begun, so that each
  // runs on a thread of its own. The semaphores outlive this function in
  // the tasks that still use them.
  const auto started = std::make_shared<QSemaphore>();
  const auto release = std::make_shared<QSemaphore>();
  for (int i = 0; i < count; ++i) {
    pool->start([started, release] {
      started->release();
      release->acquire();
    });
  }
  const bool all = started->tryAcquire(count, kStartWaitMs);
  release->release(count);
  if (!all) {
    std::fprintf(stderr,
                 "dizide: not all of the %d threads that paint the window could start (too little memory); "
                 "the window may stop answering when memory runs short.\n",
                 count);
  }
}

}  // namespace dizide
