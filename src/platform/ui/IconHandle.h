#pragma once
// What an icon handle stands for inside the ui layer.

#include <QIcon>

struct IconHandle {
  QIcon icon;
};
