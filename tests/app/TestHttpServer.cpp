/*
 * Runs the server's sockets on a worker thread while the owning object is used from the caller's
 * thread. The two sides meet in one mutex-guarded state: callers put answers in and read the
 * record, the worker looks answers up and adds to it. A connection goes from TakeConnections() to
 * Read(), which collects the request head, then to Answer(), which closes it or parks the rest of
 * the body for Release(). Starting, releasing and stopping are blocking calls into the worker's
 * event loop, so their effect is complete when they return.
 */
#include "TestHttpServer.h"

#include <QFile>
#include <QHostAddress>
#include <QMetaObject>
#include <QMutex>
#include <QMutexLocker>
#include <QPointer>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

// Held copies the size of the worker's own list, so that Held() can be answered under the mutex
// without a call into the server's thread.
struct TTestHttpServer::TState {
  mutable QMutex Mutex;
  QHash<QString, THttpAnswer> Answers;
  QList<THttpRequest> Requests;
  int Held = 0;
};

// Lives on the server's thread; everything it does runs there.
class TTestHttpServer::TWorker : public QObject {
public:
  explicit TWorker(std::shared_ptr<TState> state) : FState(std::move(state)) {}

  // Returns the port, or 0 on any failure, which is the value Listening() tests for.
  quint16 Listen(const QString& certificateFile, const QString& keyFile) {
    if (certificateFile.isEmpty()) {
      FServer = new QTcpServer(this);
    } else {
      if (!QSslSocket::supportsSsl()) return 0;
      QFile certificate(certificateFile), key(keyFile);
      if (!certificate.open(QIODevice::ReadOnly) || !key.open(QIODevice::ReadOnly)) return 0;
      QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
      configuration.setLocalCertificate(QSslCertificate(&certificate, QSsl::Pem));
      // The key has to be an elliptic-curve one; QSslKey gives a null key for another algorithm.
      configuration.setPrivateKey(QSslKey(&key, QSsl::Ec, QSsl::Pem));
      auto* secure = new QSslServer(this);
      secure->setSslConfiguration(configuration);
      FServer = secure;
    }
    // Port 0 lets the system pick a free port, so several servers can run side by side.
    if (!FServer->listen(QHostAddress::LocalHost, 0)) return 0;
    // A plain server hands a connection over at once, a TLS one after its handshake.
    connect(FServer, &QTcpServer::pendingConnectionAvailable, this, &TWorker::TakeConnections);
    connect(FServer, &QTcpServer::newConnection, this, &TWorker::TakeConnections);
    return FServer->serverPort();
  }

  void TakeConnections() {
    // One signal may stand for several connections, and the other signal may have emptied the
    // queue already; the loop copes with both.
    while (QTcpSocket* socket = FServer->nextPendingConnection()) {
      socket->setParent(this);
      // Shared by the socket's handlers, so a request that arrives in pieces adds up over several
      // readyRead signals.
      auto request = std::make_shared<TIncoming>();
      connect(socket, &QTcpSocket::readyRead, this, [this, socket, request] { Read(socket, *request); });
      connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
        Unhold(socket);
        socket->deleteLater();
      });
      // Bytes that came with the handshake are already waiting.
      if (socket->bytesAvailable() > 0) Read(socket, *request);
    }
  }

  void Release() {
    // The list is copied and emptied first, because disconnectFromHost() can lead to Unhold(),
    // which changes FHeld during the loop.
    const QList<THeld> held = FHeld;
    FHeld.clear();
    SetHeldCount();
    for (const THeld& h : held) {
      if (!h.Socket) continue;
      h.Socket->write(h.Rest);
      h.Socket->disconnectFromHost();
    }
  }

  void Stop() {
    FHeld.clear();
    SetHeldCount();
    if (FServer) FServer->close();
    for (QTcpSocket* socket : findChildren<QTcpSocket*>()) {
      // abort() emits disconnected; without this the handler would run Unhold() and deleteLater()
      // in the middle of stopping.
      socket->disconnect(this);
      socket->abort();
    }
  }

private:
  struct TIncoming {
    QByteArray Bytes;
    bool Answered = false;
  };
  struct THeld {
    QPointer<QTcpSocket> Socket;
    QByteArray Rest;
  };

  void Read(QTcpSocket* socket, TIncoming& incoming) {
    const QByteArray bytes = socket->readAll();
    // One request per connection (every answer closes it).
    if (incoming.Answered) return;
    incoming.Bytes += bytes;
    // An empty line ends the request head. Until it has come, the bytes are kept and the next
    // readyRead tries again.
    const qsizetype end = incoming.Bytes.indexOf("\r\n\r\n");
    if (end < 0) return;
    incoming.Answered = true;
    const QList<QByteArray> lines = incoming.Bytes.left(end).split('\n');
    // "GET /update.txt HTTP/1.1" gives "/update.txt" as its second word; value() yields an empty
    // path if there is none.
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    THttpRequest request;
    request.Path = QString::fromLatin1(first.value(1));
    for (const QByteArray& line : lines) {
      const qsizetype colon = line.indexOf(':');
      if (colon > 0 && line.left(colon).trimmed().toLower() == "user-agent")
        request.UserAgent = line.mid(colon + 1).trimmed();
    }
    THttpAnswer answer(404, "not found");
    {
      // The lock must end before Answer(), which may take the same non-recursive mutex in
      // SetHeldCount().
      QMutexLocker lock(&FState->Mutex);
      FState->Requests.append(request);
      answer = FState->Answers.value(request.Path, answer);
    }
    // With the socket as its context, the timer's call is dropped if the client leaves and the
    // socket is deleted first.
    if (answer.DelayMs > 0)
      QTimer::singleShot(answer.DelayMs, socket, [this, socket, answer] { Answer(socket, answer); });
    else
      Answer(socket, answer);
  }

  void Answer(QTcpSocket* socket, const THttpAnswer& a) {
    QByteArray head = "HTTP/1.1 " + QByteArray::number(a.Status) + (a.Status < 300 ? " OK" : " Other") +
                      "\r\nConnection: close\r\nContent-Type: application/octet-stream\r\n";
    // A body of 27 bytes announced as 500 still sends 27 and closes, so the client sees a short
    // answer.
    const qint64 length = a.Length >= 0 ? a.Length : a.Body.size();
    if (a.WithLength) head += "Content-Length: " + QByteArray::number(length) + "\r\n";
    if (!a.Location.isEmpty()) head += "Location: " + a.Location + "\r\n";
    socket->write(head + "\r\n");
    // With 3000 bytes and HoldAfter 1000, 2000 stay back. A value at or past the body's size holds
    // nothing.
    if (a.HoldAfter >= 0 && a.HoldAfter < a.Body.size()) {
      socket->write(a.Body.left(a.HoldAfter));
      socket->flush();
      FHeld.append({socket, a.Body.mid(a.HoldAfter)});
      SetHeldCount();
      return;
    }
    socket->write(a.Body);
    socket->disconnectFromHost();
  }

  void Unhold(QTcpSocket* socket) {
    // Backwards, so that removing an entry does not shift those still to be looked at.
    for (qsizetype i = FHeld.size() - 1; i >= 0; --i)
      if (!FHeld[i].Socket || FHeld[i].Socket == socket) FHeld.removeAt(i);
    SetHeldCount();
  }

  void SetHeldCount() {
    QMutexLocker lock(&FState->Mutex);
    FState->Held = static_cast<int>(FHeld.size());
  }

  std::shared_ptr<TState> FState;
  QTcpServer* FServer = nullptr;
  QList<THeld> FHeld;
};

TTestHttpServer::TTestHttpServer(const QString& certificateFile, const QString& keyFile)
    : FState(std::make_shared<TState>()), FSecure(!certificateFile.isEmpty()) {
  FThread = new QThread;
  FWorker = new TWorker(FState);
  // The worker moves before Listen() creates the server, so that the server and its sockets belong
  // to the new thread.
  FWorker->moveToThread(FThread);
  FThread->start();
  QMetaObject::invokeMethod(
      FWorker, [&] { FPort = FWorker->Listen(certificateFile, keyFile); }, Qt::BlockingQueuedConnection);
}

TTestHttpServer::~TTestHttpServer() {
  TWorker* worker = FWorker;
  // Sockets and timers must be ended on the thread they live on, and while its event loop still
  // runs; only then can the thread quit.
  QMetaObject::invokeMethod(worker, [worker] {
    worker->Stop();
    delete worker;
  }, Qt::BlockingQueuedConnection);
  FThread->quit();
  FThread->wait();
  delete FThread;
}

QString TTestHttpServer::Url(const QString& path) const {
  // The path goes in last, so a percent sign in it is not taken for a place marker.
  return QString("%1://127.0.0.1:%2%3").arg(FSecure ? "https" : "http").arg(FPort).arg(path);
}

void TTestHttpServer::Set(const QString& path, const THttpAnswer& answer) {
  QMutexLocker lock(&FState->Mutex);
  FState->Answers.insert(path, answer);
}

QList<THttpRequest> TTestHttpServer::Requests() const {
  QMutexLocker lock(&FState->Mutex);
  return FState->Requests;
}

QStringList TTestHttpServer::Paths() const {
  QStringList paths;
  for (const THttpRequest& r : Requests()) paths << r.Path;
  return paths;
}

int TTestHttpServer::Held() const {
  QMutexLocker lock(&FState->Mutex);
  return FState->Held;
}

void TTestHttpServer::Release() {
  // Blocks until the worker is done, so a call from the worker's own thread would deadlock.
  QMetaObject::invokeMethod(FWorker, [worker = FWorker] { worker->Release(); }, Qt::BlockingQueuedConnection);
}

quint16 TTestHttpServer::ClosedPort() {
  // The system picks a free port for the probe, and closing the probe gives it up again.
  QTcpServer probe;
  probe.listen(QHostAddress::LocalHost, 0);
  const quint16 port = probe.serverPort();
  probe.close();
  return port;
}

TTrustedCertificate::TTrustedCertificate(const QString& certificateFile)
    : FBefore(std::make_shared<QSslConfiguration>(QSslConfiguration::defaultConfiguration())) {
  // The default configuration is process-wide. The whole earlier one is kept in FBefore and put
  // back at the end, so nested objects must end in reverse order.
  QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
  configuration.addCaCertificates(certificateFile);
  QSslConfiguration::setDefaultConfiguration(configuration);
}

TTrustedCertificate::~TTrustedCertificate() {
  QSslConfiguration::setDefaultConfiguration(*std::static_pointer_cast<QSslConfiguration>(FBefore));
}
