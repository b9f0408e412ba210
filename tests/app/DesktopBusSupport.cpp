/*
 * Runs a throwaway message bus and answers on it in place of two desktop services, keeping what
 * callers sent for later checks. The daemon's printed address is what further connections are
 * opened with, so nothing can connect before the constructor has read it. A service takes calls
 * once Register has succeeded on such a connection. Notifications are answered with ids that Click
 * can send back; sleep inhibitors are followed through pipes, where a hang-up at the reading end
 * means release.
 */
#include "DesktopBusSupport.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <QDBusMessage>
#include <QUuid>

TPrivateBus::TPrivateBus(const QString& address) {
  FDaemon.setProgram("dbus-daemon");
  // Without forking, the daemon stays the process that FDaemon can terminate, and it prints its
  // address on standard output for readLine.
  QStringList arguments{"--session", "--nofork", "--nopidfile", "--print-address=1"};
  if (!address.isEmpty()) arguments << "--address=" + address;
  FDaemon.setArguments(arguments);
  FDaemon.start();
  if (!FDaemon.waitForStarted(10000)) return;
  while (!FDaemon.canReadLine() && FDaemon.state() == QProcess::Running) FDaemon.waitForReadyRead(10000);
  FAddress = QString::fromUtf8(FDaemon.readLine()).trimmed();
}

TPrivateBus::~TPrivateBus() {
  // Qt holds a named connection in a process-wide table until it is disconnected by name.
  for (const QString& name : FConnections) QDBusConnection::disconnectFromBus(name);
  FDaemon.terminate();
  if (!FDaemon.waitForFinished(10000)) FDaemon.kill();
}

QDBusConnection TPrivateBus::Connect(const QString& name) const {
  // Qt returns the existing connection for a name already in use, so two calls with "program" need
  // different suffixes to be separate clients.
  const QString unique = name + "-" + QUuid::createUuid().toString(QUuid::WithoutBraces);
  const_cast<QStringList&>(FConnections) << unique;
  return QDBusConnection::connectToBus(FAddress, unique);
}

QDBusConnection NoBus() { return QDBusConnection::connectToBus("unix:path=/nonexistent/brenlow-no-bus", "no-bus"); }

// ---- notification service -------------------------------------------------------------------------------------

bool TNotificationService::Register(QDBusConnection connection) {
  FConnection = connection;
  // The object goes first, so that it can answer as soon as the name appears on the bus.
  return connection.registerObject("/org/freedesktop/Notifications", this, QDBusConnection::ExportAllSlots) &&
         connection.registerService("org.freedesktop.Notifications");
}

uint TNotificationService::Notify(const QString& appName, uint replacesId, const QString& icon, const QString& summary,
                                  const QString& body, const QStringList& actions, const QVariantMap& hints,
                                  int timeout) {
  Received.push_back({appName, replacesId, icon, summary, body, actions, hints, timeout});
  // Counted after the append: the first id is 1, and notification id is at Received[id - 1].
  return static_cast<uint>(Received.size());
}

QStringList TNotificationService::GetCapabilities() { return {"actions", "body"}; }

void TNotificationService::CloseNotification(uint) {}

void TNotificationService::Click(uint id, const QString& action) {
  QDBusMessage signal = QDBusMessage::createSignal("/org/freedesktop/Notifications",
                                                   "org.freedesktop.Notifications", "ActionInvoked");
  signal << id << action;
  // Sent from the connection that registered the service, since receivers can tell signals apart
  // by sender.
  FConnection.send(signal);
}

// ---- login manager ------------------------------------------------------------------------------------------

TLoginManager::~TLoginManager() {
  for (const TInhibitor& i : Inhibitors) ::close(i.ReadEnd);
}

bool TLoginManager::Register(QDBusConnection connection) {
  return connection.registerObject("/org/freedesktop/login1", this, QDBusConnection::ExportAllSlots) &&
         connection.registerService("org.freedesktop.login1");
}

QDBusUnixFileDescriptor TLoginManager::Inhibit(const QString& what, const QString& who, const QString& why,
                                               const QString& mode) {
  int ends[2];
  // Close-on-exec keeps child programs from inheriting the writing end and delaying the hang-up.
  if (::pipe2(ends, O_CLOEXEC) != 0) return {};
  Inhibitors.push_back({{what, who, why, mode}, ends[0]});
  // The descriptor object holds its own copy; ours of the writing end goes at once.
  QDBusUnixFileDescriptor writing(ends[1]);
  ::close(ends[1]);
  return writing;
}

bool TLoginManager::Released(int k) const {
  if (k < 0 || k >= Inhibitors.size()) return false;
  pollfd p{Inhibitors[k].ReadEnd, POLLIN, 0};
  // A zero timeout asks without waiting: 0 while a writing end is open, POLLHUP after the last one
  // closes.
  return ::poll(&p, 1, 0) == 1 && (p.revents & POLLHUP) != 0;
}

int TLoginManager::HeldCount() const {
  int held = 0;
  for (int k = 0; k < Inhibitors.size(); ++k)
    if (!Released(k)) ++held;
  return held;
}
