// The update check against a local server: what the announced version offers, the messages of "Update Now"
// and the quiet automatic check, servers that fail in the ways real ones do, the schedule, the program's one
// version, and the about box.
#include <QApplication>
#include <QCursor>
#include <QDate>
#include <QEnterEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>

#include "UpdateTestSupport.h"
#include "common/TestSupport.h"
#include "dialogs/AboutDialog.h"
#include "dialogs/PreferencesDialog.h"
#include "dialogs/UpdateCheck.h"
#include "dialogs/UpdateDialog.h"
#include "model/IniFile.h"

namespace {
constexpr auto Ok = QMessageBox::Ok;
constexpr auto Cancel = QMessageBox::Cancel;
// Has zero bytes inside, so its length must come from sizeof less the closing zero; a conversion
// from a C string would stop at the first one. The marker in it shows that "<download>" alone does
// not make an update file.
constexpr char Binary[] = "\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\xff<download>\n";
}  // namespace

class UpdateCheck : public TUpdateWindowTest {
protected:
  // Nothing was fetched but the update file, nothing written, nothing started, and the check is over.
  void ExpectNothingDone(const std::string& setupBefore) {
    // Looks at all requests since the test began, not just those of the last round, so a stray
    // download in an earlier round would show here too.
    for (const QString& path : Server.Paths()) EXPECT_EQ(path, "/update.txt");
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(ProgramDir + "/UpdateFiles")));
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(ProgramDir + "/Update.dat")));
    EXPECT_TRUE(Started.empty());
    EXPECT_EQ(SetupBytes(), setupBefore);
    // The enabled button and the missing override cursor are the signs that the check has ended
    // and tidied up.
    EXPECT_TRUE(Form().Form_Preferences->UpdateNowButton->isEnabled());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(Form().isVisible());
  }
};

TEST_F(UpdateCheck, TheAnnouncedVersionDecidesWhatIsOffered) {
  // A complete download block. A round that ends in "no updates" therefore does so because of the
  // version line, not because there was nothing to fetch.
  const QByteArray list = "<download>\n" + Server.Url("/files/brenlow").toUtf8() + "\n{app}   \\\n<end>\n";
  const QByteArray linked = "2.01\nBrenlow 2.01 is out.\n<link>https://brenlow.test/new\n<download>\n";
  const struct {
    const char* Name;
    QByteArray File;
    // The same version gives a box when the user asked and none when the check ran by itself; the
    // flag picks the way in.
    bool Asked;  // "Update Now"; else the automatic check
    QMessageBox::StandardButton Answer;
    QStringList Boxes;
    // Addresses that must have been handed to the browser: one when the link is accepted, none
    // when it is declined or is not a web address.
    QList<QUrl> Opened;
  } cases[] = {
      {"the same version", "2.0\nBrenlow 2.0\n" + list, true, Ok, {UpdateTexts::NoUpdates}, {}},
      {"the same version, automatic", "2.0\nBrenlow 2.0\n" + list, false, Ok, {}, {}},
      {"an older version", "1.99\nold\n" + list, true, Ok, {UpdateTexts::NoUpdates}, {}},
      {"a version that is not a number", "2.0abc\nnew?\n" + list, true, Ok, {UpdateTexts::NoUpdates}, {}},
      {"a version line ending in CR", "2.01\r\nnew\r\n" + list, true, Ok, {UpdateTexts::NoUpdates}, {}},
      {"a binary file", QByteArray(Binary, sizeof Binary - 1), true, Ok, {UpdateTexts::NoUpdates}, {}},
      {"news without a download", "2.01\nJust news\n", true, Ok, {}, {}},
      // The link is cut out of the message; the line feed before the download marker stays with it.
      {"a link, accepted by the automatic check", linked, false, Ok, {"Brenlow 2.01 is out.\n\n"},
       {QUrl("https://brenlow.test/new")}},
      {"a link, declined", linked, true, Cancel, {"Brenlow 2.01 is out.\n\n"}, {}},
      {"a link that is not a web address", "2.01\nRead this\n<link>file:///etc/passwd\n<download>\n", true, Ok,
       {UpdateTexts::ServerUnavailable}, {}},
  };
  // The running version is 2.0. "2.0abc" and "2.01" with a trailing CR do not count as newer
  // versions, so both end in "no updates".
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    ServeUpdateFile(c.File);
    const std::string setupBefore = SetupBytes();
    TMessageBoxAnswerer answerer(c.Answer);
    // "file" is recorded too, so an attempt to open the local path would be seen in Urls and not
    // reach the desktop.
    TUrlRecorder browser({"http", "https", "file"});
    ASSERT_TRUE(c.Asked ? UpdateNow() : AutomaticCheck());
    EXPECT_EQ(answerer.Texts(), c.Boxes);
    EXPECT_EQ(browser.Urls, c.Opened);
    ExpectNothingDone(setupBefore);
  }
  // Covers the requests of every round at once; the adjacent literals join to "brenlow/2.0".
  for (const THttpRequest& request : Server.Requests()) EXPECT_EQ(request.UserAgent, "brenlow/" BRENLOW_VERSION);

  // The message is shown as text: what looks like markup is shown as it stands.
  ServeUpdateFile("2.01\n<b>Bold</b> & <i>new</i>\n<link>http://brenlow.test/\n<download>\n");
  QString text;
  // Starts as rich text, so the plain-text expectation holds only if the box itself reported that
  // format.
  Qt::TextFormat format = Qt::RichText;
  // Set up before UpdateNow(), because the box is modal and has to be read and closed while that
  // call is under way.
  When([] { return qobject_cast<QMessageBox*>(QApplication::activeModalWidget()) != nullptr; }, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    text = box->text();
    format = box->textFormat();
    // Declines the link, since no recorder is in place here to catch an opened address.
    box->button(Cancel)->click();
  });
  ASSERT_TRUE(UpdateNow());
  EXPECT_EQ(text, "<b>Bold</b> & <i>new</i>\n\n");
  EXPECT_EQ(format, Qt::PlainText);
}

TEST_F(UpdateCheck, AServerThatFailsGivesTheNetworkMessageInABoundedTime) {
  // Announces the running version. If a bad answer were accepted after all, the box would say "no
  // updates" and the comparison would fail.
  const QByteArray current = "2.0\nnothing new\n<download>\n";
  QByteArray huge = "2.01\n";
  // Makes 5 + 1048576 bytes with a newer version in front, so the size is the one reason to refuse
  // it.
  huge.append(1024 * 1024, 'x');
  const struct {
    const char* Name;
    THttpAnswer Answer;
    bool Asked;
    // Two rounds use an address of their own, one for a closed port and one for another scheme;
    // there the prepared answer is never asked for.
    QString Address;  // empty: the server's /update.txt
    QStringList Boxes;
  } cases[] = {
      {"not found", THttpAnswer(404, "no such file"), true, "", {UpdateTexts::NetworkFailure}},
      {"not found, automatic", THttpAnswer(404, "no such file"), false, "", {}},
      {"a server error", THttpAnswer(500, "broken"), true, "", {UpdateTexts::NetworkFailure}},
      {"no Content-Length", THttpAnswer(200, current).WithoutLength(), true, "", {UpdateTexts::NetworkFailure}},
      {"fewer bytes than announced", THttpAnswer(200, current).Announcing(500), true, "",
       {UpdateTexts::NetworkFailure}},
      {"a file too large to be an update file", THttpAnswer(200, huge), true, "", {UpdateTexts::NetworkFailure}},
      {"a server that does not answer", THttpAnswer(200, current).Late(10000), true, "", {UpdateTexts::NetworkFailure}},
      {"a server that is down", THttpAnswer(200, current), true,
       QString("http://127.0.0.1:%1/update.txt").arg(TTestHttpServer::ClosedPort()), {UpdateTexts::NetworkFailure}},
      {"not a web address", THttpAnswer(200, current), true, "ftp://127.0.0.1/update.txt",
       {UpdateTexts::NetworkFailure}},
      {"a redirect is followed", THttpAnswer(302).RedirectTo(Server.Url("/moved.txt")), true, "",
       {UpdateTexts::NoUpdates}},
  };
  // The target of the redirect. It holds the running version, so following it ends in "no updates"
  // and not in the network message.
  Server.Set("/moved.txt", current);
  // One second is far below the 10000 ms of the late answer, so that round ends by timeout.
  Form().UpdateContext.TimeoutMs = 1000;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    Server.Set("/update.txt", c.Answer);
    Form().UpdateContext.Address = c.Address.isEmpty() ? Server.Url("/update.txt") : c.Address;
    const std::string setupBefore = SetupBytes();
    TMessageBoxAnswerer answerer(Ok);
    ASSERT_TRUE(c.Asked ? UpdateNow() : AutomaticCheck());
    EXPECT_EQ(answerer.Texts(), c.Boxes);
    // The quiet round expects no box at all, so the list must be tested before its first entry is
    // read. The redirect round is left out, as it does not end in a failure.
    if (!c.Boxes.isEmpty() && c.Boxes[0] == UpdateTexts::NetworkFailure) {
      EXPECT_FALSE(answerer.Details().value(0).isEmpty()) << "the box tells why";
    }
    for (const QString& path : Server.Paths())
      EXPECT_TRUE(path == "/update.txt" || path == "/moved.txt") << path.toStdString();
    EXPECT_EQ(SetupBytes(), setupBefore);
    // A failed check has to give back the button and the cursor just as a successful one does.
    EXPECT_TRUE(Form().Form_Preferences->UpdateNowButton->isEnabled());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  }
}

TEST_F(UpdateCheck, UpdateNowIsOffAndTheCursorWaitsWhileTheWindowGoesOn) {
  ServeUpdateFile("2.0\n");
  // The same text again, now 1.5 seconds late, which leaves time to look at the window while the
  // check runs.
  Server.Set("/update.txt", THttpAnswer(200, "2.0\n").Late(1500));
  TMessageBoxAnswerer answerer(Ok);
  TForm_Preferences& preferences = *Form().Form_Preferences;
  preferences.show();
  Settle();
  // click() returns with the check still under way, so the state in between can be examined.
  preferences.UpdateNowButton->click();
  EXPECT_FALSE(preferences.UpdateNowButton->isEnabled());
  ASSERT_NE(QApplication::overrideCursor(), nullptr);
  EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
  // The window thread goes on meanwhile: a timer fires long before the answer comes.
  bool fired = false;
  QTimer::singleShot(50, [&fired] { fired = true; });
  // The wait of at most 1000 ms is shorter than the answer's delay of 1500 ms, so the timer cannot
  // merely have fired after the check was over.
  EXPECT_TRUE(WaitFor([&] { return fired; }, 1000));
  // Confirms that order: the timer has fired and the check has not ended.
  EXPECT_TRUE(Form().UpdateCheck->Running());
  ASSERT_TRUE(WaitForCheckEnd());
  EXPECT_EQ(answerer.Texts(), QStringList{UpdateTexts::NoUpdates});
  EXPECT_TRUE(preferences.UpdateNowButton->isEnabled());
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  preferences.hide();

  // Without an address there is nothing to check.
  WriteTextFile(SetupIni(), "");
  // The form is created again from the emptied setup file, which holds no address.
  CreateForm();
  EXPECT_FALSE(Form().Form_Preferences->UpdateNowButton->isEnabled());
}

// Each round is a start of the program on a new date. The count is read back from the setup file
// and handed to the next round, as it would be between real starts.
TEST_F(UpdateCheck, EveryWeekChecksOnTheSeventhDayOfUseOnly) {
  ServeUpdateFile("2.0\n");
  TMessageBoxAnswerer answerer(Ok);
  int count = 0;
  // Day 1 starts with a count of 0 and leaves 1; day 6 leaves 6. Day 7 starts with 6, reaches
  // seven, runs the check and leaves 0.
  for (int day = 1; day <= 7; ++day) {
    SCOPED_TRACE(day);
    // The program was last started on an earlier day.
    CreateUpdateForm("[Setup]\nAutoupdate=1\nDate=2026-01-0" + std::to_string(day) + "\nDate_count=" +
                     std::to_string(count) + "\n");
    ASSERT_TRUE(WaitForCheckEnd());
    const TIniFile ini(SetupIni());
    // The default of -1 matches no expected count, so a missing entry fails the test.
    count = ini.ReadInteger("Setup", "Date_count", -1);
    EXPECT_EQ(ini.ReadString("Setup", "Date", ""), QDate::currentDate().toString("yyyy-MM-dd").toStdString());
    EXPECT_EQ(count, day < 7 ? day : 0);
    // The server's record is not reset between rounds: it stays empty for six days and holds one
    // request after the seventh.
    EXPECT_EQ(Server.Paths().size(), day < 7 ? 0 : 1);
  }
  EXPECT_TRUE(answerer.Texts().isEmpty()) << "the automatic check finds nothing quietly";
  // Unchecked, the seventh day counts but does not check.
  CreateUpdateForm("[Setup]\nAutoupdate=1\nUpdate=0\nDate=2026-01-01\nDate_count=6\n");
  // No check is expected, so there is no end to wait for; the events are simply given time to run.
  Settle();
  EXPECT_EQ(TIniFile(SetupIni()).ReadInteger("Setup", "Date_count", -1), 0);
  // Still the one request of the seventh day above, although the count went from 6 back to 0.
  EXPECT_EQ(Server.Paths().size(), 1);
}

TEST_F(UpdateCheck, TheProgramHasOneVersion) {
  // The literal is written out here so that a change of version has to be made in this test as
  // well; the comparisons below tie the other places to the same number.
  EXPECT_STREQ(BRENLOW_VERSION, "2.0");
  EXPECT_EQ(Form().Form_About->VersionLabel->text(), "2.0");
  EXPECT_EQ(Form().UpdateContext.ProgramVersion, "2.0");
  int status = -1;
  // The command-line program is a separate executable, so its version is checked by running it.
  EXPECT_EQ(RunCommand(ShellQuote(BinDir() + "/brenlow-cli") + " --version", &status), "brenlow-cli 2.0\n");
  EXPECT_EQ(status, 0);
  // The server learns it too.
  ServeUpdateFile("2.0\n");
  TMessageBoxAnswerer answerer(Ok);
  ASSERT_TRUE(UpdateNow());
  // Makes sure there is exactly one request before its first entry is read.
  ASSERT_EQ(Server.Requests().size(), 1);
  EXPECT_EQ(Server.Requests()[0].UserAgent, "brenlow/2.0");
}

TEST_F(UpdateCheck, HttpsAddressesWork) {
  const TSecureHttpServer https;
  // Skips with the reason where no HTTPS server could be set up.
  if (!https.Missing.empty()) GTEST_SKIP() << https.Missing;
  TTestHttpServer& secure = *https.Server;
  secure.Set("/update.txt", "2.01\nNew\n<link>https://brenlow.test/new\n<download>\n");
  Form().UpdateContext.Address = secure.Url("/update.txt");
  // Guards the test itself: with a plain address the rest could pass without using TLS.
  ASSERT_TRUE(Form().UpdateContext.Address.startsWith("https://"));
  TMessageBoxAnswerer answerer(Ok);
  TUrlRecorder browser({"https"});
  ASSERT_TRUE(UpdateNow());
  // Cutting out the link leaves the line feed after "New" and the one before the download marker.
  EXPECT_EQ(answerer.Texts(), QStringList{"New\n\n"});
  EXPECT_EQ(browser.Urls, QList<QUrl>{QUrl("https://brenlow.test/new")});
}

TEST_F(UpdateCheck, TheAboutBoxShowsTheVersionAndOpensItsLinks) {
  CreateUpdateForm("SupportMail=support@brenlow.test\nProductPage=https://brenlow.test/converter\n");
  TForm_About& about = *Form().Form_About;
  TUrlRecorder recorder({"https", "mailto"});
  // Filled while the dialog is open and compared after it has closed.
  QStringList seen;
  // Must be in place before the action is triggered, because the dialog blocks until its OK button
  // is clicked.
  When([&about] { return about.isVisible(); }, [&] {
    seen << about.windowTitle() << about.VersionCaption->text() << about.VersionLabel->text()
         << about.MailLabel->text() << about.WebLabel->text();
    // Centred on the screen.
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // The two halves are rounded down separately. A screen 1920 wide and a box 401 wide give 960 -
    // 200 = 760, where halving the difference would give 759.
    EXPECT_EQ(about.pos(), QPoint(screen.left() + screen.width() / 2 - about.width() / 2,
                                  screen.top() + screen.height() / 2 - about.height() / 2));
    for (TLinkLabel* label : {about.MailLabel, about.WebLabel}) {
      EXPECT_TRUE(label->font().underline());
      EXPECT_EQ(label->TextColor(), QColor(115, 137, 202));
      // The events are sent straight to the label, so the colours change at once and the real
      // mouse pointer plays no part.
      QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
      QApplication::sendEvent(label, &enter);
      EXPECT_EQ(label->TextColor(), QColor(185, 207, 252));
      QEvent leave(QEvent::Leave);
      QApplication::sendEvent(label, &leave);
      EXPECT_EQ(label->TextColor(), QColor(115, 137, 202));
      // The recorder takes the opened address. The mail label comes first in the loop, which fixes
      // the order expected in Urls.
      QTest::mouseClick(label, Qt::LeftButton);
    }
    about.OKButton->click();
  });
  Form().AboutAction->trigger();  // modal until OK
  EXPECT_EQ(seen, (QStringList{"About", "Version", "2.0", "support@brenlow.test", "https://brenlow.test/converter"}));
  EXPECT_EQ(recorder.Urls, (QList<QUrl>{QUrl("mailto:support@brenlow.test"), QUrl("https://brenlow.test/converter")}));
  EXPECT_FALSE(about.isVisible());

  // Addresses that are not set are not offered.
  CreateUpdateForm();
  // isHidden() is needed here: the dialog is not open, so isVisible() would be false for a label
  // that is on offer too.
  EXPECT_TRUE(Form().Form_About->MailLabel->isHidden());
  EXPECT_TRUE(Form().Form_About->WebLabel->isHidden());
}
