#pragma once
// The area selection dialog (dialog 130, "SELECT RELEVANT AREAS"): a fresh snapshot of the
// live video on which the watched areas of the area mask are painted with the mouse.

#include "platform/ui/Dialog.h"

class CAreaSelectDialog : public CDialog {
 public:
  static constexpr UINT IDD = 130;

  explicit CAreaSelectDialog(CWnd* parent = nullptr);

 protected:
  BOOL OnInitDialog() override;
  void OnPaint() override;
  void OnLButtonDown(UINT flags, POINT point) override;
  void OnMouseMove(UINT flags, POINT point) override;
  void OnLButtonUp(UINT flags, POINT point) override;

 private:
  void OnSelectAll();
  void OnUnselectAll();
  void SetBrushWidth(int width);
  void OnBrush4();
  void OnBrush8();
  void OnBrush14();
  void OnChooseColor();
  void OnAreaOK();

  // False when the first paint could not load the snapshot.
  bool DrawSnapshot();

  // The snapshot is loaded, and the window placed, only at the first paint of each opening.
  bool firstPaint = false;
};
