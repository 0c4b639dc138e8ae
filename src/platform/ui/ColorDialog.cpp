/*
 * Passes the current colour to the desktop's chooser and replaces it only on a choice, so
 * cancelling keeps it.
 */
#include "platform/ui/ColorDialog.h"

#include "platform/ui/Desktop.h"

CColorDialog::CColorDialog(COLORREF initial, DWORD, CWnd* parent) : color_(initial), parent_(parent) {}

INT_PTR CColorDialog::DoModal() {
  const std::optional<COLORREF> chosen = ui::GetDesktop().ChooseColor(parent_, color_);
  if (!chosen) return IDCANCEL;
  color_ = *chosen;
  return IDOK;
}
