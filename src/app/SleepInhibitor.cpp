#include "app/SleepInhibitor.h"

#include <fcntl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDBusError>
#include <QDBusMessage>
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
  // A reply handed straight to a slot (not kept by a pending-call object until it is deleted later) holds its
  // copy of the descriptor only while the slot runs: a release closes the last copy of ours.
  FAsking = FBus.callWithCallback(message, this, SLOT(InhibitReplied(QDBusMessage)), SLOT(InhibitFailed(QDBusError)));
  if (!FAsking)
    Logger().LogFormat(this, llInfo, "sleep inhibitor: not asked: %s", FBus.lastError().message().toUtf8().constData());
}

void TSleepInhibitor::InhibitFailed(const QDBusError& error) {
  FAsking = false;
  Logger().LogFormat(this, llInfo, "sleep inhibitor: refused: %s", error.message().toUtf8().constData());
}

void TSleepInhibitor::InhibitReplied(const QDBusMessage& reply) {
  FAsking = false;
  // The batch ended while the answer was on its way: the reply's copy of the descriptor closes with it.
  if (!FWanted) return;
  const QDBusUnixFileDescriptor descriptor = reply.arguments().value(0).value<QDBusUnixFileDescriptor>();
  // Our own copy, not inherited by programs started meanwhile: a file manager opened from the window would
  // otherwise keep the computer awake for as long as it runs.
  const int fd = descriptor.isValid() ? ::fcntl(descriptor.fileDescriptor(), F_DUPFD_CLOEXEC, 0) : -1;
  if (fd < 0) {
    Logger().Log(this, llInfo, "sleep inhibitor: the answer held no descriptor");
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
