/*
 * Shows the detector options in a dialog and takes them back when it is confirmed. One table pairs
 * each control with an option key, and the key's member pointer decides whether a check box or a
 * number edit is exchanged. Values pass from detectorOptions through the two maps to the controls,
 * and on OK back through a copy that replaces detectorOptions only when every number is accepted.
 */
#include "settings/DetectorOptionsDialog.h"

#include "capture/VideoCapture.h"
#include "platform/ui/Desktop.h"
#include "settings/OptionsFile.h"

namespace {

// Every control with the key it shows, column by column.
struct OptionControl {
  int control;
  const char* key;
};

const OptionControl kControls[] = {
    {1080, "ignore_light_changes"}, {1081, "minimum_speck"},  {1082, "minimum_tests"}, {1083, "show_changes"},
    {1084, "pre_event_seconds"},    {1085, "keep_megabytes"}, {1086, "keep_days"},
};

// How many seconds before an event fit in memory at the current picture and compression.
constexpr int kSecondsThatFitLabel = 1087;

using Flag = bool DetectorOptions::*;
using Number = int DetectorOptions::*;

// The result is dereferenced untested, so every key in kControls must be one that FindOptionKey
// knows.
const OptionKey& KeyOf(const OptionControl& control) { return *FindOptionKey(control.key); }

}  // namespace

CDetectorOptionsDialog::CDetectorOptionsDialog(CWnd* parent) : CDialog(IDD, parent) {}

void CDetectorOptionsDialog::DoDataExchange(CDataExchange* exchange) {
  CDialog::DoDataExchange(exchange);
  for (const OptionControl& option : kControls) {
    if (std::holds_alternative<Flag>(KeyOf(option).field)) DDX_Check(exchange, option.control, checkValues_[option.control]);
    else DDX_Text(exchange, option.control, texts_[option.control]);
  }
}

BOOL CDetectorOptionsDialog::OnInitDialog() {
  CDialog::OnInitDialog();
  for (const OptionControl& option : kControls) {
    const OptionKey& key = KeyOf(option);
    // get_if yields a pointer to the member pointer, so one star fetches it and the operator .*
    // applies it to the options.
    if (const Flag* flag = std::get_if<Flag>(&key.field)) checkValues_[option.control] = detectorOptions.**flag ? 1 : 0;
    else texts_[option.control] = FormatString("%d", detectorOptions.*std::get<Number>(key.field));
  }
  UpdateData(FALSE);
  const unsigned fit = videoCapture.SecondsThatFitBeforeRecordings();
  Control(kSecondsThatFitLabel).SetWindowText(fit > 0 ? FormatString("%u s fit now", fit) : CString());
  return TRUE;
}

void CDetectorOptionsDialog::OnOK() {
  UpdateData(TRUE);
  // Filled in place of detectorOptions, so that a refused number further down the table leaves all
  // the options as they were.
  DetectorOptions taken = detectorOptions;
  for (const OptionControl& option : kControls) {
    const OptionKey& key = KeyOf(option);
    if (const Flag* flag = std::get_if<Flag>(&key.field)) {
      taken.**flag = checkValues_[option.control] != 0;
      continue;
    }
    const std::optional<int> number = OptionNumber(key, texts_[option.control]);
    if (!number) {
      MessageBox(FormatString("Please enter an integer between %d and %d.", key.minimum, key.maximum).c_str(),
                 "Detector options", MB_ICONEXCLAMATION | MB_OK);
      // The loop stops at the first refused number in table order, and the user is put back into
      // that edit.
      Control(option.control).SetFocus();
      return;
    }
    taken.*std::get<Number>(key.field) = *number;
  }
  detectorOptions = taken;
  (void)SaveOptionsFile();  // a file that cannot be written says so on standard error
  EndDialog(IDOK);
}
