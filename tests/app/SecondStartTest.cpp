// "Open with Brenlow" while the window is open: the real program is started a second time with files on its
// command line, as the desktop does, and hands them to the window of this test program, whatever that window
// is doing; and a running copy that does not answer is told to the user of the second start.
#include <signal.h>
#include <sys/stat.h>

#include <filesystem>

#include <QFileInfo>
#include <QProcess>
#include <QTest>

#include "RunTestSupport.h"
#include "VncKeyboard.h"
#include "app/SingleInstance.h"
#include "app/TaskTreeModel.h"
#include "common/TestSupport.h"
#include "dialogs/ConvertDialog.h"
#include "dialogs/PreferencesDialog.h"

namespace {
namespace fs = std::filesystem;

constexpr int SlowProfile = 9;  // "HD MPEG-2 Video": a ten-second clip takes over a second

// How often a log holds a text.
int LogCount(const std::string& logFile, const std::string& text) {
  const std::string log = ReadTextFile(logFile);
  int count = 0;
  for (std::size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + text.size())) ++count;
  return count;
}

// The environment of a copy of the program started by the tests: offscreen, with its own runtime folder (the
// lock and the socket), settings and log.
struct TProgramEnvironment {
  std::string Runtime = TempDir("runtime");
  std::string Settings = TempDir("settings");
  std::string Cache = TempDir("cache");
  std::string Log() const { return Cache + "/brenlow/brenlow.log"; }

  QProcessEnvironment Environment(const QString& platform = "offscreen") const {
    ::chmod(Runtime.c_str(), 0700);  // Qt takes a runtime folder only when it is the user's alone
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", platform);
    env.insert("XDG_RUNTIME_DIR", QString::fromStdString(Runtime));
    env.insert("BRENLOW_SETTINGS_DIR", QString::fromStdString(Settings));
    env.insert("XDG_CACHE_HOME", QString::fromStdString(Cache));
    env.insert("SDL_AUDIODRIVER", "dummy");
    return env;
  }
};

QString Program() { return QString::fromStdString(BinDir() + "/brenlow"); }

// Fifty copies of a small clip whose names hold spaces, line breaks and letters of other scripts, in the order
// a file manager would hand them over (not the order of their names).
QStringList FiftyAwkwardFiles() {
  static QStringList files;
  if (!files.isEmpty()) return files;
  const std::string folder = TempDir("opened");
  const char* const names[] = {"clip %02d.mp4", "Ferien am Meer – Tag %02d.mp4", "line\nbreak %02d.mp4",
                               "日本の旅 %02d.mp4", "ταξίδι %02d.mp4"};
  for (int i = 0; i < 50; ++i) {
    char name[128];
    std::snprintf(name, sizeof name, names[i % 5], 50 - i);
    const std::string path = folder + "/" + name;
    fs::copy_file(FixturePath("tiny_h264_aac.mp4"), path);
    files << QString::fromStdString(path);
  }
  return files;
}

class SecondStart : public TRunTest {
protected:
  void SetUp() override {
    TRunTest::SetUp();
    // This window is the running copy: it holds the program's lock and listens, as main() sets it up.
    Instance = std::make_unique<TSingleInstance>("Temmin_Brenlow", QString::fromStdString(Env.Runtime));
    ASSERT_TRUE(Instance->Acquire());
    Form().ListenToSecondStarts(*Instance);
  }
  void TearDown() override {
    TRunTest::TearDown();
    Instance.reset();
  }

  // Starts the program with files on its command line and waits, the window going on meanwhile, until it
  // ends. Returns its exit code, or -1 when it did not end by itself.
  int StartSecondCopy(const QStringList& files) {
    QProcess second;
    second.setProcessEnvironment(Env.Environment());
    second.setProcessChannelMode(QProcess::ForwardedChannels);
    second.start(Program(), files);
    if (!second.waitForStarted(30000)) return -1;
    if (!WaitFor([&] { return second.state() == QProcess::NotRunning; }, 60000)) {
      second.kill();
      second.waitForFinished(10000);
      return -1;
    }
    return second.exitStatus() == QProcess::NormalExit ? second.exitCode() : -1;
  }

  // The source files of the tasks from row first on, in list order.
  QStringList TaskFiles(int first = 0) {
    QStringList files;
    for (int row = first; row < TaskCount(); ++row) files << QString::fromStdString(Task(row)->Data.SourceFile);
    return files;
  }

  // The files arrive in their order after what the list held.
  void ExpectAllAddedInOrder(int before) {
    EXPECT_TRUE(WaitFor([&] { return TaskCount() == before + 50; }, 60000)) << TaskCount() - before << " added";
    Settle();
    EXPECT_EQ(TaskFiles(before), FiftyAwkwardFiles());
    EXPECT_EQ(Form().PendingHandOverCount(), 0);
    EXPECT_TRUE(Form().isVisible());
    EXPECT_FALSE(Form().isMinimized());
    EXPECT_FALSE(Form().IsInTray());
  }

  TProgramEnvironment Env;
  std::unique_ptr<TSingleInstance> Instance;
};

TEST_F(SecondStart, FiftyFilesReachTheShownWindowInOrder) {
  ASSERT_EQ(Add({"h264_aac.mp4"}), 1);
  ASSERT_EQ(StartSecondCopy(FiftyAwkwardFiles()), 0);
  ExpectAllAddedInOrder(1);
  // The second copy knew at once that it was the second: it started no sound and said it was taken.
  EXPECT_EQ(LogCount(Env.Log(), "start-up: sound system"), 0) << ReadTextFile(Env.Log());
  EXPECT_EQ(LogCount(Env.Log(), "second start: the running copy took the request (50 files)"), 1);

  // Two starts in a row, each with a few of them: both batches, in the order the starts came.
  const QStringList files = FiftyAwkwardFiles();
  ASSERT_EQ(StartSecondCopy(files.mid(0, 2)), 0);
  ASSERT_EQ(StartSecondCopy(files.mid(2, 3)), 0);
  EXPECT_TRUE(WaitFor([&] { return TaskCount() == 56; }, 30000));
  EXPECT_EQ(TaskFiles(51), files.mid(0, 5));
}

TEST_F(SecondStart, TheWindowComesBackFromTheTrayWithTheFiles) {
  Form().HideInTray();
  ASSERT_FALSE(Form().isVisible());
  ASSERT_EQ(StartSecondCopy(FiftyAwkwardFiles()), 0);
  ExpectAllAddedInOrder(0);
}

TEST_F(SecondStart, FilesWaitForAModalDialog) {
  Add({"h264_aac.mp4"});
  int exitCode = -9;
  TDialogScript script(Form().Form_Preferences, {[&] {
                         exitCode = StartSecondCopy(FiftyAwkwardFiles());
                         Settle();
                         // The preferences are open over the list: nothing is added under them.
                         EXPECT_EQ(TaskCount(), 1);
                         EXPECT_EQ(Form().PendingHandOverCount(), 50);
                         QTest::keyClick(Form().Form_Preferences, Qt::Key_Escape);
                       }});
  Form().PreferencesAction->trigger();
  EXPECT_EQ(script.Done(), 1);
  EXPECT_EQ(exitCode, 0);
  ExpectAllAddedInOrder(1);
}

// During a run the task list belongs to the batch: the files come when its window has closed. The progress
// window's "Background" minimises the window (the offscreen desktop has no tray); the second start brings it
// back.
TEST_F(SecondStart, FilesWaitForTheRunInFrontOrInTheBackground) {
  for (const bool background : {false, true}) {
    SCOPED_TRACE(background ? "in the background" : "in front");
    const int before = TaskCount();
    ASSERT_EQ(Add({"join_10s.mp4"}), 1);
    Form().ApplyProfile(SlowProfile);
    TMessageBoxAnswerer boxes(QMessageBox::Ok);
    ASSERT_TRUE(RunBatch([&](TForm_Convert& c) {
      if (background) {
        QTest::mouseClick(c.BackgroundButton, Qt::LeftButton);
        EXPECT_TRUE(Form().isMinimized());
      }
      EXPECT_EQ(StartSecondCopy(FiftyAwkwardFiles()), 0);
      EXPECT_TRUE(WaitFor([&] { return !Form().isMinimized(); }, 10000));
      Settle();
      EXPECT_EQ(TaskCount(), before + 1);
      EXPECT_EQ(Form().PendingHandOverCount(), 50);
      // Stopped (the question is answered OK); the window closes when the task has ended.
      QTest::mouseClick(c.CancelButton, Qt::LeftButton);
      EXPECT_TRUE(WaitFor([&] { return !c.isVisible(); }, 60000));
    }));
    ExpectAllAddedInOrder(before + 1);
    Form().Clear1Click();
    Settle();
  }
}

// The running copy holds the lock but does not answer (stopped here): the second start says so and ends with
// 1; when the running copy goes on, it drops the request the second start gave up on.
TEST(SecondStartAlone, ACopyThatDoesNotAnswerIsToldAndTheFilesAreNotHandedOver) {
  TProgramEnvironment env;
  QProcess first;
  first.setProcessEnvironment(env.Environment());
  first.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  first.start(Program(), {});
  ASSERT_TRUE(first.waitForStarted(30000));
  // Up once the first showing wrote the update schedule.
  ASSERT_TRUE(WaitFor([&] { return QFileInfo::exists(QString::fromStdString(env.Settings + "/Setup.ini")); }, 60000));
  ASSERT_EQ(::kill(static_cast<pid_t>(first.processId()), SIGSTOP), 0);

  // The second start shows its box on a desktop a keyboard can reach: Enter answers it.
  const int port = FreeVncPort();
  QProcess second;
  second.setProcessEnvironment(env.Environment(QString("vnc:size=800x600:port=%1").arg(port)));
  second.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  const QStringList files = FiftyAwkwardFiles().mid(0, 3);
  second.start(Program(), files);
  ASSERT_TRUE(second.waitForStarted(30000));
  const std::string saying = "second start: the running copy does not answer; 3 files not handed over";
  EXPECT_TRUE(WaitFor([&] { return LogCount(env.Log(), saying) == 1; }, TSingleInstance::AnswerTimeoutMs + 30000))
      << ReadTextFile(env.Log());
  EXPECT_EQ(second.state(), QProcess::Running) << "the box waits for the user";
  std::string error;
  EXPECT_TRUE(PressKeyOverVnc(
      port, VncKeyReturn, [&] { return second.state() == QProcess::NotRunning || second.waitForFinished(10); },
      30000, error))
      << error;
  EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(second.exitCode(), 1);

  ::kill(static_cast<pid_t>(first.processId()), SIGCONT);
  EXPECT_TRUE(WaitFor([&] { return LogCount(env.Log(), "it gave up before the answer; 3 files not taken") == 1; },
                      30000))
      << ReadTextFile(env.Log());
  EXPECT_EQ(LogCount(env.Log(), "files wait for the window"), 0);
  first.terminate();
  EXPECT_TRUE(first.waitForFinished(30000));
}

}  // namespace
