// SPDX-License-Identifier: MIT
// A progress sink for tests: records every report of a load or conversion
// and cancels at the first report of CancelAt % or more.
#pragma once

#include <string>
#include <vector>

#include "audio/file/LoadProgress.h"

namespace dizide::test {

struct TProgressRecorder {
  std::vector<std::string> Stages;
  std::vector<int> Percents;
  int CancelAt = 101;  // never

  TLoadProgressSink Sink() {
    return [this](const std::string& stage, int percent) {
      Stages.push_back(stage);
      Percents.push_back(percent);
      return percent < CancelAt;
    };
  }
};

}  // namespace dizide::test
