/*
 * Sets and reads the one text that stands for a widget, picking the Qt property by the widget's
 * kind. Both functions test the kinds in the same order, so a text is read back from the property
 * it was written to.
 */
#include "platform/ui/WindowText.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>

#include "platform/ui/SingleInstance.h"

namespace ui {
namespace {
// 8-bit texts are in the desktop's code page, UTF-8.
QString ToQt(const CString& text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }
CString FromQt(const QString& text) { return text.toUtf8().toStdString(); }
}  // namespace

void SetWidgetText(QWidget& widget, const CString& text) {
  // Tested before the casts because a label or button can itself be a top-level window, and then
  // its title counts, not its own text.
  if (widget.isWindow()) {
    widget.setWindowTitle(ToQt(text));
    AnnounceWindowTitle(widget, text);
  } else if (auto* label = qobject_cast<QLabel*>(&widget)) {
    label->setText(ToQt(text));
  } else if (auto* button = qobject_cast<QAbstractButton*>(&widget)) {
    button->setText(ToQt(text));
  } else if (auto* edit = qobject_cast<QLineEdit*>(&widget)) {
    edit->setText(ToQt(text));
  } else if (auto* group = qobject_cast<QGroupBox*>(&widget)) {
    group->setTitle(ToQt(text));
  }
}

CString WidgetText(const QWidget& widget) {
  if (widget.isWindow()) return FromQt(widget.windowTitle());
  if (auto* label = qobject_cast<const QLabel*>(&widget)) return FromQt(label->text());
  if (auto* button = qobject_cast<const QAbstractButton*>(&widget)) return FromQt(button->text());
  if (auto* edit = qobject_cast<const QLineEdit*>(&widget)) return FromQt(edit->text());
  if (auto* group = qobject_cast<const QGroupBox*>(&widget)) return FromQt(group->title());
  // A widget of another kind reads as empty, and SetWidgetText leaves it unchanged.
  return {};
}

}  // namespace ui
