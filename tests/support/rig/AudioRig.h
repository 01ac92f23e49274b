// SPDX-License-Identifier: MIT
// The audio rig: real devices for tests on a machine without sound hardware.
//
// Create the device first, then the PortAudio object: the rig sets HOME,
// JACK_DEFAULT_SERVER and JACK_NO_START_SERVER for this process, and
// PortAudio reads them in Pa_Initialize. Destroy the PortAudio object before
// the device (declare the device first). One device object at a time per
// process; each gets its own temp HOME and, for JACK, its own server name.
//
//   TAudioEnvironment none;          // no device at all: PortAudio lists none
//
//   TAlsaCaptureDevice alsa;         // ALSA "default", records every sample
//   ...play...                       // the capture is read while it plays
//   std::vector<int16_t> s = alsa.Samples();
//   std::size_t f = FirstNonSilentFrame(s);
//
//   TJackDummyServer jack(48000);    // JACK "system" device, paced in real time
//
// The ALSA device is not paced by a clock: its capture file is a FIFO that a
// reader thread drains one read (a buffer by default) per ReadPause, so the
// stream runs at that pace and is bounded. SetBeforeRead lets a test act on
// the reader thread between two reads (for example stop a player at a chosen
// buffer).
// Every wait is bounded and every process the rig starts is stopped by PID.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "support/rig/AlsaCaptureDevice.h"
#include "support/rig/AudioEnvironment.h"
#include "support/rig/JackDummyServer.h"

namespace dizide::test {

// One kind of device for tests that hold on every host API of the rig.
struct TRigDevice {
  const char* Name;
  std::function<std::shared_ptr<void>()> Start;  // the device, alive while held
};

// The JACK dummy server at 44100 Hz and the ALSA capture device.
inline std::vector<TRigDevice> EveryRigDevice() {
  return {{"jack", [] { return std::make_shared<TJackDummyServer>(44100); }},
          {"alsa_capture", [] { return std::make_shared<TAlsaCaptureDevice>(); }}};
}

}  // namespace dizide::test
