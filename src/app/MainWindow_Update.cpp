// The update check (the preferences' "Update Now" and the automatic schedule of FormShow), the "Updating"
// window, the end of the program for an upgrade, and the about box of the Help menu.
#include <QAction>
#include <QCoreApplication>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QTimer>

#include "app/MainWindow.h"
#include "dialogs/AboutDialog.h"
#include "dialogs/PreferencesDialog.h"
#include "dialogs/UpdateCheck.h"
#include "ffbind/FFLogger.h"

void TForm1::CreateUpdateWindows() {
  Network = new QNetworkAccessManager(this);
  UpdateContext.Address = QString::fromStdString(Settings.UpdateURL).trimmed();
  UpdateContext.ProgramVersion = BRENLOW_VERSION;
  // brenlow-upgrade accepts only paths without links on the way.
  const QString programDir = QString::fromStdString(Paths.ProgramDir);
  const QString resolved = QFileInfo(programDir).canonicalFilePath();
  UpdateContext.ProgramDir = resolved.isEmpty() ? programDir : resolved;
  UpdateContext.ProgramFile =
      UpdateContext.ProgramDir + "/" + QFileInfo(QCoreApplication::applicationFilePath()).fileName();
  UpdateContext.PublisherKey = QString::fromStdString(Settings.UpdateKey).trimmed();

  Form_About = new TForm_About(BRENLOW_VERSION, QString::fromStdString(Settings.SupportMail),
                               QString::fromStdString(Settings.ProductPage), this);
  Form_Update = new TForm_Update(*Network, UpdateContext, SetupIni, Settings, this);
  UpdateCheck = new TUpdateCheck(*Network, UpdateContext, *Form_Update, this);
  // The automatic check keeps quiet about finding nothing; with the preferences up the user asked.
  UpdateCheck->AllMessages = [this] { return Form_Preferences->isVisible(); };

  // Without an address there is nothing to check: "Update Now" is off, the schedule only counts.
  Form_Preferences->SetUpdateNowEnabled(!UpdateContext.Address.isEmpty());
  connect(UpdateCheck, &TUpdateCheck::RunningChanged, this, [this](bool running) {
    Form_Preferences->SetUpdateNowEnabled(!running && !UpdateContext.Address.isEmpty());
  });
  connect(Form_Preferences, &TForm_Preferences::UpdateNowClicked, UpdateCheck, &TUpdateCheck::CheckForUpdates);
  connect(this, &TForm1::UpdateCheckDue, this, [this] {
    if (UpdateContext.Address.isEmpty()) {
      Logger().Log(this, llInfo, "update check due, but no update address is set");
      return;
    }
    UpdateCheck->CheckForUpdates();
  });
  connect(UpdateCheck, &TUpdateCheck::ProgramMustEnd, this, &TForm1::EndForUpgrade);
  connect(AboutAction, &QAction::triggered, this, &TForm1::About1Click);
}

void TForm1::DestroyUpdateWindows() {
  delete UpdateCheck;
  UpdateCheck = nullptr;
  delete Form_Update;
  Form_Update = nullptr;
  delete Form_About;
  Form_About = nullptr;
}

void TForm1::About1Click() {
  Form_About->CenterOnScreen();
  Form_About->exec();
}

void TForm1::EndForUpgrade() {
  Logger().Log(this, llInfo, "the program ends for the upgrade");
  // Once the dialog loops that led here have returned: the preferences close (their values stay), then the
  // window, and with it the program.
  QTimer::singleShot(0, this, [this] {
    if (Form_Preferences->isVisible()) Form_Preferences->accept();
    close();
    QCoreApplication::quit();
  });
}
