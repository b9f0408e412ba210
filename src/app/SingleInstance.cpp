#include "app/SingleInstance.h"

#include <QDir>
#include <QElapsedTimer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>

#include "ffbind/FFLogger.h"

namespace {
constexpr char RaiseRequest[] = "raise\n";
}

TSingleInstance::TSingleInstance(const QString& name, const QString& folder, QObject* parent)
    : QObject(parent), FName(name), FFolder(folder) {
  if (FFolder.isEmpty()) FFolder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  if (FFolder.isEmpty()) FFolder = QDir::tempPath();
}

TSingleInstance::~TSingleInstance() {
  if (FServer) FServer->close();
}

QString TSingleInstance::LockFileName() const { return FFolder + "/" + FName + ".lock"; }
QString TSingleInstance::SocketName() const { return FFolder + "/" + FName + ".socket"; }

bool TSingleInstance::Acquire() {
  QDir().mkpath(FFolder);
  FLock = std::make_unique<QLockFile>(LockFileName());
  // Only a lock whose process is gone counts as stale, never one that is merely old: a copy may run for days.
  FLock->setStaleLockTime(0);
  if (!FLock->tryLock(0)) {
    if (FLock->error() == QLockFile::LockFailedError) return false;
    Logger().LogFormat(this, llWarning, "single instance: cannot create the lock %s; running without it",
                       LockFileName().toUtf8().constData());
    FLock.reset();
    return true;
  }
  FServer = std::make_unique<QLocalServer>();
  FServer->setSocketOptions(QLocalServer::UserAccessOption);
  QLocalServer::removeServer(SocketName());  // a socket file left by a copy that crashed
  if (!FServer->listen(SocketName())) {
    Logger().LogFormat(this, llWarning, "single instance: cannot listen on %s: %s",
                       SocketName().toUtf8().constData(), FServer->errorString().toUtf8().constData());
    return true;
  }
  connect(FServer.get(), &QLocalServer::newConnection, this, [this] {
    while (QLocalSocket* socket = FServer->nextPendingConnection()) {
      connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
      connect(socket, &QLocalSocket::readyRead, this, [this, socket] { ReadRequest(socket); });
      if (socket->bytesAvailable() > 0) ReadRequest(socket);
    }
  });
  return true;
}

void TSingleInstance::ReadRequest(QLocalSocket* socket) {
  if (!socket->canReadLine()) return;
  const QByteArray request = socket->readLine();
  if (request == RaiseRequest) emit RaiseRequested();
}

bool TSingleInstance::AskRunningCopyToRaise(int timeoutMs) {
  QElapsedTimer clock;
  clock.start();
  // The running copy may hold the lock but not listen yet (it is just starting): try again for a while.
  while (true) {
    QLocalSocket socket;
    socket.connectToServer(SocketName());
    if (socket.waitForConnected(500)) {
      socket.write(RaiseRequest);
      const bool written = socket.waitForBytesWritten(1000);
      socket.disconnectFromServer();
      if (socket.state() != QLocalSocket::UnconnectedState) socket.waitForDisconnected(1000);
      return written;
    }
    if (clock.elapsed() >= timeoutMs) return false;
    QThread::msleep(100);
  }
}
