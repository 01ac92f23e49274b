// SPDX-License-Identifier: MIT
#include "audio/io/PortaudioAPIselector.h"

#include <portaudio.h>

#include <QApplication>
#include <QPalette>
#include <algorithm>
#include <limits>
#include <string>

#include "audio/io/MainWindowMessages.h"
#include "platform/Memo.h"
#include "platform/MessageBox.h"
#include "platform/TextCodec.h"

namespace dizide {

QPointer<QPlainTextEdit> ReportMemo;

namespace {

// Sizes in 96-dpi pixels; Qt lays out in device-independent pixels, which
// are exactly these.
constexpr int kPanelWidth = 250;     // px
constexpr int kPanelHeight = 170;    // px
constexpr int kMargin = 8;           // px, left of every control
constexpr int kControlInset = 16;    // px, controls are this much narrower than the panel
constexpr int kButtonTop = 8;        // px
constexpr int kButtonHeight = 26;    // px
constexpr int kLabelAPITop = 38;     // px
constexpr int kComboAPITop = 54;     // px
constexpr int kLabelInputTop = 80;   // px
constexpr int kComboInputTop = 96;   // px
constexpr int kLabelOutputTop = 122; // px
constexpr int kComboOutputTop = 138; // px
constexpr int kLabelPointSize = 9;   // pt

const QColor kViewingColour(192, 192, 192);  // silver: the panel shows the settings

// While the settings are edited: the theme's colour of an inactive window.
QColor EditingColour() {
  return QApplication::palette().color(QPalette::Inactive, QPalette::Window);
}

QLabel* MakeLabel(QWidget* parent, const char* caption, int top) {
  auto* label = new QLabel(QString::fromUtf8(caption), parent);
  QFont font = label->font();
  font.setPointSize(kLabelPointSize);
  label->setFont(font);
  label->move(kMargin, top);
  label->adjustSize();
  return label;
}

// Named, so that tests find the controls as a user sees them.
QComboBox* MakeCombo(QWidget* parent, const char* name, int top, int width) {
  auto* combo = new QComboBox(parent);  // not editable: pick from the list only
  combo->setObjectName(QString::fromUtf8(name));
  combo->setGeometry(kMargin, top, width, combo->sizeHint().height());
  return combo;
}

void SetBold(QLabel* label, bool bold) {
  QFont font = label->font();
  font.setBold(bold);
  label->setFont(font);
  label->adjustSize();
}

// The device of the selected entry, or of the first when none is selected;
// -1 for an empty list.
int32_t SelectedDevice(QComboBox* list) {
  if (list->count() == 0) return -1;
  if (list->currentIndex() < 0) list->setCurrentIndex(0);
  return LeadingNumber(list->currentText().toStdString());
}

// "index = name", the form of every device entry; the number is read back.
QString DeviceEntry(TBasicPortAudioIO& io, int32_t device) {
  return ToQString(std::to_string(device) + " = " + io.PA_GetDeviceName(device));
}

// Index of the entry that lists device; 0 (the first) when none does.
int EntryOf(const QComboBox* list, int32_t device) {
  for (int i = 0; i < list->count(); ++i) {
    if (LeadingNumber(list->itemText(i).toStdString()) == device) return i;
  }
  return 0;
}

}  // namespace

TPortaudioAPIselector::TPortaudioAPIselector(QWidget* parent, WindowHandle parentHandle,
                                             int32_t left, int32_t top, bool visible,
                                             TBasicPortAudioIO* portAudioIO)
    : QFrame(parent),
      FormHandle(parentHandle),
      KeepVisible(visible),
      PortAudioIO(portAudioIO) {
  setGeometry(left, top, kPanelWidth, kPanelHeight);
  setAutoFillBackground(true);
  SetColour(kViewingColour);
  SetupControls();
  SetEditMode(false);
  if (PortAudioIO != nullptr) FillListsDefault(*PortAudioIO, ComboAPI, ComboInput, ComboOutput);
  // Last, so that the controls show with the panel: the window creates it
  // after it has been shown itself.
  setVisible(visible);
}

void TPortaudioAPIselector::SetupControls() {
  const int controlWidth = width() - kControlInset;

  ButtonEdit = new QPushButton(QStringLiteral("Edit Audio Settings"), this);
  ButtonEdit->setObjectName(QStringLiteral("ButtonEdit"));
  ButtonEdit->setGeometry(kMargin, kButtonTop, controlWidth, kButtonHeight);
  connect(ButtonEdit, &QPushButton::clicked, this, &TPortaudioAPIselector::ButtonEditClick);

  LabelAPI = MakeLabel(this, "Audio Interface (API)", kLabelAPITop);
  LabelInput = MakeLabel(this, "Input", kLabelInputTop);
  LabelOutput = MakeLabel(this, "Output", kLabelOutputTop);

  // activated is the user's choice only: filling the lists never calls back.
  ComboAPI = MakeCombo(this, "ComboAPI", kComboAPITop, controlWidth);
  connect(ComboAPI, &QComboBox::activated, this, &TPortaudioAPIselector::ComboAPIChange);
  ComboInput = MakeCombo(this, "ComboInput", kComboInputTop, controlWidth);
  connect(ComboInput, &QComboBox::activated, this, &TPortaudioAPIselector::ComboInputChange);
  ComboOutput = MakeCombo(this, "ComboOutput", kComboOutputTop, controlWidth);
  connect(ComboOutput, &QComboBox::activated, this, &TPortaudioAPIselector::ComboOutputChange);
}

void TPortaudioAPIselector::SetColour(const QColor& colour) {
  QPalette pal = palette();
  pal.setColor(QPalette::Window, colour);
  setPalette(pal);
}

void TPortaudioAPIselector::SetEditMode(bool editing) {
  Editing = editing;
  for (QComboBox* combo : {ComboAPI, ComboInput, ComboOutput}) combo->setEnabled(editing);
  for (QLabel* label : {LabelAPI, LabelInput, LabelOutput}) SetBold(label, editing);
  PostMessage(FormHandle, LM_APISELECTOR, editing ? kSelectorEditing : kSelectorViewing, 0);
}

// Decides by the stream's state, not by the caption: a stream that failed to
// open at start is opened here without passing through editing. Both ways
// out of viewing first list the devices present now, so that a device that
// appeared after the start can be chosen, or found, without a restart.
void TPortaudioAPIselector::ButtonEditClick() {
  if (PortAudioIO == nullptr) return;
  if (PortAudioIO->PA_IsRunning()) {
    PortAudioIO->PA_stop_and_close_Stream();  // reports its own errors
    RescanDevices();
    ButtonEdit->setText(QStringLiteral("Activate new Settings"));
    SetColour(EditingColour());
    SetEditMode(true);
    PostMessage(FormHandle, LM_APISELECTOR, kSelectorLockRequest, kSelectorLock);
    return;
  }
  if (!Editing) RescanDevices();
  const int r = PortAudioIO->PA_open_and_start_Stream();
  if (r != 0) {
    ShowMessage("PortaudioAPIselector:  Error while PA_open_and_start_Stream() = " + ErrorCodeText(r) +
                "\r\n\r\n" + PortAudioIO->PA_GetLastHostErrorText());
    return;
  }
  ButtonEdit->setText(QStringLiteral("Edit Audio Settings"));
  SetColour(kViewingColour);
  SetEditMode(false);
  if (!KeepVisible) hide();
  PostMessage(FormHandle, LM_APISELECTOR, kSelectorLockRequest, kSelectorUnlock);
}

// The lists show the stream object's host API and devices as they are after
// the rescan.
void TPortaudioAPIselector::RescanDevices() {
  PortAudioIO->PA_RescanDevices();
  const int32_t input = PortAudioIO->PA_InputDevice(), output = PortAudioIO->PA_OutputDevice();
  FillLists(*PortAudioIO, ComboAPI, ComboInput, ComboOutput, PortAudioIO->PA_HostAPI());
  // FillLists chooses the first devices; the rescan kept the chosen ones.
  ComboInput->setCurrentIndex(EntryOf(ComboInput, input));
  ComboOutput->setCurrentIndex(EntryOf(ComboOutput, output));
  SelectInputFromList(*PortAudioIO, ComboInput);
  SelectOutputFromList(*PortAudioIO, ComboOutput);
}

void TPortaudioAPIselector::ComboAPIChange() {
  if (PortAudioIO == nullptr) return;
  const int32_t hostAPI = ComboAPI->currentIndex();
  if (PortAudioIO->PA_GetHostAPIDeviceCount(hostAPI) >= 1) {
    FillLists(*PortAudioIO, ComboAPI, ComboInput, ComboOutput, hostAPI);
    WritePortAudioReport(*PortAudioIO, ReportMemo);
    return;
  }
  ShowMessage("Audio Interface  \"" + PortAudioIO->PA_GetHostAPIName(hostAPI) +
              "\"  exists - but has no devices, sorry.");
  ComboAPI->setCurrentIndex(PortAudioIO->PA_HostAPI());
}

void TPortaudioAPIselector::ComboInputChange() {
  if (PortAudioIO == nullptr) return;
  SelectInputFromList(*PortAudioIO, ComboInput);
  WritePortAudioReport(*PortAudioIO, ReportMemo);
}

void TPortaudioAPIselector::ComboOutputChange() {
  if (PortAudioIO == nullptr) return;
  SelectOutputFromList(*PortAudioIO, ComboOutput);
  WritePortAudioReport(*PortAudioIO, ReportMemo);
}

void FillLists(TBasicPortAudioIO& io, QComboBox* comboAPI, QComboBox* comboInput,
               QComboBox* comboOutput, int32_t hostAPI) {
  comboAPI->clear();
  for (int32_t i = 0; i < io.PA_HostAPIcount(); ++i) {
    comboAPI->addItem(ToQString(io.PA_GetHostAPIName(i)));
  }
  comboAPI->setCurrentIndex(hostAPI);  // out of range (no default host API): none
  comboInput->clear();
  comboOutput->clear();

  const int32_t deviceCount = io.PA_GetHostAPIDeviceCount(hostAPI);
  if (deviceCount <= 0) return;
  // The device names below follow the code-page rule of this host API.
  io.PAConfig.HostAPI = hostAPI;
  io.PAConfig.HostAPIName = Pa_GetHostApiInfo(hostAPI)->name;
  io.PAConfig.InputDevice = -1;
  for (int32_t i = 0; i < deviceCount; ++i) {
    const int32_t device = io.PA_GetDeviceIndex(hostAPI, i);
    if (io.PA_GetDeviceMaxInputChannels(device) > 0) comboInput->addItem(DeviceEntry(io, device));
    if (io.PA_GetDeviceMaxOutputChannels(device) > 0) comboOutput->addItem(DeviceEntry(io, device));
  }
  SelectInputFromList(io, comboInput);
  SelectOutputFromList(io, comboOutput);
  io.PA_SelectHostAPI(hostAPI);
}

void FillListsDefault(TBasicPortAudioIO& io, QComboBox* comboAPI, QComboBox* comboInput,
                      QComboBox* comboOutput) {
  FillLists(io, comboAPI, comboInput, comboOutput, Pa_GetDefaultHostApi());
}

int32_t LeadingNumber(std::string_view text) {
  // Saturates rather than overflows; the panel's own entries are far below.
  constexpr int64_t kMax = std::numeric_limits<int32_t>::max();
  int64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') break;
    value = std::min(kMax, value * 10 + (c - '0'));
  }
  return static_cast<int32_t>(value);
}

void SelectInputFromList(TBasicPortAudioIO& io, QComboBox* list) {
  const int32_t device = SelectedDevice(list);
  if (device >= 0) io.PA_SetInputDevice(device);
}

void SelectOutputFromList(TBasicPortAudioIO& io, QComboBox* list) {
  const int32_t device = SelectedDevice(list);
  if (device >= 0) io.PA_SetOutputDevice(device);
}

void WritePortAudioReport(TBasicPortAudioIO& io, QPlainTextEdit* memo) {
  if (memo == nullptr) return;
  memo->clear();
  MemoAppend(memo, io.PA_GetVersionIntLine());
  MemoAppend(memo, io.PA_GetVersionTextLine());
  MemoAppend(memo, "");
  MemoAppend(memo, io.PA_GetHostAPIcountLine());
  MemoAppend(memo, "----------------------------------");
  MemoAppend(memo, io.PA_GetHostAPIList());
  MemoAppend(memo, "");
  WriteSelectionReport(io, *memo);
}

void WriteSelectionReport(TBasicPortAudioIO& io, QPlainTextEdit& memo) {
  MemoAppend(&memo, "Selected Portaudio API and Devices :");
  MemoAppend(&memo, "------------------------------------");
  MemoAppend(&memo, "  Host API   :  " + std::to_string(io.PA_HostAPI()) + " = " +
                        io.PAConfig.HostAPIName);
  if (io.PA_GetHostAPIDeviceCount(io.PA_HostAPI()) >= 1) {
    const auto deviceLine = [&](const char* label, int32_t device) {
      if (Pa_GetDeviceInfo(device) == nullptr) return;
      MemoAppend(&memo, label + std::to_string(device) + " = " + io.PA_GetDeviceName(device));
    };
    deviceLine("  Input Dev. :  ", io.PA_InputDevice());
    deviceLine("  Output Dev.:  ", io.PA_OutputDevice());
  }
  MemoAppend(&memo, "");
}

}  // namespace dizide
