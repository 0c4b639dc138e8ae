#include "platform/ui/ControlFactory.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "platform/ui/IconHandle.h"
#include "platform/ui/Resources.h"
#include "platform/ui/UpDownWidget.h"

namespace ui {
namespace {

// A push button other than the template's default one. Enter clicks it while it has the
// focus, but it never becomes the dialog's default: Qt would make the first such button the
// default of a dialog that has none, and Enter on a check box or an edit would click it.
class PushButton final : public QPushButton {
 public:
  using QPushButton::QPushButton;

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) click();
    else QPushButton::keyPressEvent(event);
  }
};

// A group box whose caption has a mnemonic: the mnemonic moves the focus to the first tab stop
// that the box frames, as the window system's group boxes pass it on to the next control.
class GroupBox final : public QGroupBox {
 public:
  using QGroupBox::QGroupBox;

 protected:
  bool event(QEvent* event) override {
    if (event->type() != QEvent::Shortcut) return QGroupBox::event(event);
    for (QWidget* next = nextInFocusChain(); next != this; next = next->nextInFocusChain()) {
      if (next->parentWidget() == parentWidget() && geometry().contains(next->geometry()) && next->isEnabled() &&
          next->isVisible() && (next->focusPolicy() & Qt::TabFocus)) {
        next->setFocus(Qt::ShortcutFocusReason);
        break;
      }
    }
    return true;
  }
};

QWidget* MakeWidget(const ControlTemplate& control, QWidget* dialog) {
  const QString caption = QString::fromUtf8(control.caption.c_str());
  const std::string& kind = control.kind;
  if (kind == "defpushbutton") {
    auto* button = new QPushButton(caption, dialog);
    button->setDefault(true);
    return button;
  }
  if (kind == "pushbutton" && control.Has("bitmap")) {
    // The bitmap is the face; the caption gives only the mnemonic and the accessible name.
    auto* button = new PushButton(dialog);
    button->setAutoDefault(false);
    button->setShortcut(QKeySequence::mnemonic(caption));
    button->setAccessibleName(QString(caption).remove(QLatin1Char('&')));
    return button;
  }
  if (kind == "pushbutton") {
    auto* button = new PushButton(caption, dialog);
    button->setAutoDefault(false);
    return button;
  }
  if (kind == "autocheckbox") return new QCheckBox(caption, dialog);
  if (kind == "autoradiobutton") return new QRadioButton(caption, dialog);
  if (kind == "groupbox") return new GroupBox(caption, dialog);
  if (kind == "edit") return new QLineEdit(caption, dialog);
  if (kind == "updown") return new UpDownWidget(dialog);
  if (kind == "icon") {
    auto* label = new QLabel(dialog);
    if (HICON icon = LoadIconResource(static_cast<UINT>(std::atoi(control.caption.c_str()))))
      label->setPixmap(icon->icon.pixmap(32, 32));
    return label;
  }
  auto* label = new QLabel(caption, dialog);
  label->setWordWrap(true);
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  return label;
}

}  // namespace

QWidget* MakeControl(const ControlTemplate& control, const BaseUnits& units, QWidget* dialog) {
  QWidget* widget = MakeWidget(control, dialog);
  QRect place = DialogUnitsToPixels(units, control.x, control.y, control.width, control.height);
  if (control.kind == "icon") place.setSize(QSize(32, 32));  // icons keep their own size
  widget->setGeometry(place);
  widget->setObjectName(QString::number(control.number));
  const bool buttonLike = control.kind.find("button") != std::string::npos || control.kind == "autocheckbox";
  if (control.kind == "edit" || control.kind == "updown" || buttonLike)
    widget->setFocusPolicy(control.Has("tabstop") ? Qt::StrongFocus : Qt::ClickFocus);
  if (control.kind == "groupbox") widget->lower();  // frames stay behind the controls they frame
  if (control.Has("disabled")) widget->setEnabled(false);
  if (control.Has("hidden")) widget->hide();
  return widget;
}

}  // namespace ui
