// SPDX-License-Identifier: MIT
// How a load, or one step of it, ended, as the two readers (libsndfile and
// libmpg123) return it, and the one place that turns it into the words the
// user sees and the result code the caller gets. The readers only say what
// happened; the window shows the words in a box and in the log.
#pragma once

#include <cstdint>
#include <string>

namespace dizide {

enum class TLoadStatus {
  Ok,                // the load, or the step, succeeded
  Cancelled,         // the progress sink cancelled the load
  Unreadable,        // the system or a library could not read it; Reason says why in its own words
  IsFolder,          // the name is a folder
  NotRegular,        // a device, a pipe or a socket: nothing a load may open
  IsEmpty,           // a file of 0 bytes
  NotSound,          // neither libsndfile nor libmpg123 recognises its content
  MpegAudio,         // libsndfile found MPEG audio, which libmpg123 reads: not an end
  ConversionFailed,  // libsamplerate refused the rates or failed; Reason says how
  TooShort,          // less than one buffer of frames to play
  NoMemory,          // an allocation (of NeededBytes, when known) failed
};

struct TLoadOutcome {
  TLoadOutcome(TLoadStatus status = TLoadStatus::Ok, int32_t code = 0, std::string reason = {})
      : Status(status), Code(code), Reason(std::move(reason)) {}

  TLoadStatus Status;
  // The result code of a failure when it is a library's own (libmpg123's);
  // 0 for the loader's own failures, which return -1.
  int32_t Code;
  std::string Reason;        // Unreadable, ConversionFailed: the cause, in words
  uint64_t NeededBytes = 0;  // NoMemory: the size of the allocation that failed; 0 when not known
  // A load that succeeded may still have something to say, such as an error
  // libsndfile reported when it closed the file after reading it whole.
  std::string Note;

  bool Failed() const { return Status != TLoadStatus::Ok; }
};

// An allocation of bytes that failed; 0 when its size is not known.
TLoadOutcome NoMemoryFor(uint64_t bytes);

// The result code of a load that ended with outcome: 0, kLoadCancelled, a
// library's code, or -1 for every other failure.
int32_t LoadResultCode(const TLoadOutcome& outcome);

// For a load of fileName that failed and was not cancelled: what happened to
// the file, in one sentence that names it ("/music/take.flac" is a folder.),
// then what to do.
struct TLoadFailureText {
  std::string What;
  std::string Advice;
};
TLoadFailureText LoadFailureText(const TLoadOutcome& outcome, const std::string& fileName);

}  // namespace dizide
