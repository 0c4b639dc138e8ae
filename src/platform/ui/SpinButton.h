#pragma once
// The up-down control: two arrows that move a position within a range.

#include "platform/ui/Window.h"

class CSpinButtonCtrl : public CWnd {
 public:
  // UDM_SETRANGE: the upper limit goes in the low half, the lower limit in the high half.
  void SetRange(short lower, short upper);
  int SetPos(int position);
  int GetPos() const;
};
