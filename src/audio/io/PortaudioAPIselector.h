// SPDX-License-Identifier: MIT
// The panel through which the user picks the PortAudio host API and the
// input and output devices of the stream object, and restarts the stream
// with them. While the user edits, the stream is stopped and the parent
// window is asked (LM_APISELECTOR, wParam 2) to lock its playback controls.
#pragma once

#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <cstdint>
#include <string_view>

#include "audio/io/BasicPortAudioIOobject.h"
#include "platform/WindowMessages.h"

namespace dizide {

// The memo into which the list handlers write their report; the window sets
// it to its log memo before it creates the panel. Null (unset, or the memo
// destroyed) means the handlers write no report. GUI thread only.
extern QPointer<QPlainTextEdit> ReportMemo;

class TPortaudioAPIselector : public QFrame {
 public:
  // parent is the window the panel sits in and that owns it; parentHandle is
  // that window's handle, the target of LM_APISELECTOR. left and top are in
  // 96-dpi pixels. portAudioIO is not owned and may be null, which makes the
  // panel inert.
  TPortaudioAPIselector(QWidget* parent, WindowHandle parentHandle, int32_t left, int32_t top,
                        bool visible, TBasicPortAudioIO* portAudioIO);

  // Enables the lists and makes the labels bold exactly when editing, and
  // posts LM_APISELECTOR with wParam 1 (editing) or 0 (viewing).
  void SetEditMode(bool editing);

 private:
  void SetupControls();
  void SetColour(const QColor& colour);
  void RescanDevices();
  void ButtonEditClick();
  void ComboAPIChange();
  void ComboInputChange();
  void ComboOutputChange();

  WindowHandle FormHandle;
  bool KeepVisible;                // false: hide again after a successful activation
  bool Editing = false;            // as SetEditMode last set it
  TBasicPortAudioIO* PortAudioIO;  // not owned
  QPushButton* ButtonEdit;
  QComboBox* ComboAPI;  // entry index == PortAudio host-API index
  QComboBox* ComboInput;
  QComboBox* ComboOutput;
  QLabel* LabelAPI;
  QLabel* LabelInput;
  QLabel* LabelOutput;
};

// Lists every host API in comboAPI and selects entry hostAPI; when that host
// API has devices, makes it the stream object's host API, lists its input-
// and output-capable devices as "index = name" and selects the first of each.
void FillLists(TBasicPortAudioIO& io, QComboBox* comboAPI, QComboBox* comboInput,
               QComboBox* comboOutput, int32_t hostAPI);

// FillLists for PortAudio's default host API.
void FillListsDefault(TBasicPortAudioIO& io, QComboBox* comboAPI, QComboBox* comboInput,
                      QComboBox* comboOutput);

// The decimal number at the start of text; 0 when text starts with no digit.
int32_t LeadingNumber(std::string_view text);

// The device of the selected entry (the first when none is selected) becomes
// the stream object's input or output device; an empty list changes nothing.
void SelectInputFromList(TBasicPortAudioIO& io, QComboBox* list);
void SelectOutputFromList(TBasicPortAudioIO& io, QComboBox* list);

// Clears memo and writes the PortAudio report into it, ending with the
// selection report. A null memo is left alone.
void WritePortAudioReport(TBasicPortAudioIO& io, QPlainTextEdit* memo);

// Appends the host API and devices in use to memo, then an empty line.
void WriteSelectionReport(TBasicPortAudioIO& io, QPlainTextEdit& memo);

}  // namespace dizide
