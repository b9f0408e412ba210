// The desktop's share in a batch: the notification when it ends while the program is not in front (a click on
// it brings the window up), and no sleep while it converts. Both follow the run controller on their own.
#include <QApplication>
#include <QDBusConnection>
#include <QLineEdit>

#include "app/DesktopNotifier.h"
#include "app/MainWindow.h"
#include "app/RunController.h"
#include "app/SleepInhibitor.h"
#include "dialogs/PreferencesDialog.h"

void TForm1::ConnectDesktopCare() {
  Notifier = new TDesktopNotifier(*Controller, QDBusConnection::sessionBus(), Controller.get());
  Notifier->SetEnabledCheck([this] { return Form_Preferences->NotifyOn(); });
  Notifier->SetInFrontCheck([this] { return ProgramInFront(); });
  Notifier->SetOutputFolderSource([this] { return OutputFolderEdit->text(); });
  connect(Notifier, &TDesktopNotifier::Clicked, this, &TForm1::BringToFront);
  SleepInhibitor = new TSleepInhibitor(*Controller, QDBusConnection::systemBus(), Controller.get());
}

bool TForm1::ProgramInFront() const {
  return !FInTray && isVisible() && !isMinimized() && QApplication::activeWindow() != nullptr;
}
