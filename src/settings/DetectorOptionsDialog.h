#pragma once
// The "Detector options" dialog (dialog 136): the options of "QUORVANE.CONF", written to the
// file when it is confirmed.

#include <map>

#include "platform/ui/Dialog.h"

class CDetectorOptionsDialog : public CDialog {
 public:
  static constexpr UINT IDD = 136;

  explicit CDetectorOptionsDialog(CWnd* parent = nullptr);

 protected:
  void DoDataExchange(CDataExchange* exchange) override;
  BOOL OnInitDialog() override;
  // Takes the options only when every number is one its key takes; otherwise says which
  // range is wanted and stays open at that number.
  void OnOK() override;

 private:
  std::map<int, int> checkValues_;  // by check box, 0 or 1
  std::map<int, CString> texts_;    // by number edit
};
