// One copy per session: the lock and the local socket in process, then the real program started twice.
#include <sys/stat.h>

#include <chrono>
#include <future>

#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include "AppTestSupport.h"
#include "app/SingleInstance.h"
#include "common/TestSupport.h"

namespace {

// A second holder of the name asks from a thread of its own (it waits for the answer; the first one answers
// from this thread's events). True when the running copy took the request.
bool AskFromAnotherThread(const QString& folder, const QStringList& files = {}) {
  auto asking = std::async(std::launch::async, [&] {
    TSingleInstance second("Temmin_Brenlow", folder);
    return !second.Acquire() && second.AskRunningCopyToRaise(10000, files);
  });
  WaitFor([&] { return asking.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 30000);
  return asking.get();
}

TEST(SingleInstance, ASecondHolderOfTheNameAsksTheFirstToComeForward) {
  const QString folder = QString::fromStdString(TempDir("runtime"));
  TSingleInstance first("Temmin_Brenlow", folder);
  ASSERT_TRUE(first.Acquire());
  EXPECT_TRUE(first.IsListening());
  QSignalSpy raised(&first, &TSingleInstance::RaiseRequested);

  EXPECT_TRUE(AskFromAnotherThread(folder));
  EXPECT_TRUE(WaitFor([&] { return raised.count() == 1; }, 30000));

  // Another name is another program.
  TSingleInstance other("Another_Name", folder);
  EXPECT_TRUE(other.Acquire());
}

TEST(SingleInstance, ASecondStartHandsItsFilesToTheFirst) {
  const QString folder = QString::fromStdString(TempDir("runtime"));
  TSingleInstance first("Temmin_Brenlow", folder);
  ASSERT_TRUE(first.Acquire());
  QSignalSpy files(&first, &TSingleInstance::FilesRequested);
  QSignalSpy raised(&first, &TSingleInstance::RaiseRequested);
  const QStringList opened = {"/media/a clip.mp4", QString::fromUtf8("/media/line\nbreak \xC3\xBC%41.avi")};

  EXPECT_TRUE(AskFromAnotherThread(folder, opened));
  EXPECT_TRUE(WaitFor([&] { return raised.count() == 1; }, 30000));
  ASSERT_EQ(files.count(), 1);
  EXPECT_EQ(files.front().front().toStringList(), opened);

  // A start without files only raises.
  EXPECT_TRUE(AskFromAnotherThread(folder));
  EXPECT_TRUE(WaitFor([&] { return raised.count() == 2; }, 30000));
  EXPECT_EQ(files.count(), 1);
}

// A holder of the lock that never answers (it does not handle its events meanwhile): the second start gives
// up after its time, and the request it gave up on is dropped, not acted on later.
TEST(SingleInstance, ARequestNotAnsweredInTimeIsDropped) {
  const QString folder = QString::fromStdString(TempDir("runtime"));
  TSingleInstance first("Temmin_Brenlow", folder);
  ASSERT_TRUE(first.Acquire());
  QSignalSpy raised(&first, &TSingleInstance::RaiseRequested);
  TSingleInstance second("Temmin_Brenlow", folder);
  ASSERT_FALSE(second.Acquire());
  QElapsedTimer clock;
  clock.start();
  EXPECT_FALSE(second.AskRunningCopyToRaise(500, {"/media/late.mp4"}));
  EXPECT_LT(clock.elapsed(), 5000);
  Settle();
  QTest::qWait(200);
  Settle();
  EXPECT_EQ(raised.count(), 0);
}

TEST(SingleInstance, NobodyAnswersForANameNobodyHolds) {
  const QString folder = QString::fromStdString(TempDir("runtime"));
  TSingleInstance lonely("Nobody_Here", folder);
  QElapsedTimer clock;
  clock.start();
  EXPECT_FALSE(lonely.AskRunningCopyToRaise(300));
  EXPECT_LT(clock.elapsed(), 3000);
}

// How often a line of the log holds the text (both copies write to the same log).
int LogCount(const std::string& logFile, const std::string& text) {
  const std::string log = ReadTextFile(logFile);
  int count = 0;
  for (std::size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + text.size())) ++count;
  return count;
}
bool LogSays(const std::string& logFile, const std::string& text) { return LogCount(logFile, text) > 0; }

TEST(SingleInstance, StartingTheProgramTwiceBringsTheFirstForwardAndEndsTheSecond) {
  const std::string runtime = TempDir("runtime");
  ::chmod(runtime.c_str(), 0700);
  const std::string settings = TempDir("settings");
  const std::string cache = TempDir("cache");
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "offscreen");
  env.insert("XDG_RUNTIME_DIR", QString::fromStdString(runtime));
  env.insert("BRENLOW_SETTINGS_DIR", QString::fromStdString(settings));
  env.insert("XDG_CACHE_HOME", QString::fromStdString(cache));
  const QString program = QString::fromStdString(BinDir() + "/brenlow");
  const std::string log = cache + "/brenlow/brenlow.log";

  QProcess first;
  first.setProcessEnvironment(env);
  first.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  first.start(program, {});
  ASSERT_TRUE(first.waitForStarted(30000));
  // The window is up once the splash is over and the first showing wrote the update schedule.
  ASSERT_TRUE(WaitFor([&] { return QFileInfo::exists(QString::fromStdString(settings + "/Setup.ini")); }, 60000))
      << "the first copy did not show its window";
  const std::string splashLine = "start-up: the splash is up";
  ASSERT_EQ(LogCount(log, splashLine), 1) << ReadTextFile(log);

  // The second copy ends by itself (a copy that got as far as its window would run until closed) without
  // having shown a splash.
  QProcess second;
  second.setProcessEnvironment(env);
  second.start(program, {});
  ASSERT_TRUE(second.waitForFinished(60000)) << "the second copy did not end by itself";
  EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(second.exitCode(), 0);
  EXPECT_TRUE(WaitFor([&] { return LogSays(log, "second start: the window was brought to the front"); }, 30000))
      << ReadTextFile(log);
  EXPECT_EQ(LogCount(log, splashLine), 1) << "the second copy showed a splash\n" << ReadTextFile(log);
  // It knew it was the second before it started anything heavy: only the first copy started its sound.
  EXPECT_EQ(LogCount(log, "start-up: sound system"), 1) << ReadTextFile(log);
  EXPECT_EQ(first.state(), QProcess::Running);

  // A copy that ends without cleaning up (killed, crashed) leaves its lock and socket behind: the next start
  // takes them over.
  first.kill();
  ASSERT_TRUE(first.waitForFinished(30000));
  TSingleInstance next("Temmin_Brenlow", QString::fromStdString(runtime));
  EXPECT_TRUE(next.Acquire());
  EXPECT_TRUE(next.IsListening());
}

}  // namespace
