// The "Updating" window against a local server: a signed update is downloaded, verified against its manifest,
// listed in Update.dat and handed to brenlow-upgrade, which puts it into the test's program folder; a bad
// download, a refused target and a stopped download leave nothing behind.
#include <filesystem>

#include <QApplication>
#include <QCoreApplication>
#include <QDate>
#include <QFileInfo>
#include <QProgressBar>

#include "UpdateTestSupport.h"
#include "common/TestSupport.h"
#include "dialogs/UpdateCheck.h"
#include "dialogs/UpdateDialog.h"
#include "model/IniFile.h"
#include "widgets/Gauge.h"

namespace fs = std::filesystem;

namespace {
// Must match the message line that UpdateFileFor writes, line break included, since both tests
// compare it with the first box's text.
const QString Offer = "Brenlow 2.01 is out. Update now?\n";
}  // namespace

class UpdateDownload : public TUpdateWindowTest {
protected:
  // Looked up at each call, because the window belongs to the form; not to be used after
  // EndProgram, which takes the form away.
  TForm_Update& Window() { return *Form().Form_Update; }
};

TEST_F(UpdateDownload, ASignedUpdateIsVerifiedListedAndInstalledByTheUpgradeProgram) {
  // The new program appends "new" to Marker when it runs, so its start after the upgrade can be
  // read from that file.
  const QByteArray newProgram =
      QByteArray::fromStdString(std::string("#!/bin/sh\necho new >> '").append(Marker).append("'\n"));
  const QByteArray catalogue(3000, 'c');
  ServeSigned("brenlow", newProgram, Publisher);
  // Signed and served whole first; the answer set next for the same path has the same bytes, so
  // the signature still fits.
  ServeSigned("format.dat", catalogue, Publisher);
  // The second file waits half-way until the test has looked.
  Server.Set("/files/format.dat", THttpAnswer(200, catalogue).HeldAfter(1500));
  // The manifest names the place below the program folder (data/format.dat), while the server
  // knows the file by its bare name (format.dat).
  const TReleaseFiles release = {{"brenlow", newProgram.toStdString()}, {"data/format.dat", catalogue.toStdString()}};
  ServeManifest("2.01", release, Publisher);
  ServeUpdateFile(UpdateFileFor({{"brenlow", "{app}   \\"}, {"format.dat", "{app}   \\data\\"}}));
  TMessageBoxAnswerer answerer(QMessageBox::Ok);
  const TLogLines log;
  QStringList atStart, halfWay;
  // Watchers are set up before UpdateNow, which returns only when the check has ended or its time
  // limit has passed; they fire while it waits.
  When([this] { return Window().isVisible(); }, [&] {
    // Button and timer are turned into texts so that one list comparison covers them: "" for a
    // hidden button, "waiting" for a running start timer.
    atStart << Window().windowTitle() << Window().UpdatingLabel->text() << Window().CounterLabel->text()
            << Window().Gauge->text() << (Window().DownloadButton->isVisible() ? "Download Now shown" : "")
            << (Window().StartTimer->isActive() ? "waiting" : "");
  });
  // Both conditions are needed: the server may have sent its half before the window has read it,
  // and the gauge follows what was read.
  When([this] { return Server.Held() == 1 && Window().Received() == 1500; }, [&] {
    halfWay << Window().CounterLabel->text() << Window().Gauge->text();
    Server.Release();
  });
  ASSERT_TRUE(UpdateNow());

  EXPECT_EQ(atStart, (QStringList{"Updating", "Updating ...", "[1/2]", "0 %", "", "waiting"}));
  // The gauge counts the current file alone: 1500 of 3000 bytes is 50 %. Counted over both files,
  // a first file of 100 bytes would make it 1600 of 3100, or 51 %.
  EXPECT_EQ(halfWay, (QStringList{"[2/2]", "50 %"}));
  EXPECT_EQ(Window().Gauge->text(), "100 %");
  EXPECT_EQ(answerer.Texts(), (QStringList{Offer, UpdateTexts::DownloadFinished}));
  // The order matters: the manifest and its signature come before any file, and each file is
  // followed by its own signature.
  EXPECT_EQ(Server.Paths(), (QStringList{"/update.txt", "/update.txt.manifest", "/update.txt.manifest.sig",
                                         "/files/brenlow", "/files/brenlow.sig", "/files/format.dat",
                                         "/files/format.dat.sig"}));
  // The update file came over plain http: the log says so, and the signatures decided.
  EXPECT_TRUE(log.Contains("comes over plain http"));
  // Waiting for the upgrade program: the files with their signatures, the manifest, and the list.
  const std::string staged = ProgramDir + "/UpdateFiles";
  // The program to start again stands on the first line, then the staged files in the order of the
  // update file.
  EXPECT_EQ(ReadTextFile(ProgramDir + "/Update.dat"),
            ProgramFile + "\n" + staged + "/brenlow\n" + staged + "/data/format.dat\n");
  EXPECT_EQ(ReadTextFile(staged + "/data/format.dat"), catalogue.toStdString());
  EXPECT_TRUE(fs::exists(staged + "/brenlow.sig"));
  EXPECT_EQ(ReadTextFile(staged + "/Update.manifest"), ManifestText("2.01", release));
  EXPECT_EQ(ReadTextFile(staged + "/Update.manifest.sig").size(), 64u);
  // The schedule starts again from today.
  const TIniFile ini(SetupIni());
  EXPECT_EQ(ini.ReadString("Setup", "Date", ""), QDate::currentDate().toString("yyyy-MM-dd").toStdString());
  // The default of -1 keeps a missing entry from passing as 0.
  EXPECT_EQ(ini.ReadInteger("Setup", "Date_count", -1), 0);
  // brenlow-upgrade was started and the program ends for it.
  ASSERT_EQ(Started.size(), 1u);
  // The record belongs to the fixture, not to the window, so this reference stays good after
  // EndProgram.
  const TStartedProgram& upgrade = Started[0];
  EXPECT_EQ(upgrade.Program.toStdString(), ProgramDir + "/brenlow-upgrade");
  EXPECT_EQ(upgrade.Arguments,
            (QStringList{"--wait", QString::number(QCoreApplication::applicationPid()), "--key",
                         QString::fromStdString(Publisher.KeyText()),
                         QString::fromStdString(ProgramDir + "/Update.dat")}));
  EXPECT_TRUE(WaitFor([this] { return !Form().isVisible(); }, 10000));
  // From here on Form() and Window() must not be used; the rest looks at the disk and runs the
  // upgrade program.
  EndProgram();
  EXPECT_TRUE(fs::exists(ProgramDir + "/Update.dat")) << "the download waits for the upgrade program";

  // What brenlow-upgrade does once this program has ended.
  int status = -1;
  const std::string output = RunUpgradeProgram(upgrade, &status);
  EXPECT_EQ(status, 0) << output;
  EXPECT_EQ(ReadTextFile(ProgramFile), newProgram.toStdString());
  EXPECT_EQ(ReadTextFile(ProgramDir + "/data/format.dat"), catalogue.toStdString());
  EXPECT_FALSE(fs::exists(ProgramDir + "/Update.dat"));
  EXPECT_FALSE(fs::exists(staged));
  // The restarted program may still be running when the upgrade program has returned, so the file
  // is polled. Exactly one "new" also shows that it started once and that the old program, which
  // notes its starts in the same file, did not run.
  EXPECT_TRUE(WaitWithoutEvents([this] { return ReadTextFile(Marker) == "new\n"; }, 10000)) << "the new program runs";
}

// All cases share one window and one server. Each serves a good file and a faulty one, runs the
// whole update, and compares the program folder and settings with a snapshot taken just before.
TEST_F(UpdateDownload, ABadDownloadOrTargetInstallsNothing) {
  // Has a key pair of its own, while Setup.ini holds Publisher's key: the signature is well formed
  // but does not fit.
  const TTestPublisher stranger;
  const QByteArray content(2000, 'p');
  const struct {
    const char* Name;
    std::function<void(const QString& name)> Serve;  // serves the update's file(s) under their case's name
    QString Target;
    QString Message;
  } cases[] = {
      {"a signature by someone else", [&](const QString& n) { ServeSigned(n, content, stranger); }, "{app}   \\",
       UpdateTexts::DownloadFailed},
      {"no signature",
       [&](const QString& n) { Server.Set("/files/" + n, content); }, "{app}   \\", UpdateTexts::DownloadFailed},
      {"fewer bytes than announced",
       [&](const QString& n) {
         // The signature covers all 2000 bytes; the body is then cut to 700 while the announced
         // length stays 2000.
         ServeSigned(n, content, Publisher);
         Server.Set("/files/" + n, THttpAnswer(200, content.left(700)).Announcing(content.size()));
       },
       "{app}   \\", UpdateTexts::DownloadFailed},
      {"no size",
       [&](const QString& n) {
         // Content and signature are good here, so the missing length is the sole reason for the
         // failure.
         ServeSigned(n, content, Publisher);
         Server.Set("/files/" + n, THttpAnswer(200, content).WithoutLength());
       },
       "{app}   \\", UpdateTexts::NetworkFailure},
      {"a missing file", [](const QString&) {}, "{app}   \\", UpdateTexts::NetworkFailure},
      {"a target above the program folder", [&](const QString& n) { ServeSigned(n, content, Publisher); },
       "{app}   ..\\", UpdateTexts::DownloadFailed},
      {"a target deeper, then above", [&](const QString& n) { ServeSigned(n, content, Publisher); },
       "{app}   \\data\\..\\..\\..\\", UpdateTexts::DownloadFailed},
      {"an absolute target", [&](const QString& n) { ServeSigned(n, content, Publisher); }, "{app}   \\\\tmp\\",
       UpdateTexts::DownloadFailed},
  };
  // Gives each case names of its own, so no answer set for an earlier case can help a later one.
  // The missing file is bad5, a path the server was never given.
  int number = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // A good first file, then the case's: what the first left must go too.
    const QString good = QString("good%1").arg(++number), bad = QString("bad%1").arg(number);
    ServeSigned(good, "fine", Publisher);
    c.Serve(bad);
    // Signed by the right publisher and matching the intended content, so the manifest is not what
    // makes a case fail.
    ServeManifest("2.01", {{"data/" + good.toStdString(), "fine"}, {bad.toStdString(), content.toStdString()}},
                  Publisher);
    ServeUpdateFile(UpdateFileFor({{good, "{app}   \\data\\"}, {bad, c.Target}}));
    const std::set<std::string> folderBefore = ProgramFolder();
    const std::string setupBefore = SetupBytes();
    const qsizetype requestsBefore = Server.Paths().size();
    // Made anew in each case, so its texts hold just this case's two boxes.
    TMessageBoxAnswerer answerer(QMessageBox::Ok);
    ASSERT_TRUE(UpdateNow());
    EXPECT_EQ(answerer.Texts(), (QStringList{Offer, c.Message}));
    EXPECT_FALSE(answerer.Details().value(1).isEmpty()) << "the box tells why";
    ExpectNothingKept(folderBefore, setupBefore);
    // A refused target is known before anything is fetched.
    if (c.Target.contains("..") || c.Target.contains("\\\\")) {
      // The last three cases come here, by ".." or by two backslashes in a row; the plain target
      // has one. Not even the manifest was asked for.
      EXPECT_EQ(Server.Paths().size(), requestsBefore + 1) << "only the update file";
    }
  }
}

// Two runs against the same file: the first is cancelled while the answer is still outstanding,
// the second after 1000 of 4000 bytes. Both are compared with the same snapshot, so the first run
// must clean up before the second begins.
TEST_F(UpdateDownload, CancelAsksOnceBytesHaveArrivedAndKeepsNothing) {
  const QByteArray content(4000, 'x');
  ServeSigned("big", content, Publisher);
  ServeManifest("2.01", {{"data/big", content.toStdString()}}, Publisher);
  ServeUpdateFile(UpdateFileFor({{"big", "{app}   \\data\\"}}));
  const std::set<std::string> folderBefore = ProgramFolder();
  const std::string setupBefore = SetupBytes();

  // Before the first byte: it stops at once.
  Server.Set("/files/big", THttpAnswer(200, content).Late(3000));
  TMessageBoxAnswerer answerer(QMessageBox::Ok);
  // The request is out but its answer is delayed, so the click meets a download without a single
  // byte.
  When([this] { return Window().isVisible() && Server.Paths().contains("/files/big"); },
       [this] { Window().CancelButton->click(); });
  ASSERT_TRUE(UpdateNow());
  EXPECT_EQ(answerer.Texts(), QStringList{Offer});
  ExpectNothingKept(folderBefore, setupBefore);

  // Half-way: the question; Cancel goes on, OK stops (the window's close button asks the same).
  Server.Set("/files/big", THttpAnswer(200, content).HeldAfter(1000));
  bool wentOn = false;
  // The answer is set before each click or close, because the question is asked and answered
  // inside that call.
  When([this] { return Server.Held() == 1 && Window().Received() == 1000; }, [&] {
    answerer.SetAnswer(QMessageBox::Cancel);
    Window().CancelButton->click();
    // The held answer is still open, so the refused cancel has not dropped the connection.
    wentOn = Window().isVisible() && Server.Held() == 1;
    // An unfinished file carries the ending .part in the staging folder; the last check of this
    // test shows that it goes.
    EXPECT_TRUE(fs::exists(ProgramDir + "/UpdateFiles/data/big.part"));
    answerer.SetAnswer(QMessageBox::Ok);
    Window().close();
  });
  ASSERT_TRUE(UpdateNow());
  // Also fails if the watcher did not fire, since the flag starts as false.
  EXPECT_TRUE(wentOn);
  // One answerer serves both runs, so the list begins with the first run's offer.
  EXPECT_EQ(answerer.Texts(), (QStringList{Offer, Offer, UpdateTexts::CancelQuestion, UpdateTexts::CancelQuestion}));
  ExpectNothingKept(folderBefore, setupBefore);
}
