#include "platform/ui/DialogWidget.h"

#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>

#include "platform/ui/Desktop.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/Menu.h"
#include "platform/ui/WindowAccess.h"

namespace ui {

DialogWidget::DialogWidget(CDialog& owner, QWidget* parent, Qt::WindowFlags flags)
    : QDialog(parent, flags), owner_(owner) {
  setModal(false);
}

// Escape: IDCANCEL, as the window system sends it.
void DialogWidget::reject() { owner_.SendCommand(IDCANCEL); }

// The close box: WM_CLOSE. The window goes away only when the dialog ends itself.
void DialogWidget::closeEvent(QCloseEvent* event) {
  event->ignore();
  WindowAccess::Close(owner_);
}

// The title bar belongs to the window manager, so the system menu is the context menu.
void DialogWidget::contextMenuEvent(QContextMenuEvent* event) { ShowSystemMenu(event->globalPos()); }

void DialogWidget::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier) {
    ShowSystemMenu(mapToGlobal(rect().center()));
    return;
  }
  QDialog::keyPressEvent(event);
}

void DialogWidget::ShowSystemMenu(const QPoint& where) {
  CMenu* systemMenu = owner_.GetSystemMenu(FALSE);
  if (!systemMenu) return;
  QMenu menu(this);
  for (const MenuItem& item : systemMenu->Items()) {
    if (item.flags & MF_SEPARATOR) {
      menu.addSeparator();
      continue;
    }
    QAction* action = menu.addAction(QString::fromUtf8(item.text.c_str()));
    action->setData(QVariant::fromValue<qulonglong>(item.command));
    action->setEnabled((item.flags & MF_GRAYED) == 0);
  }
  QAction* chosen = menu.exec(where);
  if (chosen) WindowAccess::SysCommand(owner_, static_cast<UINT>(chosen->data().toULongLong()));
}

}  // namespace ui
