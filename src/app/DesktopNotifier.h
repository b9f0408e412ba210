#pragma once
// The desktop notification at the end of a batch. When a batch ends while the program is not in front (hidden
// in the notification area, minimised, or another program's window active), the desktop's notification
// service shows "Brenlow — N files converted" (", K failed" when some failed); a click on it brings the window
// up. A batch the user stopped gets none: whoever stopped it knows.
//
// The service is org.freedesktop.Notifications on the session bus. Without a session bus or a service nothing
// happens and nothing is said to the user (a line goes to the log). Only the service that showed the
// notification is listened to, and only about that notification.
#include <functional>
#include <set>

#include <QDBusConnection>
#include <QObject>
#include <QString>

#include "model/RunState.h"

class QDBusPendingCallWatcher;
class TRunController;

class TDesktopNotifier : public QObject {
  Q_OBJECT
public:
  // bus: the session bus (tests give a private one).
  TDesktopNotifier(TRunController& controller, const QDBusConnection& bus, QObject* parent = nullptr);
  ~TDesktopNotifier() override;

  // Whether notifications are wanted (the preference); asked when a batch ends. Default: always.
  void SetEnabledCheck(std::function<bool()> enabled) { FEnabled = std::move(enabled); }
  // Whether the program is in front, so that the user sees the end for themselves; asked when a batch ends.
  // Default: never in front.
  void SetInFrontCheck(std::function<bool()> inFront) { FInFront = std::move(inFront); }
  // The output folder of the batch, shown in the notification's text.
  void SetOutputFolderSource(std::function<QString()> folder) { FOutputFolder = std::move(folder); }

  // The title of the notification for a batch.
  static QString SummaryText(int converted, int failed);

  // The notification shown last and still open (0: none).
  uint NotificationId() const { return FNotificationId; }
  int SentCount() const { return FSent; }

signals:
  // The user clicked the notification: the window comes up.
  void Clicked();

private slots:
  void ActionInvoked(uint id, const QString& action);
  void NotificationClosed(uint id, uint reason);

private:
  void StateChanged(TRunState state);
  void TaskFinished(int t);
  void TaskFailed(int t);
  void BatchEnded();
  void Send(const QString& summary, const QString& body);
  void NotifyAnswered(QDBusPendingCallWatcher* watcher);

  TRunController& FController;
  QDBusConnection FBus;
  std::function<bool()> FEnabled;
  std::function<bool()> FInFront;
  std::function<QString()> FOutputFolder;
  TRunState FState = rsIdle;
  // The TaskIDs of the batch (a merged item is one), those that finished and those that failed. A merged
  // item counts as finished only once joined.
  std::set<int> FBatch, FFinished, FFailed, FMerged;
  bool FJoinSeen = false;
  uint FNotificationId = 0;
  int FSent = 0;
};
