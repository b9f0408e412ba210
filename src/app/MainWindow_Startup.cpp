// Start-up (FormCreate: libraries, settings, catalogue), showing (the update schedule), closing, the tray,
// coming to the front for a second start, and the Help menu.
#include <utility>

#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenuBar>
#include <QScreen>
#include <QTimer>
#include <QUrl>

#include "app/MainWindow.h"
#include "app/ProfileBar.h"
#include "app/ProfileMenuWidget.h"
#include "app/RunController.h"
#include "app/TaskTreeModel.h"
#include "app/TrayIcon.h"
#include "dialogs/ConvertDialog.h"
#include "dialogs/PreferencesDialog.h"
#include "engine/FFEngine.h"
#include "ffbind/FFLoader.h"
#include "ffbind/FFLogger.h"
#include "probe/AVProbe.h"
#include "widgets/MessageBoxes.h"

namespace {
QString FromUtf8(const std::string& text) { return QString::fromStdString(text); }

// A settings file that is there but cannot be read: what became of it, and what the program does instead.
struct TUnreadableTexts {
  const char* SetAside;  // %1 the file, %2 where it went
  const char* Kept;      // %1 the file, %2 why it could not be moved
};
constexpr TUnreadableTexts UnreadableSetup = {
    "Your settings in \"%1\" could not be read. The file was kept as \"%2\"; Brenlow starts with its default "
    "settings and saves them afresh from now on.",
    "Your settings in \"%1\" could not be read, nor be set aside (%2). Brenlow runs with its default settings "
    "and leaves the file as it is."};
constexpr TUnreadableTexts UnreadableUser = {
    "Your saved profiles in \"%1\" could not be read. The file was kept as \"%2\"; Brenlow starts without "
    "them, and profiles you save from now on go into a new file.",
    "Your saved profiles in \"%1\" could not be read, nor be set aside (%2). Brenlow runs without them and "
    "leaves the file as it is."};
}  // namespace

void TForm1::FormCreate() {
  CenterOnScreen();
  PlaceLogoPanel();
  ShowLogoPanel(true);
  TaskIdCounter = 0;
  FileProbe = std::make_unique<TAVProbe>();
  if (!BindLibraries()) return;

  ProfileBar->SetLook(TProfileBar::lkNormal);
  SetAsideUnreadableSettings();
  SetupIni = TIniFile(Paths.SetupIni());
  Settings = ReadSetupSettings(SetupIni, Paths);
  OutputFolderEdit->setText(FromUtf8(Settings.OutputDir));
  TreeModel->Clear();

  if (!LoadCatalogue()) return;
  CurrentProfile = Settings.Default;
  const TFormat& current = Catalogue.Profiles[static_cast<std::size_t>(CurrentProfile)];
  ProfileBarName = FromUtf8(current.Name);
  ProfileBarCategory = current.categoryid;
  DrawProfileBar();

  // Addresses that are not set give entries that could only fail: they are not offered.
  HomePageAction->setEnabled(!Settings.HomePage.empty());
  ProductPageAction->setEnabled(!Settings.ProductPage.empty());
  EmailAction->setEnabled(!Settings.SupportMail.empty());
  EmptySettingBoxes();
  Tree1AfterPaint();
}

bool TForm1::BindLibraries() {
  // The engine, the player and the probe each need their set; a portable copy carries them in LibAV.
  const std::string folder = Paths.ProgramDir + "/LibAV";
  for (const TLibraryKinds kinds : {EngineLibraries, PlayerLibraries, ProbeLibraries}) {
    if (LibrariesLoadedFor(kinds)) continue;
    std::string error;
    if (!LoadLibrariesFor(kinds, folder, error)) {
      FailStartup(FromUtf8(error));
      return false;
    }
  }
  return true;
}

bool TForm1::LoadCatalogue() {
  try {
    Catalogue.Load(Paths.FormatDat(), Paths.UserIni());
  } catch (const TCatalogueError& e) {
    FailStartup(QString("%1: line %2: %3").arg(FromUtf8(Paths.FormatDat())).arg(e.Line).arg(e.what()));
    return false;
  } catch (const std::exception& e) {
    FailStartup(QString("%1: %2").arg(FromUtf8(Paths.FormatDat()), e.what()));
    return false;
  }
  if (Catalogue.Count() == 0) {
    FailStartup(FromUtf8(Paths.FormatDat()) + ": no profiles");
    return false;
  }
  ResolveProfileSettings(Settings, Catalogue);
  ProfileMenuData = BuildProfileMenu(Catalogue, Settings.Recent);
  ResolveLastClick(Settings, ProfileMenuData, Catalogue);
  ProfileMenu->Rebuild(ProfileMenuData);
  // Files of an earlier version name the profiles by their positions, which the next catalogue may change:
  // they get the names now, while the positions still mean what they meant.
  std::string error;
  if (ProfilesNamedByPositionOnly(SetupIni) && !WriteProfileSettings(SetupIni, Settings, &error))
    Logger().LogFormat(this, llWarning, "cannot name the profiles in Setup.ini: %s", error.c_str());
  if (!Catalogue.NameUserProfileBases(Paths.UserIni(), &error))
    Logger().LogFormat(this, llWarning, "cannot name the saved profiles' bases in User.ini: %s", error.c_str());
  return true;
}

void TForm1::SetAsideUnreadableSettings() {
  QStringList notes;
  const std::pair<std::string, const TUnreadableTexts*> files[] = {{Paths.SetupIni(), &UnreadableSetup},
                                                                   {Paths.UserIni(), &UnreadableUser}};
  for (const auto& [file, texts] : files) {
    const TSettingsFileCheck check = SetAsideIfUnreadable(file);
    if (!check.Unreadable) continue;
    if (!check.SetAsideAs.empty()) {
      Logger().LogFormat(this, llWarning, "%s cannot be read; set aside as %s", file.c_str(), check.SetAsideAs.c_str());
      notes << QString(texts->SetAside).arg(FromUtf8(file), FromUtf8(check.SetAsideAs));
    } else {
      Logger().LogFormat(this, llWarning, "%s cannot be read, nor set aside: %s", file.c_str(), check.Error.c_str());
      notes << QString(texts->Kept).arg(FromUtf8(file), FromUtf8(check.Error));
    }
  }
  // Told once the window is up.
  FSettingsNotice = notes.join("\r\r");
}

void TForm1::FailStartup(const QString& reason) {
  Logger().LogFormat(this, llError, "start-up: %s", reason.toUtf8().constData());
  FStartupFailed = true;
  ShowMessage(this, TMessageKind::mkWarning, RequiredFilesMessage);
}

void TForm1::CenterOnScreen() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return;
  const QRect area = screen->availableGeometry();
  const QRect frame = frameGeometry();
  move(area.left() + (area.width() - frame.width()) / 2, area.top() + (area.height() - frame.height()) / 2);
}

void TForm1::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (FShownOnce) return;
  FShownOnce = true;
  // Once the window is on the screen and its pending events are handled.
  QTimer::singleShot(0, this, &TForm1::FormShow);
}

void TForm1::FormShow() {
  if (FStartupFailed || FClosing) return;
  if (!FSettingsNotice.isEmpty())
    ShowMessage(this, TMessageKind::mkWarning, std::exchange(FSettingsNotice, QString()), QMessageBox::Ok,
                QApplication::applicationDisplayName());
  if (RunUpdateSchedule(QDate::currentDate())) emit UpdateCheckDue();
  CenterOnScreen();
}

bool TForm1::RunUpdateSchedule(const QDate& today) {
  // Another copy of the settings may have been written since start-up (the update dialog, the user).
  SetupIni.Reload();
  const TSetupSettings stored = ReadSetupSettings(SetupIni, Paths);
  Settings.Date = stored.Date;
  Settings.Date_count = stored.Date_count;
  const int period = Settings.Autoupdate == 0 ? 1 : (Settings.Autoupdate == 1 ? 7 : 30);
  const std::string todayText = today.toString("yyyy-MM-dd").toStdString();
  std::string error;
  if (Settings.Date != todayText) {
    ++Settings.Date_count;
    Settings.Date = todayText;
    if (!WriteSetupValue(SetupIni, SetupKeys::SectionSetup, SetupKeys::Date_count, Settings.Date_count, &error) ||
        !WriteSetupValue(SetupIni, SetupKeys::SectionSetup, SetupKeys::Date, Settings.Date, &error))
      Logger().LogFormat(this, llWarning, "update schedule: %s", error.c_str());
  }
  if (Settings.Date_count < period) return false;
  Settings.Date_count = 0;
  if (!WriteSetupValue(SetupIni, SetupKeys::SectionSetup, SetupKeys::Date_count, 0, &error))
    Logger().LogFormat(this, llWarning, "update schedule: %s", error.c_str());
  return Settings.Update;
}

void TForm1::closeEvent(QCloseEvent* event) {
  FormClose();
  event->accept();
}

void TForm1::FormClose() {
  // An adding loop in progress sees this and stops before its next file.
  FClosing = true;
  Tray->Hide();
  PreviewFormClose();
  if (Controller->EngineTag() == -1) return;
  try {
    DetachEngine();
    Controller->Shutdown();
    // The probe's file stays closed from here on; the object itself goes with the window.
    FileProbe->CloseFile();
  } catch (...) {
    QApplication::beep();
  }
}

void TForm1::BringToFront() {
  // During the splash the window is not shown yet; it comes up by itself when the splash ends.
  if (!FShownOnce) {
    Logger().Log(this, llInfo, "second start: the window comes up when the splash ends");
    return;
  }
  const char* from = FInTray ? "the notification area" : (isMinimized() ? "minimised" : "behind other windows");
  if (FInTray) {
    RestoreFromTray();
  } else {
    if (isMinimized()) showNormal();
    show();
    raise();
    activateWindow();
  }
  Logger().LogFormat(this, llInfo, "second start: the window was brought to the front (it was %s)", from);
}

void TForm1::MinimizeToTray() {
  if (!TTrayIcon::Available()) {
    showMinimized();
    return;
  }
  HideInTray();
}

void TForm1::HideInTray() {
  FInTray = true;
  Form_Convert->SetProgramInTray(true);
  Tray->Show();
  // A run's progress window goes too; the run itself goes on.
  if (FRunning) Form_Convert->hide();
  hide();
}

void TForm1::RestoreFromTray() {
  FInTray = false;
  Form_Convert->SetProgramInTray(false);
  Tray->Hide();
  showNormal();
  raise();
  activateWindow();
  if (FRunning) {
    Form_Convert->show();
    Form_Convert->raise();
    Form_Convert->activateWindow();
  }
}

void TForm1::SetMainEnabled(bool enabled) {
  // The controls and menus rather than the window itself: disabling the window would disable the windows it
  // owns as well, the progress window among them.
  centralWidget()->setEnabled(enabled);
  menuBar()->setEnabled(enabled);
}

void TForm1::PreferencesClick() {
  Form_Preferences->adjustSize();
  Form_Preferences->exec();
}

void TForm1::TrayExitClick() {
  if (Controller->Active()) {
    // The batch holds still while the question is open.
    const bool pausedBefore = Controller->State() == rsPaused;
    Controller->Pause();
    const auto answer = ShowMessage(this, TMessageKind::mkWarning, StopConvertingQuestion,
                                    QMessageBox::Ok | QMessageBox::Cancel);
    if (answer != QMessageBox::Ok) {
      // A batch the user had paused himself stays paused.
      if (!pausedBefore) Controller->Resume();
      return;
    }
    // Stopped without waiting: the progress window closes without asking (the program is in the notification
    // area) and the main window follows it when the run's wait ends.
    Controller->Stop(false);
    if (FRunning) {
      CloseProgressWindow();
      return;
    }
  }
  close();
}

void TForm1::OpenLink(const QString& url) {
  if (url.isEmpty()) return;
  if (!QDesktopServices::openUrl(QUrl(url)))
    Logger().LogFormat(this, llWarning, "cannot open %s", url.toUtf8().constData());
}

void TForm1::HomePageClick() { OpenLink(FromUtf8(Settings.HomePage)); }
void TForm1::ProductPageClick() { OpenLink(FromUtf8(Settings.ProductPage)); }

void TForm1::EmailClick() {
  if (!Settings.SupportMail.empty()) OpenLink("mailto:" + FromUtf8(Settings.SupportMail));
}

void TForm1::HelpClick() {
  const QString manual = FromUtf8(Paths.DataDir) + "/help/index.html";
  if (!QFileInfo(manual).isFile()) {
    ShowMessage(this, TMessageKind::mkWarning, RequiredFilesMessage);
    return;
  }
  if (!QDesktopServices::openUrl(QUrl::fromLocalFile(manual)))
    Logger().LogFormat(this, llWarning, "cannot open the manual %s", manual.toUtf8().constData());
}
