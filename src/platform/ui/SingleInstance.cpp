/*
 * Lets one process find a window of another by its title and bring it to the front, over local
 * sockets. A titled window listens under a name made from title, user and display, and FindWindowA
 * tries to connect to that same name. On success it remembers the title, which SetForegroundWindow
 * needs to reach the same server again, so the find has to come first. Handles of this process's
 * own windows go straight to BringToFront.
 */
#include "platform/ui/SingleInstance.h"

#include <QCryptographicHash>
#include <QLocalServer>
#include <QLocalSocket>
#include <QWidget>
#include <unistd.h>

#include "platform/ui/WindowAccess.h"

namespace ui {
namespace {

// Both sides must compute the same name, so title, user id and the three display variables have to
// agree byte for byte. Hashing keeps the name short and free of special characters whatever the
// title holds.
QString ServerName(const CString& title) {
  const QByteArray display = qgetenv("DISPLAY") + "|" + qgetenv("WAYLAND_DISPLAY") + "|" + qgetenv("QT_QPA_PLATFORM");
  const QByteArray key = QByteArray::fromStdString(title) + "|" + display;
  const QByteArray digest = QCryptographicHash::hash(key, QCryptographicHash::Sha1).toHex().left(16);
  return QString("quorvane-window-%1-%2").arg(getuid()).arg(QString::fromLatin1(digest));
}

// What a second copy sends to the window of the first.
constexpr char kBringToFront[] = "front\n";

// The title FindWindowA last found in another process.
CString& FoundTitle() {
  static CString title;
  return title;
}

bool Answers(const QString& name) {
  QLocalSocket probe;
  probe.connectToServer(name);
  const bool connected = probe.waitForConnected(500);
  probe.abort();
  return connected;
}

}  // namespace

// The window's old server goes first: otherwise announcing the same title again would get an
// answer from that server and stop early.
void AnnounceWindowTitle(QWidget& window, const CString& title) {
  // One server per window; a new title replaces the old one.
  delete window.findChild<QLocalServer*>("titleServer", Qt::FindDirectChildrenOnly);
  if (title.empty()) return;
  const QString name = ServerName(title);
  if (Answers(name)) return;  // another window already answers for this title
  // Only after the probe got no answer, since this would take the name away from a window still
  // serving it.
  QLocalServer::removeServer(name);  // a socket left behind by a process that died
  auto* server = new QLocalServer(&window);
  server->setObjectName("titleServer");
  server->setSocketOptions(QLocalServer::UserAccessOption);
  if (!server->listen(name)) {
    delete server;
    return;
  }
  QObject::connect(server, &QLocalServer::newConnection, server, [server, &window] {
    while (QLocalSocket* client = server->nextPendingConnection()) {
      QObject::connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
      QObject::connect(client, &QLocalSocket::readyRead, &window, [client, &window] {
        // The probe in Answers connects without sending anything, so a mere search does not raise
        // the window.
        if (client->readAll().contains(kBringToFront)) BringToFront(window);
      });
    }
  });
}

void BringToFront(QWidget& window) {
  // Clears the minimised bit alone, so a maximised window comes back maximised.
  window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
  window.show();
  window.raise();
  window.activateWindow();
}

bool TopLevelWindowExists(const CString& title) { return Answers(ServerName(title)); }

}  // namespace ui

namespace {
WindowHandle* const otherProcessWindow = reinterpret_cast<HWND>(1);
}  // namespace

HWND FindWindowA(const char*, const char* title) {
  if (!title || !ui::TopLevelWindowExists(title)) return nullptr;
  ui::FoundTitle() = title;
  return otherProcessWindow;
}

BOOL SetForegroundWindow(HWND window) {
  if (window != otherProcessWindow) {
    QWidget* own = ui::WidgetFromHandle(window);
    if (!own) return FALSE;
    ui::BringToFront(*own);
    return TRUE;
  }
  QLocalSocket request;
  request.connectToServer(ui::ServerName(ui::FoundTitle()));
  if (!request.waitForConnected(500)) return FALSE;
  request.write(ui::kBringToFront);
  // write only fills a buffer; without this wait the local socket could be destroyed before the
  // request is sent.
  const bool sent = request.waitForBytesWritten(500);
  request.disconnectFromServer();
  return sent ? TRUE : FALSE;
}
