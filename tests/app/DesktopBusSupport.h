#pragma once
// Private message buses for the tests of the desktop services: a bus daemon of the test's own, and stand-ins
// for the desktop's notification service and the login manager that record what the program asks of them.
#include <QDBusConnection>
#include <QDBusUnixFileDescriptor>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QVector>

// "dbus-daemon --session" started for the test and ended with it, on an address of its own or on the one given.
class TPrivateBus {
public:
  explicit TPrivateBus(const QString& address = QString());
  ~TPrivateBus();
  // Empty when the daemon could not be started.
  const QString& Address() const { return FAddress; }
  // A new connection of its own to the bus.
  QDBusConnection Connect(const QString& name) const;

private:
  QProcess FDaemon;
  QString FAddress;
  QStringList FConnections;
};

// A connection that never reaches a bus (the machine has none).
QDBusConnection NoBus();

// org.freedesktop.Notifications: records each notification and answers with its id (1, 2, ...).
class TNotificationService : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
  struct TNotification {
    QString AppName;
    uint ReplacesId = 0;
    QString Icon;
    QString Summary;
    QString Body;
    QStringList Actions;
    QVariantMap Hints;
    int Timeout = 0;
  };
  // Owns the service's name on the connection; false when it cannot.
  bool Register(QDBusConnection connection);
  // Sends the signal a click on notification id sends.
  void Click(uint id, const QString& action = "default");

  QVector<TNotification> Received;

public slots:
  uint Notify(const QString& appName, uint replacesId, const QString& icon, const QString& summary,
              const QString& body, const QStringList& actions, const QVariantMap& hints, int timeout);
  QStringList GetCapabilities();
  void CloseNotification(uint id);

private:
  QDBusConnection FConnection{QString()};
};

// org.freedesktop.login1.Manager with Inhibit only: each inhibitor is a pipe whose writing end goes to the
// caller; the inhibitor is released when every copy of that end is closed.
class TLoginManager : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")
public:
  ~TLoginManager() override;
  bool Register(QDBusConnection connection);

  struct TInhibitor {
    QStringList Arguments;  // what, who, why, mode
    int ReadEnd = -1;
  };
  QVector<TInhibitor> Inhibitors;
  int Count() const { return Inhibitors.size(); }
  // Inhibitor k has been released (its caller closed it).
  bool Released(int k) const;
  int HeldCount() const;

public slots:
  QDBusUnixFileDescriptor Inhibit(const QString& what, const QString& who, const QString& why, const QString& mode);
};
