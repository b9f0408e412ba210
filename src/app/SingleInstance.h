#pragma once
// Only one copy of the program runs per user session. The first copy holds a lock file named after the
// program's lock name and listens on a local socket of the same name; a second copy finds the lock taken,
// hands the files it was started with to the first through the socket, asks it to come to the front, waits
// for its answer, and ends. A lock left behind by a copy that crashed is recognised (its process is gone) and
// taken over.
//
// The conversation, one line each: the second copy sends "file <path, percent-encoded>" for every file (a name
// may hold a line break), then "raise"; the first copy answers "taken" once it has the whole request; the
// second copy, if the answer came in time, confirms with "go", and only then does the first copy act on it.
#include <memory>

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>
#include <QStringList>

class QLocalSocket;

class TSingleInstance : public QObject {
  Q_OBJECT
public:
  // How long a second start waits for the running copy to take its request.
  static constexpr int AnswerTimeoutMs = 10000;

  // name: the lock's name ("Temmin_Brenlow"); folder: where the lock and the socket live (default: the
  // user's runtime folder).
  explicit TSingleInstance(const QString& name, const QString& folder = QString(), QObject* parent = nullptr);
  ~TSingleInstance() override;

  // Takes the lock and starts listening. False when another copy holds it. When the lock cannot be made
  // at all (an unwritable folder) the program runs anyway: a second window is better than none.
  bool Acquire();
  // For the second copy: hands the files it was started with (absolute paths: a file manager's "Open with")
  // to the running copy and asks it to come to the front. Waits at most timeoutMs, all told, for the running
  // copy to listen (it may still be starting) and to answer that it took the request. False when it did not.
  bool AskRunningCopyToRaise(int timeoutMs = AnswerTimeoutMs, const QStringList& files = {});

  QString LockFileName() const;
  QString SocketName() const;
  bool IsListening() const { return FServer && FServer->isListening(); }

signals:
  // A second copy was started. Both signals come from the event loop once the request is complete, never
  // while a connection is being read: the receivers may run event loops of their own.
  void RaiseRequested();
  // A second copy was started with files (in the order it got them); comes just before RaiseRequested.
  void FilesRequested(const QStringList& files);

private:
  void AcceptConnections();
  void ReadRequest(QLocalSocket* socket);

  QString FName;
  QString FFolder;
  std::unique_ptr<QLockFile> FLock;
  std::unique_ptr<QLocalServer> FServer;
};

// The second start: hands the files over to the running copy (see above). When that copy does not answer,
// the user is told in a message box (nothing was handed over). Returns the program's exit code: 0 when the
// running copy took the request, 1 when it did not.
int HandOverToRunningCopy(TSingleInstance& instance, const QStringList& files,
                          int timeoutMs = TSingleInstance::AnswerTimeoutMs);

// The box's text when the running copy does not answer; files: whether the start had files to hand over.
QString RunningCopyNotAnsweringText(bool files);
