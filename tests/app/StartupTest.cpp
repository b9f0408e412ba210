// Start-up and shared state of the main window: the library and catalogue checks, the defaults without a
// Setup.ini, the update schedule, the Help and After Done entries, the tray's exit, and the pictures every
// profile names.
#include <filesystem>

#include <QActionGroup>
#include <QApplication>
#include <QFileInfo>
#include <QFrame>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>

#include "AppTestSupport.h"
#include "app/ProfileBar.h"
#include "app/ProfileMenuWidget.h"
#include "app/RunController.h"
#include "app/TrayIcon.h"
#include "common/TestSupport.h"
#include "engine/FFEngine.h"
#include "ffbind/FFLoader.h"
#include "model/IniFile.h"
#include "widgets/AppImages.h"
#include "widgets/MessageBoxes.h"

namespace {

// The dynamic linker, except that the SDL library cannot be found.
class TWithoutSdl : public TLibrarySystem {
public:
  bool FileExists(const std::string& path) override { return SystemLibraries().FileExists(path); }
  void* Open(const std::string& path, std::string& error) override {
    if (path.find("SDL") != std::string::npos) {
      error = path + ": cannot open shared object file";
      return nullptr;
    }
    return SystemLibraries().Open(path, error);
  }
  void* Symbol(void* handle, const char* name, std::string& error) override {
    return SystemLibraries().Symbol(handle, name, error);
  }
  void Close(void* handle) override { SystemLibraries().Close(handle); }
  int MajorVersion(TLibraryKind kind, void* versionFunction) override {
    return SystemLibraries().MajorVersion(kind, versionFunction);
  }
};

TEST(Startup, MissingLibrariesStopTheProgramWithOneMessage) {
  TWithoutSdl withoutSdl;
  FFLoader().UnloadLib(lkSDL);
  FFLoader().SetLibrarySystem(&withoutSdl);
  TMessageBoxAnswerer boxes;
  {
    TForm1 form(TestPaths(TempDir("settings")));
    EXPECT_TRUE(form.StartupFailed());
  }
  FFLoader().SetLibrarySystem(nullptr);
  EXPECT_EQ(boxes.Texts(), QStringList({RequiredFilesMessage}));
}

TEST(Startup, AMissingOrUnusableCatalogueStopsTheProgram) {
  const struct {
    const char* Name;
    const char* Text;  // nullptr: no format.dat at all
  } cases[] = {
      {"missing", nullptr},
      {"not a catalogue", "hello\n"},
      {"cut short", "<Product>\n<Profile Number=\"1\" Extension=\".mpg\" SubType=\"\" IconName=\"ICONMP4\" "
                    "categoryid=\"1\">\n  <Name>Cut</Name>\n"},
      {"no profiles", "<Product>\n</Product>\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string data = TempDir("data");
    if (c.Text) WriteTextFile(data + "/format.dat", c.Text);
    TMessageBoxAnswerer boxes;
    TForm1 form(TestPaths(TempDir("settings"), data));
    EXPECT_TRUE(form.StartupFailed());
    EXPECT_EQ(boxes.Texts(), QStringList({RequiredFilesMessage}));
  }
}

using StartupWindow = TWindowTest;

TEST_F(StartupWindow, WithoutSetupIniEverySettingHasItsDefault) {
  TForm1& f = Form();
  EXPECT_FALSE(f.StartupFailed());
  EXPECT_EQ(f.windowTitle(), "Brenlow");
  EXPECT_EQ(f.OutputFolderEdit->text().toStdString(), BinDir() + "/Output");
  EXPECT_EQ(f.CurrentProfile, 0);
  EXPECT_EQ(f.ProfileBar->ProfileName().toStdString(), f.Catalogue.Profiles[0].Name);
  EXPECT_EQ(f.ProfileBar->Category(), f.Catalogue.Profiles[0].categoryid);
  EXPECT_EQ(f.ProfileBar->Look(), TProfileBar::lkNormal);
  EXPECT_TRUE(f.ProfileMenu->RootMenu("R0")->actions().isEmpty());
  EXPECT_EQ(f.TaskIdCounter, 0);
  EXPECT_EQ(f.Controller->EngineTag(), -1);
  EXPECT_TRUE(f.LogoPanel->isVisible());
  EXPECT_FALSE(f.AdvancedButton->isEnabled());
  EXPECT_FALSE(f.RunButton->isEnabled());
  // No addresses are set, so the entries that would open them are not offered.
  EXPECT_FALSE(f.HomePageAction->isEnabled());
  EXPECT_FALSE(f.ProductPageAction->isEnabled());
  EXPECT_FALSE(f.EmailAction->isEnabled());
  EXPECT_TRUE(f.AfterDoneItems[0]->isChecked());
  EXPECT_EQ(f.AfterDoneIndex(), 0);
}

TEST_F(StartupWindow, TheUpdateScheduleCountsTheDaysOfUse) {
  const QDate today(2026, 3, 10);
  const struct {
    const char* Setup;  // Setup.ini before
    bool Due;
    int Count;          // Date_count after
  } cases[] = {
      // No Setup.ini: the schedule starts from 2010-02-02, so the first start is a new day.
      {"", false, 1},
      {"[Setup]\nAutoupdate=0\n", true, 0},                                    // every day
      {"[Setup]\nAutoupdate=0\nDate=2026-03-10\nDate_count=0\n", false, 0},     // not a new day
      {"[Setup]\nAutoupdate=1\nDate=2026-03-09\nDate_count=5\n", false, 6},
      {"[Setup]\nAutoupdate=1\nDate=2026-03-09\nDate_count=6\n", true, 0},      // the 7th day of use
      {"[Setup]\nAutoupdate=1\nUpdate=0\nDate=2026-03-01\nDate_count=6\n", false, 0},  // counted, not checked
      {"[Setup]\nAutoupdate=2\nDate=2026-01-01\nDate_count=29\n", true, 0},
      {"[Setup]\nAutoupdate=2\nDate=2026-01-01\nDate_count=28\n", false, 29},
      {"[Setup]\nAutoupdate=7\nDate=not a date\nDate_count=x\n", false, 1},   // broken values: defaults
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Setup);
    std::filesystem::remove(SetupIni());
    if (*c.Setup) WriteTextFile(SetupIni(), c.Setup);
    // Not shown: showing runs the schedule for the real today.
    TForm1 form(TestPaths(SettingsDir));
    EXPECT_EQ(form.RunUpdateSchedule(today), c.Due);
    TIniFile ini(SetupIni());
    EXPECT_EQ(ini.ReadInteger("Setup", "Date_count", -1), c.Count);
    EXPECT_EQ(ini.ReadString("Setup", "Date", ""), "2026-03-10");
  }
}

TEST_F(StartupWindow, HelpEntriesOpenTheirAddressesAndTheManual) {
  WriteTextFile(SetupIni(),
                "[Links]\nHomePage=https://brenlow.test/\nProductPage=https://brenlow.test/converter\n"
                "SupportMail=support@brenlow.test\n");
  CreateForm();
  TUrlRecorder recorder({"https", "mailto", "file"});
  for (QAction* entry : {Form().HomePageAction, Form().ProductPageAction, Form().EmailAction, Form().HelpAction}) {
    EXPECT_TRUE(entry->isEnabled()) << entry->objectName().toStdString();
    entry->trigger();
  }
  ASSERT_EQ(recorder.Urls.size(), 4);
  EXPECT_EQ(recorder.Urls[0], QUrl("https://brenlow.test/"));
  EXPECT_EQ(recorder.Urls[1], QUrl("https://brenlow.test/converter"));
  EXPECT_EQ(recorder.Urls[2], QUrl("mailto:support@brenlow.test"));
  const QString manual = recorder.Urls[3].toLocalFile();
  EXPECT_TRUE(manual.endsWith("/data/help/index.html"));
  EXPECT_TRUE(QFileInfo(manual).isFile());
}

TEST_F(StartupWindow, AfterDoneIsOneChoiceOfSix) {
  Form().AfterDoneItems[4]->trigger();
  EXPECT_EQ(Form().AfterDoneIndex(), 4);
  EXPECT_TRUE(Form().AfterDoneItems[4]->isChecked());
  EXPECT_FALSE(Form().AfterDoneItems[0]->isChecked());
  EXPECT_EQ(Form().AfterDoneGroup->actions().size(), AfterDoneCount);
}

TEST_F(StartupWindow, TheTraysExitAsksOnlyWhileARunIsActive) {
  TMessageBoxAnswerer boxes(QMessageBox::Cancel);
  Form().FFEngine->Tag = 1;  // as while a batch runs
  Form().Tray->ExitAction->trigger();
  Settle();
  EXPECT_TRUE(Form().isVisible());
  ASSERT_EQ(boxes.Texts().size(), 1);
  EXPECT_EQ(boxes.Texts()[0],
            "Are you sure to stop converting?\nUnfinished-conversion file in some formats cannot be played properly.");
  boxes.SetAnswer(QMessageBox::Ok);
  Form().Tray->ExitAction->trigger();
  Settle();
  EXPECT_FALSE(Form().isVisible());
  EXPECT_EQ(Form().Controller->EngineTag(), -1);  // closing ends the run state

  CreateForm();
  Form().Tray->ExitAction->trigger();
  Settle();
  EXPECT_FALSE(Form().isVisible());
  EXPECT_EQ(boxes.Texts().size(), 2);  // no question without a run
}

TEST_F(StartupWindow, ASecondStartBringsTheWindowBack) {
  // This platform has no notification area: "Minimize to Tray" is not offered and minimises normally.
  ASSERT_FALSE(TTrayIcon::Available());
  EXPECT_FALSE(Form().MinimizeToTrayAction->isVisible());
  Form().MinimizeToTray();
  Settle();
  EXPECT_TRUE(Form().isMinimized());
  Form().BringToFront();
  Settle();
  EXPECT_FALSE(Form().isMinimized());
  EXPECT_TRUE(Form().isVisible());

  // From the notification area (the window hidden, the icon shown).
  Form().hide();
  Form().Tray->Show();
  Form().Tray->OpenWindowAction->trigger();
  Settle();
  EXPECT_TRUE(Form().isVisible());
  EXPECT_FALSE(Form().IsInTray());
}

// Settings files that are there but cannot be read (a folder in the way, zeros left by a crash): each goes aside
// under a name of its own (an earlier one stays), the user is told once in one box, the program runs on the
// defaults and saves its settings afresh.
TEST_F(StartupWindow, UnreadableSettingsAreSetAsideToldOnceAndWrittenAfresh) {
  namespace fs = std::filesystem;
  fs::remove(SetupIni());  // the first showing of the fixture's window wrote one
  fs::create_directories(SetupIni() + "/kept inside");
  const std::string earlier = SettingsDir + "/User.ini.unreadable";
  WriteTextFile(earlier, "an earlier one");
  const std::string zeros(200, '\0');
  WriteTextFile(SettingsDir + "/User.ini", zeros);
  {
    TMessageBoxAnswerer boxes;
    CreateForm();
    ASSERT_TRUE(WaitFor([&] { return !boxes.Texts().isEmpty(); }, 10000));
    Settle();
    ASSERT_EQ(boxes.Texts().size(), 1);
    const QString text = boxes.Texts()[0];
    EXPECT_TRUE(text.contains(QString::fromStdString("Your settings in \"" + SetupIni() + "\" could not be read. The "
                                                     "file was kept as \"" + SetupIni() + ".unreadable\"")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QString::fromStdString("Your saved profiles in \"" + SettingsDir + "/User.ini\" could "
                                                     "not be read. The file was kept as \"" + earlier + "-2\"")))
        << text.toStdString();
  }
  EXPECT_TRUE(fs::is_directory(SetupIni() + ".unreadable/kept inside"));
  EXPECT_EQ(ReadTextFile(earlier), "an earlier one");
  EXPECT_EQ(ReadTextFile(earlier + "-2"), zeros);
  // The defaults, and the settings saved afresh as the user changes them.
  EXPECT_EQ(Form().OutputFolderEdit->text().toStdString(), BinDir() + "/Output");
  EXPECT_TRUE(fs::is_regular_file(SetupIni())) << "the first showing counts the day of use";
  Add({"h264_aac.mp4"});
  Choose("R2", 2);
  const int chosen = Form().CurrentProfile;
  const TIniFile setup(SetupIni());
  EXPECT_EQ(setup.ReadString("ProFiles", "DefaultName", ""), Form().Catalogue.Profiles[chosen].Name);
  EXPECT_TRUE(setup.ValueExists("Setup", "Date"));

  // Nothing more to tell at the next start, which finds what was saved.
  TMessageBoxAnswerer boxes;
  CreateForm();
  Settle();
  EXPECT_TRUE(boxes.Texts().isEmpty());
  EXPECT_EQ(Form().CurrentProfile, chosen);
}

TEST(Pictures, EveryProfilePictureExistsAndDiffers) {
  const QStringList names = AppImages::ProfileIconNames();
  EXPECT_EQ(names.size(), 72);
  QSet<QByteArray> seen;
  for (const QString& name : names) {
    const QPixmap picture = AppImages::ProfileIcon(name);
    ASSERT_FALSE(picture.isNull()) << name.toStdString();
    EXPECT_EQ(picture.size(), QSize(AppImages::ProfileIconSize, AppImages::ProfileIconSize));
    const QImage image = picture.toImage();
    seen.insert(QByteArray(reinterpret_cast<const char*>(image.constBits()), image.sizeInBytes()));
  }
  EXPECT_EQ(seen.size(), names.size());
  EXPECT_TRUE(AppImages::ProfileIcon("ICONNOSUCHTHING").isNull());

  // Every picture the shipped catalogue names is one of them.
  TProfileCatalogue catalogue;
  catalogue.LoadBuiltIn(BinDir() + "/data/format.dat");
  for (const TFormat& p : catalogue.Profiles)
    EXPECT_TRUE(names.contains(QString::fromStdString(p.IconName))) << p.Name << ": " << p.IconName;

  for (int k = 0; k < AppImages::RootPictureCount; ++k) EXPECT_FALSE(AppImages::RootPicture(k).isNull());
  for (int k = 0; k < AppImages::CategoryPictureCount; ++k) EXPECT_FALSE(AppImages::CategoryPicture(k).isNull());
  for (int k = 0; k < AppImages::NodeStatePictureCount; ++k) EXPECT_FALSE(AppImages::NodeStatePicture(k).isNull());
  for (int k = 0; k < AppImages::TrayIconCount; ++k) EXPECT_FALSE(AppImages::TrayProgressIcon(k).isNull());
  EXPECT_EQ(AppImages::ProfileBarStrips().size(), QSize(489, 63));
  EXPECT_EQ(AppImages::SplashPicture().size(), QSize(450, 227));
}

}  // namespace
