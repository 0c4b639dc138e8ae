/*
 * Finds strings and icons by number among the files built into the program: strings by a fresh
 * scan of strings.txt at each call, icons through a cache.
 */
#include "platform/ui/Resources.h"

#include <QFile>
#include <QIcon>
#include <map>
#include <memory>
#include <sstream>

#include "platform/ui/IconHandle.h"

// Q_INIT_RESOURCE does not work inside a namespace, so this helper stands outside ui.
static void EnsureResources() { Q_INIT_RESOURCE(quorvane_resources); }

namespace ui {

std::string LoadResourceText(const std::string& name) {
  EnsureResources();
  QFile file(QString::fromStdString(":/res/" + name));
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll().toStdString();
}

}  // namespace ui

CString LoadResourceString(UINT number) {
  std::istringstream lines(ui::LoadResourceText("strings.txt"));
  std::string line;
  // The blank ends the number: the key "12 " does not match a line that starts with "123 ".
  const std::string key = std::to_string(number) + " ";
  while (std::getline(lines, line)) {
    if (line.rfind(key, 0) == 0) return line.substr(key.size());
  }
  return {};
}

HICON LoadIconResource(UINT number) {
  EnsureResources();
  // Icons live as long as the program, like the window system's shared icons.
  static std::map<UINT, std::unique_ptr<IconHandle>> icons;
  auto found = icons.find(number);
  if (found != icons.end()) return found->second.get();
  const QString path = QString(":/res/icon%1.png").arg(number);
  if (!QFile::exists(path)) return nullptr;
  auto handle = std::make_unique<IconHandle>(IconHandle{QIcon(path)});
  // The map owns the handle through a pointer, so later insertions leave the returned address
  // valid.
  return icons.emplace(number, std::move(handle)).first->second.get();
}
