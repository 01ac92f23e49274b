// SPDX-License-Identifier: MIT
// How a load, or one step of it, ended, as the WAV and the MP3 path return
// it, and the one routine that turns it into the message boxes the user sees
// and the result code the caller gets.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace dizide {

enum class TLoadStatus {
  Ok,                   // the load, or the step, succeeded
  Cancelled,            // the progress sink cancelled the load
  WavUnreadable,        // libsndfile cannot open the file, or it holds no frames
  NotWav,               // its major format is not WAV
  ConversionFailed,     // the converter refused the rates or failed
  ConversionException,  // the converter threw, or its counts do not fit an int
  TooShort,             // less than one buffer of frames to play
  NoMemory,             // a block, or the ring's growth, cannot be allocated
  SoundFileNotClosed,   // sf_close reported Code; not an end: the load goes on
  Mp3InitFailed,        // mpg123_init returned Code
  Mp3NoHandle,          // mpg123_new failed with Code
  Mp3OpenFailed,        // mpg123_open returned Code
  Mp3Refused,           // the format query failed with Code, or Code is -1, -2 or -3
  RingNotCopied,        // the ring had no buffers to become the block
};

// The block that stays and the ring's count, as the copy step names them
// when it finds nothing to copy.
struct TRingCopyDiagnostic {
  uint64_t DataBytes = 0;  // size of the block, 0 without one
  uintptr_t Data = 0;      // its address
  uintptr_t PlayPos = 0;   // the address of its next buffer
  uint32_t LastValidBuf = 0;
};

struct TLoadOutcome {
  TLoadOutcome(TLoadStatus status = TLoadStatus::Ok, int32_t code = 0) : Status(status), Code(code) {}

  TLoadStatus Status;
  int32_t Code;  // sf_close's or libmpg123's error code, or the MP3 refusal's -1, -2 or -3
  // The copy step ran and found nothing to copy: its diagnostic follows the
  // outcome's own message.
  std::optional<TRingCopyDiagnostic> NothingToCopy;

  bool Failed() const { return Status != TLoadStatus::Ok; }
};

// Shows the outcome's messages for the load of fileName, in order, and
// returns the load's result: 0, -1 for every WAV failure, kLoadCancelled, or
// libmpg123's or the MP3 refusal's code.
int32_t ReportLoadOutcome(const TLoadOutcome& outcome, const std::string& fileName);

}  // namespace dizide
