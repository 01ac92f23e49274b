// SPDX-License-Identifier: MIT
// The program's command line, dizide [--frame-rate N] [FILE]: the file to
// play at start and the window's frame rate, or the usage or version text
// to print instead of opening the window.
#pragma once

#include <QStringList>
#include <string>

#include "app/FrameClock.h"

namespace dizide {

struct TCommandLine {
  bool Run = true;       // false: print Output and end with ExitCode, without window or stream
  int ExitCode = 0;      // 0 after --help and --version, 2 after a usage error
  std::string Output;    // for stdout when ExitCode is 0, for stderr otherwise
  std::string File;      // absolute; played at start instead of Demo.wav; empty: Demo.wav
  int FrameRateHz = kDefaultFrameRateHz;  // at least kMinFrameRateHz
};

// arguments: the program's name, then its arguments. Relative file names
// are taken from the current directory. Needs no application object, so
// that --help and --version work without a display.
TCommandLine ParseCommandLine(const QStringList& arguments);

}  // namespace dizide
