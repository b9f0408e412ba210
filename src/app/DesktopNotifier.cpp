#include "app/DesktopNotifier.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

#include "app/RunController.h"
#include "ffbind/FFLogger.h"

namespace {
constexpr const char* Service = "org.freedesktop.Notifications";
constexpr const char* Path = "/org/freedesktop/Notifications";
constexpr const char* Interface = "org.freedesktop.Notifications";
// The action a click on the notification's body invokes.
constexpr const char* DefaultAction = "default";
}  // namespace

TDesktopNotifier::TDesktopNotifier(TRunController& controller, const QDBusConnection& bus, QObject* parent)
    : QObject(parent), FController(controller), FBus(bus) {
  setObjectName("DesktopNotifier");
  connect(&controller, &TRunController::StateChanged, this, &TDesktopNotifier::StateChanged);
  connect(&controller, &TRunController::TaskFinished, this, &TDesktopNotifier::TaskFinished);
  connect(&controller, &TRunController::TaskFailed, this, [this](int t, const QString&) { TaskFailed(t); });
  connect(&controller, &TRunController::BatchEnded, this, &TDesktopNotifier::BatchEnded);
  if (!FBus.isConnected()) return;
  // Naming the service makes the bus deliver only what its present owner sends.
  FBus.connect(Service, Path, Interface, "ActionInvoked", this, SLOT(ActionInvoked(uint, QString)));
  FBus.connect(Service, Path, Interface, "NotificationClosed", this, SLOT(NotificationClosed(uint, uint)));
}

TDesktopNotifier::~TDesktopNotifier() {
  if (!FBus.isConnected()) return;
  FBus.disconnect(Service, Path, Interface, "ActionInvoked", this, SLOT(ActionInvoked(uint, QString)));
  FBus.disconnect(Service, Path, Interface, "NotificationClosed", this, SLOT(NotificationClosed(uint, uint)));
}

QString TDesktopNotifier::SummaryText(int converted, int failed) {
  QString text = QString::fromUtf8("Brenlow — %1 %2 converted").arg(converted).arg(converted == 1 ? "file" : "files");
  if (failed > 0) text += QString(", %1 failed").arg(failed);
  return text;
}

// ---- following the batch ------------------------------------------------------------------------------------

void TDesktopNotifier::StateChanged(TRunState state) {
  if (FState == rsIdle && state == rsConverting) {
    // A new batch: its items are the TaskIDs behind its engine tasks (the members of a merged item all carry
    // the item's).
    FBatch.clear();
    FFinished.clear();
    FFailed.clear();
    FMerged.clear();
    FJoinSeen = false;
    for (int t = 0; t < FController.TaskCount(); ++t) FBatch.insert(FController.TaskIdOf(t));
    for (const TMergeGroup& group : FController.MergeGroups()) FMerged.insert(group.Id);
  }
  if (state == rsJoining && !FJoinSeen) {
    // The members' ends do not make their item done: the joined output does.
    FJoinSeen = true;
    for (int id : FMerged) FFinished.erase(id);
  }
  FState = state;
}

void TDesktopNotifier::TaskFinished(int t) { FFinished.insert(FController.TaskIdOf(t)); }

void TDesktopNotifier::TaskFailed(int t) { FFailed.insert(FController.TaskIdOf(t)); }

void TDesktopNotifier::BatchEnded() {
  if (FController.StoppedByUser()) return;
  int converted = 0;
  for (int id : FBatch)
    if (FFinished.count(id) && !FFailed.count(id) && (!FMerged.count(id) || FJoinSeen)) ++converted;
  const int failed = static_cast<int>(FBatch.size()) - converted;
  if (FEnabled && !FEnabled()) return;
  if (FInFront && FInFront()) return;
  Send(SummaryText(converted, failed), FOutputFolder ? FOutputFolder() : QString());
}

// ---- the service ----------------------------------------------------------------------------------------------

void TDesktopNotifier::Send(const QString& summary, const QString& body) {
  if (!FBus.isConnected()) {
    Logger().LogFormat(this, llInfo, "notification: no session bus (%s)", summary.toUtf8().constData());
    return;
  }
  QDBusMessage message = QDBusMessage::createMethodCall(Service, Path, Interface, "Notify");
  QVariantMap hints;
  hints.insert("desktop-entry", QString("brenlow"));
  hints.insert("category", QString("transfer.complete"));
  // The last notification of ours gives its place to this one rather than piling up.
  message << QString("Brenlow") << FNotificationId << QString("brenlow") << summary << body
          << QStringList{DefaultAction, "Show Brenlow"} << hints << -1;
  auto* watcher = new QDBusPendingCallWatcher(FBus.asyncCall(message), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this, &TDesktopNotifier::NotifyAnswered);
  ++FSent;
  Logger().LogFormat(this, llInfo, "notification: %s", summary.toUtf8().constData());
}

void TDesktopNotifier::NotifyAnswered(QDBusPendingCallWatcher* watcher) {
  const QDBusPendingReply<uint> reply = *watcher;
  watcher->deleteLater();
  if (reply.isError()) {
    // No notification service on this desktop: the end of the batch shows in the window only.
    Logger().LogFormat(this, llInfo, "notification: not shown: %s", reply.error().message().toUtf8().constData());
    return;
  }
  FNotificationId = reply.value();
}

void TDesktopNotifier::ActionInvoked(uint id, const QString& action) {
  if (id == 0 || id != FNotificationId) return;  // another program's notification
  if (action == DefaultAction) emit Clicked();
}

void TDesktopNotifier::NotificationClosed(uint id, uint) {
  if (id != 0 && id == FNotificationId) FNotificationId = 0;
}
