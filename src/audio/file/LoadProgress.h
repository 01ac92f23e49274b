// SPDX-License-Identifier: MIT
// The progress of a long load, reported between its chunks of work: what the
// load does ("Converting 48000 Hz to 44100 Hz", "Decoding MP3") and how far
// it has come in whole percent. The receiver may cancel the load.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace dizide {

// The percentage of a finished load.
inline constexpr int kFullPercent = 100;

// Runs on the loading thread (the GUI thread) between two chunks of a load.
// percent is 0 to kFullPercent. Returning false cancels the load.
using TLoadProgressSink = std::function<bool(const std::string& stage, int percent)>;

inline constexpr const char* kDecodingMp3Stage = "Decoding MP3";

// "Converting 48000 Hz to 44100 Hz".
std::string ConvertingStage(int32_t sourceRateHz, int32_t destRateHz);

// One stage of a load as its sink sees it: 0 % at Start, the share done of
// the total at each Report, 100 % at Finish. The percentage never falls and
// reaches 100 only at Finish, even when a total was only an estimate. Once
// the sink has cancelled, nothing more reaches it. An empty sink receives
// nothing and never cancels.
class TLoadProgress {
 public:
  TLoadProgress(TLoadProgressSink sink, std::string stage);

  // Each returns false once the load is cancelled.
  bool Start();
  // done and total in any unit; a total of 0 or less is unknown.
  bool Report(int64_t done, int64_t total);
  bool Finish();

  bool Cancelled() const { return FCancelled; }

 private:
  bool Send(int percent);

  TLoadProgressSink FSink;
  std::string FStage;
  int FPercent = 0;  // the last percentage sent, 0..100
  bool FCancelled = false;
};

}  // namespace dizide
