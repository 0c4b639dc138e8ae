#include "platform/gdi/ButtonImage.h"

#include <QAbstractButton>
#include <QIcon>
#include <QImage>
#include <QPixmap>

#include "platform/gdi/Bitmap.h"
#include "platform/ui/Window.h"

BOOL SetButtonImage(CWnd* button, const CBitmap& bitmap) {
  auto* pushButton = qobject_cast<QAbstractButton*>(button != nullptr ? button->widget() : nullptr);
  if (pushButton == nullptr || !bitmap.image_) return FALSE;
  pushButton->setIcon(QIcon(QPixmap::fromImage(*bitmap.image_)));
  pushButton->setIconSize(bitmap.image_->size());
  return TRUE;
}

void SetButtonState(CWnd* button, BOOL pushed) {
  auto* pushButton = qobject_cast<QAbstractButton*>(button != nullptr ? button->widget() : nullptr);
  if (pushButton == nullptr) return;
  // A checked button is drawn sunken and, unlike a held one, stays so while the mouse moves.
  pushButton->setCheckable(pushed != FALSE || pushButton->isCheckable());
  pushButton->setChecked(pushed != FALSE);
}
