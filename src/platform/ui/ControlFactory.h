#pragma once
// Makes the widget of one template control.

#include <QWidget>

#include "platform/ui/DialogTemplate.h"
#include "platform/ui/DialogUnits.h"

namespace ui {
QWidget* MakeControl(const ControlTemplate& control, const BaseUnits& units, QWidget* dialog);
}  // namespace ui
