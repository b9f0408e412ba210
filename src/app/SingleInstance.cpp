#include "app/SingleInstance.h"

#include <QDir>
#include <QElapsedTimer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>
#include <QVariant>

#include "ffbind/FFLogger.h"

namespace {
constexpr char RaiseRequest[] = "raise\n";
// One line per file before the raise request, the path percent-encoded (a name may hold a line break).
constexpr char FilePrefix[] = "file ";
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
  // A lock whose process is gone is taken over at once. One that cannot even be read (a damaged file) is taken
  // over after a few seconds; a running copy keeps its lock however old, because it also holds a system lock
  // on the file.
  FLock->setStaleLockTime(5000);
  if (!FLock->tryLock(0)) {
    const QLockFile::LockError error = FLock->error();
    if (error != QLockFile::PermissionError && error != QLockFile::UnknownError) return false;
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
  while (socket->canReadLine()) {
    const QByteArray request = socket->readLine();
    if (request.startsWith(FilePrefix) && request.endsWith('\n')) {
      QStringList files = socket->property("files").toStringList();
      files << QString::fromUtf8(QByteArray::fromPercentEncoding(request.mid(sizeof(FilePrefix) - 1).chopped(1)));
      socket->setProperty("files", files);
    } else if (request == RaiseRequest) {
      const QStringList files = socket->property("files").toStringList();
      socket->setProperty("files", QVariant());
      if (!files.isEmpty()) emit FilesRequested(files);
      emit RaiseRequested();
    }
  }
}

bool TSingleInstance::AskRunningCopyToRaise(int timeoutMs, const QStringList& files) {
  QByteArray request;
  for (const QString& file : files) request += FilePrefix + file.toUtf8().toPercentEncoding() + "\n";
  request += RaiseRequest;
  QElapsedTimer clock;
  clock.start();
  // The running copy may hold the lock but not listen yet (it is just starting): try again for a while.
  while (true) {
    QLocalSocket socket;
    socket.connectToServer(SocketName());
    if (socket.waitForConnected(500)) {
      socket.write(request);
      const bool written = socket.waitForBytesWritten(1000);
      socket.disconnectFromServer();
      if (socket.state() != QLocalSocket::UnconnectedState) socket.waitForDisconnected(1000);
      return written;
    }
    if (clock.elapsed() >= timeoutMs) return false;
    QThread::msleep(100);
  }
}
