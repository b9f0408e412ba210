#include "app/SleepInhibitor.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusUnixFileDescriptor>

#include "app/RunController.h"
#include "ffbind/FFLogger.h"

namespace {
constexpr const char* Service = "org.freedesktop.login1";
constexpr const char* Path = "/org/freedesktop/login1";
constexpr const char* Interface = "org.freedesktop.login1.Manager";
constexpr const char* Reason = "Brenlow is converting files";
}  // namespace

TSleepInhibitor::TSleepInhibitor(TRunController& controller, const QDBusConnection& bus, QObject* parent)
    : QObject(parent), FBus(bus) {
  setObjectName("SleepInhibitor");
  connect(&controller, &TRunController::StateChanged, this, &TSleepInhibitor::StateChanged);
  // The program may end without its windows being destroyed first.
  if (QCoreApplication* app = QCoreApplication::instance())
    connect(app, &QCoreApplication::aboutToQuit, this, &TSleepInhibitor::Release);
}

TSleepInhibitor::~TSleepInhibitor() { Release(); }

void TSleepInhibitor::StateChanged(TRunState state) {
  switch (state) {
    case rsConverting:
    case rsJoining:
      Acquire();
      break;
    case rsIdle:
    case rsPaused:
    case rsStopping:
    case rsFinished:
      // A held batch does no work: the computer may sleep, and it is asked again when the batch goes on.
      Release();
      break;
  }
}

void TSleepInhibitor::Acquire() {
  FWanted = true;
  if (Held() || FAsking) return;
  if (!FBus.isConnected()) {
    Logger().Log(this, llInfo, "sleep inhibitor: no system bus");
    return;
  }
  QDBusMessage message = QDBusMessage::createMethodCall(Service, Path, Interface, "Inhibit");
  message << QString("sleep") << QString("Brenlow") << QString(Reason) << QString("block");
  FAsking = true;
  auto* watcher = new QDBusPendingCallWatcher(FBus.asyncCall(message), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this, &TSleepInhibitor::InhibitAnswered);
}

void TSleepInhibitor::InhibitAnswered(QDBusPendingCallWatcher* watcher) {
  FAsking = false;
  const QDBusPendingReply<QDBusUnixFileDescriptor> reply = *watcher;
  watcher->deleteLater();
  if (reply.isError()) {
    Logger().LogFormat(this, llInfo, "sleep inhibitor: refused: %s", reply.error().message().toUtf8().constData());
    return;
  }
  const QDBusUnixFileDescriptor descriptor = reply.value();
  // Our own copy: the reply's closes with it.
  const int fd = descriptor.isValid() ? ::dup(descriptor.fileDescriptor()) : -1;
  if (fd < 0) {
    Logger().Log(this, llInfo, "sleep inhibitor: the answer held no descriptor");
    return;
  }
  if (!FWanted) {
    // The batch ended while the answer was on its way.
    ::close(fd);
    return;
  }
  FDescriptor = fd;
  Logger().Log(this, llVerbose, "sleep inhibitor: held");
}

void TSleepInhibitor::Release() {
  FWanted = false;
  if (!Held()) return;
  ::close(FDescriptor);
  FDescriptor = -1;
  Logger().Log(this, llVerbose, "sleep inhibitor: released");
}
