// The after-done actions of a batch and the computer's power switch.
#include "app/AfterDone.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QLineEdit>
#include <QTimer>
#include <QUrl>

#include "app/MainWindow.h"
#include "dialogs/PreferencesDialog.h"
#include "ffbind/FFLogger.h"

namespace {

class TLogindPower : public TSystemPower {
public:
  bool PowerOff(std::string& error) override { return Call("PowerOff", error); }
  bool Reboot(std::string& error) override { return Call("Reboot", error); }

private:
  static bool Call(const char* method, std::string& error) {
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected()) {
      error = "no connection to the system bus: " + bus.lastError().message().toStdString();
      return false;
    }
    QDBusMessage message = QDBusMessage::createMethodCall(
        "org.freedesktop.login1", "/org/freedesktop/login1", "org.freedesktop.login1.Manager", method);
    // Interactive: where the system wants a password for it, the user is asked.
    message << true;
    // Sent without waiting: the answer (refused, not permitted) only goes to the log.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(message, 120000));
    const std::string name = method;
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [watcher, name] {
      const QDBusPendingReply<> reply = *watcher;
      if (reply.isError())
        Logger().LogFormat(nullptr, llWarning, "after done: %s refused: %s", name.c_str(),
                           reply.error().message().toUtf8().constData());
      watcher->deleteLater();
    });
    return true;
  }
};

}  // namespace

std::unique_ptr<TSystemPower> MakeLogindPower() { return std::make_unique<TLogindPower>(); }

// ---- the main window's side ------------------------------------------------------------------------------

int TForm1::AfterDoneIndex() const { return Form_Preferences->AfterDone(); }

void TForm1::ShutdownComputer(bool reboot) {
  std::string error;
  const bool sent = reboot ? SystemPower->Reboot(error) : SystemPower->PowerOff(error);
  Logger().LogFormat(this, sent ? llInfo : llWarning, "after done: %s %s%s", reboot ? "restart" : "shut down",
                     sent ? "asked for" : "not possible: ", error.c_str());
}

void TForm1::OpenOutputFolder() {
  const QString folder = OutputFolderEdit->text();
  if (!QDesktopServices::openUrl(QUrl::fromLocalFile(folder)))
    Logger().LogFormat(this, llWarning, "after done: cannot open %s", folder.toUtf8().constData());
}

void TForm1::RunAfterDoneAction() {
  const int action = AfterDoneIndex();
  Logger().LogFormat(this, llInfo, "after done: action %d", action);
  switch (action) {
    case adExit:
    case adExitAndOpenFolder:
      // The batch has ended, so its window closes without asking; the main window follows a second later.
      CloseProgressWindow();
      CloseTimer->start();
      if (action == adExitAndOpenFolder) OpenOutputFolder();
      break;
    case adOpenFolder:
      OpenOutputFolder();
      break;
    case adRestart:
      ShutdownComputer(true);
      break;
    case adShutDown:
      ShutdownComputer(false);
      break;
    default:
      break;
  }
}
