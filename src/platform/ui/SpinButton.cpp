/*
 * Passes the spin control's calls on to its UpDownWidget; without one, SetRange does nothing and
 * the other calls return 0.
 */
#include "platform/ui/SpinButton.h"

#include "platform/ui/UpDownWidget.h"

namespace {
ui::UpDownWidget* UpDown(const CWnd& control) { return dynamic_cast<ui::UpDownWidget*>(control.widget()); }
}  // namespace

void CSpinButtonCtrl::SetRange(short lower, short upper) {
  if (auto* w = UpDown(*this)) w->SetRange(lower, upper);
}

int CSpinButtonCtrl::SetPos(int position) {
  auto* w = UpDown(*this);
  if (!w) return 0;
  // Read before SetPosition, which may clamp the new value to the range.
  const int previous = w->Position();
  w->SetPosition(position);
  return previous;
}

int CSpinButtonCtrl::GetPos() const {
  auto* w = UpDown(*this);
  return w ? w->Position() : 0;
}
