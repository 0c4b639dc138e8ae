#pragma once
// The text of a widget as the window system sees it: a caption, a label's or an edit's text.

#include "platform/ui/String.h"

class QWidget;

namespace ui {
void SetWidgetText(QWidget& widget, const CString& text);
CString WidgetText(const QWidget& widget);
}  // namespace ui
