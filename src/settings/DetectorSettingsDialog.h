#pragma once
// The settings dialog (dialog 134, "ADJUST MOTION DETECTOR"): every detector option, the file
// names of the alarm actions and the way to the area selection.

#include <map>
#include <memory>

#include "platform/ui/Dialog.h"

class CAreaSelectDialog;

class CDetectorSettingsDialog : public CDialog {
 public:
  static constexpr UINT IDD = 134;

  explicit CDetectorSettingsDialog(CWnd* parent = nullptr);
  ~CDetectorSettingsDialog() override;

 protected:
  void DoDataExchange(CDataExchange* exchange) override;
  BOOL OnInitDialog() override;
  // What Enter sends: the dialog stays open. Its "OK" button is 1053.
  void OnOK() override;

 private:
  template <int Box>
  void OnGroupBox();
  void OnIndependentBox();
  template <int Button>
  void OnSelectFileName();
  void OnSelectRelevantAreas();
  void OnConfirm();

  void TickOnlyInItsGroup(int box);
  void SelectFileName(int button);

  std::map<int, int> checkValues_;  // by check box, 0 or 1
  std::map<int, CString> texts_;    // by number edit and name label
  // Built at the first click on "SELECT RELEVANT AREAS" and kept.
  std::unique_ptr<CAreaSelectDialog> areaSelectDialog_;
};
