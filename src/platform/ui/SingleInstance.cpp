#include "platform/ui/SingleInstance.h"

#include <QCryptographicHash>
#include <QLocalServer>
#include <QLocalSocket>
#include <QWidget>
#include <unistd.h>

namespace ui {
namespace {

QString ServerName(const CString& title) {
  const QByteArray display = qgetenv("DISPLAY") + "|" + qgetenv("WAYLAND_DISPLAY") + "|" + qgetenv("QT_QPA_PLATFORM");
  const QByteArray key = QByteArray::fromStdString(title) + "|" + display;
  const QByteArray digest = QCryptographicHash::hash(key, QCryptographicHash::Sha1).toHex().left(16);
  return QString("quorvane-window-%1-%2").arg(getuid()).arg(QString::fromLatin1(digest));
}

bool Answers(const QString& name) {
  QLocalSocket probe;
  probe.connectToServer(name);
  const bool connected = probe.waitForConnected(500);
  probe.abort();
  return connected;
}

}  // namespace

void AnnounceWindowTitle(QWidget& window, const CString& title) {
  // One server per window; a new title replaces the old one.
  delete window.findChild<QLocalServer*>("titleServer", Qt::FindDirectChildrenOnly);
  if (title.empty()) return;
  const QString name = ServerName(title);
  if (Answers(name)) return;  // another window already answers for this title
  QLocalServer::removeServer(name);  // a socket left behind by a process that died
  auto* server = new QLocalServer(&window);
  server->setObjectName("titleServer");
  server->setSocketOptions(QLocalServer::UserAccessOption);
  if (!server->listen(name)) delete server;
}

bool TopLevelWindowExists(const CString& title) { return Answers(ServerName(title)); }

}  // namespace ui

HWND FindWindowA(const char*, const char* title) {
  static WindowHandle* const otherProcessWindow = reinterpret_cast<HWND>(1);
  return title && ui::TopLevelWindowExists(title) ? otherProcessWindow : nullptr;
}
