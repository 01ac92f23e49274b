// SPDX-License-Identifier: MIT
#include "audio/file/LoadOutcome.h"

#include "audio/file/AudioFileObject.h"
#include "platform/MessageBox.h"

namespace dizide {
namespace {

constexpr int32_t kLoadFailed = -1;  // the result of every WAV failure

// The message box of the outcome itself; none for most.
std::optional<std::string> OutcomeMessage(const TLoadOutcome& outcome, const std::string& fileName) {
  switch (outcome.Status) {
    case TLoadStatus::NotWav:
      return "This program currently only supports WAV file format. Exit here.";
    case TLoadStatus::ConversionException:
      return "divarizaradirozov \r\n\r\nException in ConvertSampleRate_Float32()\r\n\r\nTSimplePlayer.LoadFile()";
    case TLoadStatus::TooShort:
      return "This file is too short to play: it is shorter than one buffer of 512 frames.\r\n\r\n" + fileName;
    case TLoadStatus::NoMemory:
      return "Not enough memory to load this file:\r\n\r\n" + fileName;
    case TLoadStatus::SoundFileNotClosed:
      return "Error " + std::to_string(outcome.Code) + " while sf_close() !";
    case TLoadStatus::Mp3NoHandle:
      return "no handle";
    case TLoadStatus::Mp3OpenFailed:
      return "TSimpleAudioFile:  mpg123_open failed\r\n\r\n" + fileName + "\r\n" + "\r\n" + "MPEG Error " +
             std::to_string(outcome.Code);
    default:
      return std::nullopt;
  }
}

std::string CopyDiagnostic(const TRingCopyDiagnostic& d) {
  return "CopyRingBufferToFileBuffer()\r" + std::to_string(d.DataBytes) + "\r" + std::to_string(d.Data) + "\r" +
         std::to_string(d.PlayPos) + "\r" + "LastValidBuf " + std::to_string(d.LastValidBuf);
}

int32_t ResultCode(const TLoadOutcome& outcome) {
  switch (outcome.Status) {
    case TLoadStatus::Ok:
    case TLoadStatus::SoundFileNotClosed:
      return 0;
    case TLoadStatus::Cancelled:
      return kLoadCancelled;
    case TLoadStatus::Mp3InitFailed:
    case TLoadStatus::Mp3NoHandle:
    case TLoadStatus::Mp3OpenFailed:
    case TLoadStatus::Mp3Refused:
      return outcome.Code;
    default:
      return kLoadFailed;
  }
}

}  // namespace

int32_t ReportLoadOutcome(const TLoadOutcome& outcome, const std::string& fileName) {
  if (const std::optional<std::string> message = OutcomeMessage(outcome, fileName)) ShowMessage(*message);
  if (outcome.NothingToCopy) ShowMessage(CopyDiagnostic(*outcome.NothingToCopy));
  return ResultCode(outcome);
}

}  // namespace dizide
