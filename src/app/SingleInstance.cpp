#include "app/SingleInstance.h"

#include <algorithm>

#include <QDeadlineTimer>
#include <QDir>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>
#include <QVariant>

#include "ffbind/FFLogger.h"
#include "widgets/MessageBoxes.h"

namespace {
constexpr char RaiseRequest[] = "raise\n";
constexpr char FilePrefix[] = "file ";
constexpr char TakenAnswer[] = "taken\n";
constexpr char ConfirmRequest[] = "go\n";
// Kept on a connection: the files of its request, and whether the request was answered.
constexpr char RequestFilesProperty[] = "requestFiles";
constexpr char AnsweredProperty[] = "requestAnswered";

int Remaining(const QDeadlineTimer& deadline, int atMost) {
  return static_cast<int>(std::clamp<qint64>(deadline.remainingTime(), 0, atMost));
}
}  // namespace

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
  connect(FServer.get(), &QLocalServer::newConnection, this, &TSingleInstance::AcceptConnections);
  return true;
}

void TSingleInstance::AcceptConnections() {
  while (QLocalSocket* socket = FServer->nextPendingConnection()) {
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] { ReadRequest(socket); });
    connect(socket, &QLocalSocket::disconnected, this, [this, socket] {
      ReadRequest(socket);  // what came just before the hang-up
      // A request answered but never confirmed: the second copy gave up waiting (and told its user so).
      const QStringList files = socket->property(RequestFilesProperty).toStringList();
      if (socket->property(AnsweredProperty).toBool())
        Logger().LogFormat(this, llWarning, "second start: it gave up before the answer; %d files not taken",
                           static_cast<int>(files.size()));
      socket->deleteLater();
    });
    if (socket->bytesAvailable() > 0) ReadRequest(socket);
  }
}

void TSingleInstance::ReadRequest(QLocalSocket* socket) {
  // Only the connection's own lines are handled here. The request goes on to the window from the event loop,
  // after this function has let go of the socket: adding files runs event loops, in which the second copy's
  // hang-up deletes the socket.
  while (socket->canReadLine()) {
    const QByteArray line = socket->readLine();
    if (socket->property(AnsweredProperty).toBool()) {
      if (line != ConfirmRequest) continue;
      const QStringList files = socket->property(RequestFilesProperty).toStringList();
      socket->setProperty(AnsweredProperty, false);
      socket->setProperty(RequestFilesProperty, QVariant());
      Logger().LogFormat(this, llInfo, "second start: took a request with %d files", static_cast<int>(files.size()));
      QMetaObject::invokeMethod(
          this,
          [this, files] {
            if (!files.isEmpty()) emit FilesRequested(files);
            emit RaiseRequested();
          },
          Qt::QueuedConnection);
      return;
    }
    if (line.startsWith(FilePrefix) && line.endsWith('\n')) {
      QStringList files = socket->property(RequestFilesProperty).toStringList();
      files << QString::fromUtf8(QByteArray::fromPercentEncoding(line.mid(sizeof(FilePrefix) - 1).chopped(1)));
      socket->setProperty(RequestFilesProperty, files);
    } else if (line == RaiseRequest) {
      // The request is whole: the answer lets the second copy know it is here. It is acted on when the second
      // copy confirms, which it does only if the answer came in time.
      socket->setProperty(AnsweredProperty, true);
      socket->write(TakenAnswer);  // sent from the event loop
    }
  }
}

bool TSingleInstance::AskRunningCopyToRaise(int timeoutMs, const QStringList& files) {
  QByteArray request;
  for (const QString& file : files) request += FilePrefix + file.toUtf8().toPercentEncoding() + "\n";
  request += RaiseRequest;
  const QDeadlineTimer deadline(timeoutMs);
  // The running copy may hold the lock but not listen yet (it is just starting): try again for a while.
  while (true) {
    QLocalSocket socket;
    socket.connectToServer(SocketName());
    if (socket.waitForConnected(Remaining(deadline, 500))) {
      socket.write(request);
      QByteArray answer;
      while (!answer.endsWith('\n') && !deadline.hasExpired()) {
        if (socket.bytesToWrite() > 0 && !socket.waitForBytesWritten(Remaining(deadline, 1000))) {
          if (socket.state() != QLocalSocket::ConnectedState) break;
          continue;
        }
        if (socket.waitForReadyRead(Remaining(deadline, 1000)))
          answer += socket.readAll();
        else if (socket.state() != QLocalSocket::ConnectedState)
          break;  // hung up without answering
      }
      const bool taken = answer == TakenAnswer;
      // Only a copy that got its answer in time lets the running copy act on the request; one that gave up
      // has told its user that the files were not added, and the running copy drops them.
      if (taken) {
        socket.write(ConfirmRequest);
        socket.waitForBytesWritten(1000);
      }
      socket.disconnectFromServer();
      if (socket.state() != QLocalSocket::UnconnectedState) socket.waitForDisconnected(1000);
      return taken;
    }
    if (deadline.hasExpired()) return false;
    QThread::msleep(static_cast<unsigned long>(Remaining(deadline, 100)));
  }
}

QString RunningCopyNotAnsweringText(bool files) {
  return files ? "Brenlow is already running but does not answer, so the files were not added.\r"
                 "Please try again in a moment, or end the running copy and open the files again."
               : "Brenlow is already running but does not answer.\r"
                 "Please try again in a moment, or end the running copy.";
}

int HandOverToRunningCopy(TSingleInstance& instance, const QStringList& files, int timeoutMs) {
  if (instance.AskRunningCopyToRaise(timeoutMs, files)) {
    Logger().LogFormat(nullptr, llInfo, "second start: the running copy took the request (%d files)",
                       static_cast<int>(files.size()));
    return 0;
  }
  Logger().LogFormat(nullptr, llWarning, "second start: the running copy does not answer; %d files not handed over",
                     static_cast<int>(files.size()));
  ShowMessage(nullptr, TMessageKind::mkError, RunningCopyNotAnsweringText(!files.isEmpty()), QMessageBox::Ok,
              "Brenlow");
  return 1;
}
