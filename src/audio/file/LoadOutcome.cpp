// SPDX-License-Identifier: MIT
#include "audio/file/LoadOutcome.h"

#include "audio/file/AudioFileObject.h"

namespace dizide {
namespace {

constexpr int32_t kLoadFailed = -1;  // the result of every failure that has no library code
constexpr uint64_t kBytesPerMiB = uint64_t{1} << 20;

std::string Quoted(const std::string& fileName) { return "\"" + fileName + "\""; }

// Whole MiB, rounded up: a need of a few bytes still reads as 1 MiB.
std::string MiB(uint64_t bytes) {
  return std::to_string(bytes / kBytesPerMiB + (bytes % kBytesPerMiB != 0 ? 1 : 0));
}

// A library's text as part of a sentence: without the full stop and the
// spaces some of them end with.
std::string Clause(std::string text) {
  while (!text.empty() && (text.back() == '.' || text.back() == ' ' || text.back() == '\n')) text.pop_back();
  return text;
}

// What happened, after the quoted file name.
std::string WhatHappened(const TLoadOutcome& outcome) {
  switch (outcome.Status) {
    case TLoadStatus::Unreadable: return "cannot be read: " + Clause(outcome.Reason);
    case TLoadStatus::IsFolder: return "is a folder";
    case TLoadStatus::NotRegular: return "is not a regular file";
    case TLoadStatus::IsEmpty: return "is empty";
    case TLoadStatus::ConversionFailed: return "cannot be converted: " + Clause(outcome.Reason);
    case TLoadStatus::TooShort: return "is too short to play: it holds less than one buffer of 512 frames";
    case TLoadStatus::NoMemory:
      if (outcome.NeededBytes == 0) return "needs more memory than could be had";
      return "needs " + MiB(outcome.NeededBytes) + " MiB of memory more than could be had";
    default: return "is not a sound file that libsndfile or libmpg123 can read";
  }
}

std::string Advice(TLoadStatus status) {
  switch (status) {
    case TLoadStatus::Unreadable:
      return "Check that the file is complete and that you may read it, then load it again.";
    case TLoadStatus::IsFolder: return "Open the folder and choose a sound file in it.";
    case TLoadStatus::ConversionFailed: return "Choose a file at another sample rate, or another audio device.";
    case TLoadStatus::TooShort: return "Choose a longer file.";
    case TLoadStatus::NoMemory: return "Close other programs or choose a shorter file, then load it again.";
    default: return "Choose a sound file, such as WAV, FLAC, Ogg, AIFF or MP3.";
  }
}

}  // namespace

TLoadOutcome NoMemoryFor(uint64_t bytes) {
  TLoadOutcome outcome(TLoadStatus::NoMemory);
  outcome.NeededBytes = bytes;
  return outcome;
}

int32_t LoadResultCode(const TLoadOutcome& outcome) {
  switch (outcome.Status) {
    case TLoadStatus::Ok: return 0;
    case TLoadStatus::Cancelled: return kLoadCancelled;
    default: return outcome.Code != 0 ? outcome.Code : kLoadFailed;
  }
}

TLoadFailureText LoadFailureText(const TLoadOutcome& outcome, const std::string& fileName) {
  return {Quoted(fileName) + " " + WhatHappened(outcome) + ".", Advice(outcome.Status)};
}

}  // namespace dizide
