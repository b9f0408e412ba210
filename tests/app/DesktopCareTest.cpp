// The desktop's share in a batch, on private buses: the notification when a batch ends out of the user's sight
// (its texts, when there is none, and what a click does), and the login manager's sleep inhibitor held while a
// batch converts (taken at the start, released at the end, on stop, pause and exit). Without any bus a batch
// runs as before.
#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <QCheckBox>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QProcess>
#include <QSignalSpy>

#include "AppTestSupport.h"
#include "DesktopBusSupport.h"
#include "RunTestSupport.h"
#include "app/DesktopNotifier.h"
#include "app/RunController.h"
#include "app/SleepInhibitor.h"
#include "common/TestSupport.h"
#include "dialogs/ConvertDialog.h"
#include "dialogs/PreferencesDialog.h"
#include "engine/FFEngine.h"
#include "model/OutputSettings.h"
#include "model/ProfileCatalogue.h"
#include "model/Settings.h"
#include "probe/AVProbe.h"

namespace {

TTree TaskFor(const std::string& fixture, int taskId, const std::string& profileName = "MPEG-1 Video") {
  return FixtureTask(fixture, taskId, profileName);
}

// What a batch is made of.
enum class TBatch { Two, OneFails, Merged, Slow };

// A run controller with a real engine, the notifier and the inhibitor on the buses a test gives.
class TDesktopCare : public ::testing::Test {
protected:
  void SetUp() override {
    Settings.OutputDir = TempDir("output");
    Settings.MergeDir = TempDir("merge") + "/";
  }
  void TearDown() override {
    Run.Shutdown();
    Inhibitor.reset();
    Notifier.reset();
  }

  void Attach(const QDBusConnection& session, const QDBusConnection& system) {
    Notifier = std::make_unique<TDesktopNotifier>(Run, session);
    Notifier->SetOutputFolderSource([this] { return QString::fromStdString(Settings.OutputDir); });
    Inhibitor = std::make_unique<TSleepInhibitor>(Run, system);
  }

  void SetUpBatch(TBatch batch) {
    ASSERT_TRUE(Run.NewBatch(Settings));
    std::string reason;
    if (batch == TBatch::Merged) {
      TTree group = TaskFor("tiny_h264_aac.mp4", 10);
      group.IsMerge = true;
      group.SourceFile = group.OutputName = group.Caption = "Merged Item 1";
      const TTree first = TaskFor("tiny_h264_aac.mp4", 11);
      const TTree second = TaskFor("tiny_h264_aac.mp4", 12);
      ASSERT_TRUE(Run.AddMergeGroup(group, {&first, &second}, reason)) << reason;
      return;
    }
    if (batch == TBatch::Slow) {
      // x264 at 1080p: slow enough to be caught running, also on a quick machine.
      TTree task = TaskFor("join_10s.mp4", 1, "HD MP4 1080p");
      ASSERT_TRUE(Run.AddTask(task, reason)) << reason;
      return;
    }
    TTree first = TaskFor("tiny_h264_aac.mp4", 1);
    TTree second = TaskFor("tiny_h264_aac.mp4", 2);
    // The sound encoder of the profile cannot open at 7000 Hz: the task fails once it runs.
    if (batch == TBatch::OneFails) first.Sample_Rate = 7000;
    ASSERT_TRUE(Run.AddTask(first, reason) && Run.AddTask(second, reason)) << reason;
  }

  bool WaitForState(TRunState state) { return WaitFor([&] { return Run.State() == state; }, 60000); }
  bool WaitForProgress() { return WaitFor([&] { return Progress > 0; }, 30000); }

  TFFEngine Engine;
  TRunController Run{Engine};
  TRunSettings Settings;
  std::unique_ptr<TDesktopNotifier> Notifier;
  std::unique_ptr<TSleepInhibitor> Inhibitor;
  std::atomic<int> Progress{0};
};

class TDesktopCareOnBus : public TDesktopCare {
protected:
  void SetUp() override {
    TDesktopCare::SetUp();
    ASSERT_FALSE(Bus.Address().isEmpty()) << "dbus-daemon could not be started (scripts/install-deps.sh)";
    Services = Bus.Connect("services");
    ASSERT_TRUE(Notifications.Register(Services));
    ASSERT_TRUE(Login.Register(Services));
    Attach(Bus.Connect("program"), Bus.Connect("program-system"));
    Engine.OnProgress = [this](TCustomFFEngine*, PProgressInfo) { ++Progress; };
  }

  TPrivateBus Bus;
  QDBusConnection Services{QString()};
  TNotificationService Notifications;
  TLoginManager Login;
};

}  // namespace

TEST_F(TDesktopCareOnBus, TheEndOfABatchOutOfSightIsToldWithItsCounts) {
  const struct {
    const char* Name;
    TBatch Batch;
    const char* Summary;
  } cases[] = {
      {"two files", TBatch::Two, "Brenlow — 2 files converted"},
      {"one of them fails", TBatch::OneFails, "Brenlow — 1 file converted, 1 failed"},
      // The members of a merged item make one file, done once joined.
      {"a merged item", TBatch::Merged, "Brenlow — 1 file converted"},
  };
  TMessageBoxAnswerer boxes;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const int before = Notifications.Received.size();
    SetUpBatch(c.Batch);
    Run.Start();
    ASSERT_TRUE(WaitForState(rsFinished));
    ASSERT_TRUE(WaitFor([&] { return Notifications.Received.size() == before + 1; }, 10000));
    const auto& n = Notifications.Received.back();
    EXPECT_EQ(n.AppName, "Brenlow");
    EXPECT_EQ(n.Summary, QString::fromUtf8(c.Summary));
    EXPECT_EQ(n.Body, QString::fromStdString(Settings.OutputDir));
    EXPECT_TRUE(n.Actions.contains("default"));
    EXPECT_EQ(n.Hints.value("desktop-entry").toString(), "brenlow");
    // A notification still on screen gives its place to the next one.
    EXPECT_EQ(n.ReplacesId, static_cast<uint>(before));
    Run.Finish();
  }
}

TEST_F(TDesktopCareOnBus, NothingIsToldWhenTheUserSawTheEndOrDidNotWantIt) {
  const struct {
    const char* Name;
    bool InFront;
    bool Wanted;
    bool Stopped;
  } cases[] = {
      {"the program is in front", true, true, false},
      {"the preference is off", false, false, false},
      {"the user stopped the batch", false, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    Notifier->SetInFrontCheck([&] { return c.InFront; });
    Notifier->SetEnabledCheck([&] { return c.Wanted; });
    Progress = 0;
    SetUpBatch(c.Stopped ? TBatch::Slow : TBatch::Two);
    Run.Start();
    if (c.Stopped) {
      ASSERT_TRUE(WaitForProgress());
      Run.Stop(true);
    }
    ASSERT_TRUE(WaitForState(rsFinished));
    Settle();
    EXPECT_EQ(Notifier->SentCount(), 0);
    Run.Finish();
  }
  EXPECT_TRUE(Notifications.Received.isEmpty());
}

TEST_F(TDesktopCareOnBus, AClickOnTheNotificationBringsTheWindowUpAndNothingElseDoes) {
  SetUpBatch(TBatch::Two);
  Run.Start();
  ASSERT_TRUE(WaitForState(rsFinished));
  ASSERT_TRUE(WaitFor([&] { return Notifier->NotificationId() != 0; }, 10000));
  const uint id = Notifier->NotificationId();
  QSignalSpy clicks(Notifier.get(), &TDesktopNotifier::Clicked);

  // Someone else on the bus sends the service's signal: not listened to. The call after it makes sure the bus
  // has passed it on before the service speaks.
  QDBusConnection other = Bus.Connect("other");
  QDBusMessage forged = QDBusMessage::createSignal("/org/freedesktop/Notifications",
                                                   "org.freedesktop.Notifications", "ActionInvoked");
  forged << id << QString("default");
  ASSERT_TRUE(other.send(forged));
  ASSERT_TRUE(other.interface()->isServiceRegistered("org.freedesktop.Notifications").value());
  // The service tells of another program's notification, then of another action on ours, then of the click.
  Notifications.Click(id + 100);
  Notifications.Click(id, "dismiss");
  Notifications.Click(id);
  ASSERT_TRUE(WaitFor([&] { return clicks.size() > 0; }, 10000));
  Settle();
  EXPECT_EQ(clicks.size(), 1);
  Run.Finish();
}

TEST_F(TDesktopCareOnBus, SleepIsInhibitedWhileTheBatchConverts) {
  const struct {
    const char* Name;
    TBatch Batch;
    const char* Action;  // "end", "stop", "pause" (then resume and stop), "exit"
    int Inhibitors;      // taken over the whole batch
  } cases[] = {
      {"to its end", TBatch::Two, "end", 1},
      {"stopped", TBatch::Slow, "stop", 1},
      {"paused and resumed", TBatch::Slow, "pause", 2},
      {"the program ends", TBatch::Slow, "exit", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    if (!Inhibitor) Attach(Bus.Connect("program"), Bus.Connect("program-system"));
    const int first = Login.Count();
    Progress = 0;
    SetUpBatch(c.Batch);
    EXPECT_EQ(Login.Count(), first);  // nothing before the batch starts
    Run.Start();
    const std::string action = c.Action;
    if (action == "end") {
      ASSERT_TRUE(WaitFor([&] { return Login.Count() == first + 1; }, 10000));
      ASSERT_TRUE(WaitForState(rsFinished));
    } else {
      ASSERT_TRUE(WaitForProgress());
      ASSERT_TRUE(WaitFor([&] { return Login.Count() == first + 1 && Inhibitor->Held(); }, 10000));
      EXPECT_FALSE(Login.Released(first));
      if (action == "pause") {
        Run.Pause();
        EXPECT_TRUE(WaitFor([&] { return Login.Released(first); }, 10000));
        Run.Resume();
        ASSERT_TRUE(WaitFor([&] { return Login.Count() == first + 2 && Inhibitor->Held(); }, 10000));
        Run.Stop(true);
      } else if (action == "stop") {
        // A program started while the inhibitor is held (a file manager opened from the window) does not keep it.
        QProcess child;
        child.start("sleep", {"60"});
        ASSERT_TRUE(child.waitForStarted(10000));
        Run.Stop(true);
        EXPECT_TRUE(WaitFor([&] { return Login.Released(first); }, 10000)) << "held by the program started";
        child.kill();
        child.waitForFinished(10000);
      } else {
        // The program ends in the middle of the batch.
        Run.Shutdown();
        Inhibitor.reset();
      }
    }
    for (int k = first; k < Login.Count(); ++k) {
      EXPECT_EQ(Login.Inhibitors[k].Arguments,
                (QStringList{"sleep", "Brenlow", "Brenlow is converting files", "block"}));
      EXPECT_TRUE(WaitFor([&] { return Login.Released(k); }, 10000)) << "inhibitor " << k;
    }
    EXPECT_EQ(Login.Count(), first + c.Inhibitors);
    if (Inhibitor) {
      ASSERT_TRUE(WaitForState(rsFinished));
      EXPECT_FALSE(Inhibitor->Held());
      Run.Finish();
    }
  }
  EXPECT_EQ(Login.HeldCount(), 0);
}

TEST_F(TDesktopCare, WithoutABusOrItsServicesABatchRunsAsBefore) {
  TPrivateBus emptyBus;  // a bus with neither a notification service nor a login manager
  ASSERT_FALSE(emptyBus.Address().isEmpty());
  const struct {
    const char* Name;
    QDBusConnection Bus;
  } cases[] = {{"no bus at all", NoBus()}, {"a bus without the services", emptyBus.Connect("program")}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    Attach(c.Bus, c.Bus);
    std::vector<TRunState> states;
    QObject::connect(&Run, &TRunController::StateChanged, Notifier.get(), [&](TRunState s) { states.push_back(s); });
    SetUpBatch(TBatch::Two);
    Run.Start();
    ASSERT_TRUE(WaitForState(rsFinished));
    Settle();
    EXPECT_EQ(states, (std::vector<TRunState>{rsConverting, rsFinished}));
    EXPECT_FALSE(Inhibitor->Held());
    EXPECT_EQ(Notifier->NotificationId(), 0u);
    EXPECT_TRUE(std::filesystem::exists(Settings.OutputDir + "/tiny_h264_aac_(new).mpg"));
    Run.Finish();
  }
}

// ---- the main window ------------------------------------------------------------------------------------------

namespace {
// The main window on a private bus that stands for both the session and the system bus. It listens where the
// test program's buses are said to be (one address for both): the D-Bus library took that address when the
// sound system started, before any test ran.
class TDesktopCareWindow : public TRunTest {
protected:
  void SetUp() override {
    ASSERT_EQ(qgetenv("DBUS_SESSION_BUS_ADDRESS"), qgetenv("DBUS_SYSTEM_BUS_ADDRESS"));
    ASSERT_FALSE(Bus.Address().isEmpty());
    Services = Bus.Connect("services");
    ASSERT_TRUE(Notifications.Register(Services));
    ASSERT_TRUE(Login.Register(Services));
    TRunTest::SetUp();
  }

  TPrivateBus Bus{QString::fromLocal8Bit(qgetenv("DBUS_SYSTEM_BUS_ADDRESS"))};
  QDBusConnection Services{QString()};
  TNotificationService Notifications;
  TLoginManager Login;
};
}  // namespace

TEST_F(TDesktopCareWindow, ABatchInTheBackgroundIsToldAndTheClickBringsTheWindowBack) {
  ASSERT_EQ(Add({"tiny_h264_aac.mp4", "mpeg4_mp3.avi"}), 2);
  ASSERT_TRUE(RunBatch([&](TForm_Convert& c) {
    // The computer stays awake while the batch converts.
    EXPECT_TRUE(WaitFor([&] { return Login.Count() == 1; }, 10000));
    Form().HideInTray();
    // The progress window is hidden with the program: the controller tells when the batch has ended.
    ASSERT_TRUE(WaitFor([&] { return Form().Controller->State() == rsFinished; }, 60000));
    ASSERT_TRUE(WaitFor([&] { return Notifications.Received.size() == 1; }, 10000));
    EXPECT_EQ(Notifications.Received[0].Summary, QString::fromUtf8("Brenlow — 2 files converted"));
    EXPECT_EQ(Notifications.Received[0].Body, QString::fromStdString(OutputDir));
    EXPECT_TRUE(WaitFor([&] { return Login.Released(0); }, 10000));
    EXPECT_FALSE(Form().isVisible());
    ASSERT_TRUE(WaitFor([&] { return Form().Notifier->NotificationId() != 0; }, 10000));
    Notifications.Click(Form().Notifier->NotificationId());
    EXPECT_TRUE(WaitFor([&] { return Form().isVisible() && c.isVisible(); }, 10000));
    EXPECT_FALSE(Form().IsInTray());
    c.ActionButton->click();
  }));
  EXPECT_TRUE(Form().isVisible());
  EXPECT_EQ(Login.Count(), 1);
}

TEST_F(TDesktopCareWindow, ThePreferenceIsKeptInSetupIniAndSilencesTheNotification) {
  TForm_Preferences& p = *Form().Form_Preferences;
  EXPECT_TRUE(p.NotifyCheck->isChecked());  // on by default
  EXPECT_EQ(p.NotifyCheck->text(), "Notify when the conversion is done");
  p.FormActivate();
  p.NotifyCheck->click();
  TIniFile written(SetupIni());
  EXPECT_EQ(written.ReadString("Setup", "Notify", ""), "0");
  // "Cancel" puts it back, "Default" sets it on; both are written.
  p.CancelClick();
  EXPECT_TRUE(p.NotifyCheck->isChecked());
  EXPECT_EQ(TIniFile(SetupIni()).ReadString("Setup", "Notify", ""), "1");
  p.NotifyCheck->click();
  p.DefaultButtonClick();
  EXPECT_TRUE(p.NotifyCheck->isChecked());
  EXPECT_EQ(TIniFile(SetupIni()).ReadString("Setup", "Notify", ""), "1");

  // Off, kept over a restart, and the batch in the background ends without a word.
  p.NotifyCheck->click();
  CreateRunForm();
  EXPECT_FALSE(Form().Form_Preferences->NotifyCheck->isChecked());
  ASSERT_EQ(Add({"tiny_h264_aac.mp4"}), 1);
  ASSERT_TRUE(RunBatch([&](TForm_Convert& c) {
    Form().HideInTray();
    // The progress window is hidden with the program: the controller tells when the batch has ended.
    ASSERT_TRUE(WaitFor([&] { return Form().Controller->State() == rsFinished; }, 60000));
    Settle();
    Form().RestoreFromTray();
    EXPECT_TRUE(WaitFor([&] { return Form().isVisible() && c.isVisible(); }, 10000));
    c.ActionButton->click();
  }));
  EXPECT_EQ(Form().Notifier->SentCount(), 0);
  EXPECT_TRUE(Notifications.Received.isEmpty());
}
