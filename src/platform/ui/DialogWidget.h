#pragma once
// The Qt window behind a CDialog: it turns keys, the close box and the context menu into the
// dialog's commands.

#include <QDialog>

class CDialog;

namespace ui {

class DialogWidget : public QDialog {
 public:
  DialogWidget(CDialog& owner, QWidget* parent, Qt::WindowFlags flags);
  void reject() override;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void ShowSystemMenu(const QPoint& where);
  CDialog& owner_;
};

}  // namespace ui
