#pragma once
// Only one copy of the program runs per user session. The first copy holds a lock file named after the
// program's lock name and listens on a local socket of the same name; a second copy finds the lock taken,
// asks the first through the socket to come to the front, and ends. A lock left behind by a copy that
// crashed is recognised (its process is gone) and taken over.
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
  // name: the lock's name ("Temmin_Brenlow"); folder: where the lock and the socket live (default: the
  // user's runtime folder).
  explicit TSingleInstance(const QString& name, const QString& folder = QString(), QObject* parent = nullptr);
  ~TSingleInstance() override;

  // Takes the lock and starts listening. False when another copy holds it. When the lock cannot be made
  // at all (an unwritable folder) the program runs anyway: a second window is better than none.
  bool Acquire();
  // For the second copy: asks the running copy to come to the front, and to add the files the second copy
  // was started with (absolute paths: a file manager's "Open with"). Waits at most timeoutMs for it (it may
  // still be starting). False when no copy answered.
  bool AskRunningCopyToRaise(int timeoutMs = 5000, const QStringList& files = {});

  QString LockFileName() const;
  QString SocketName() const;
  bool IsListening() const { return FServer && FServer->isListening(); }

signals:
  // A second copy was started.
  void RaiseRequested();
  // A second copy was started with files; comes just before RaiseRequested.
  void FilesRequested(const QStringList& files);

private:
  void ReadRequest(QLocalSocket* socket);

  QString FName;
  QString FFolder;
  std::unique_ptr<QLockFile> FLock;
  std::unique_ptr<QLocalServer> FServer;
};
