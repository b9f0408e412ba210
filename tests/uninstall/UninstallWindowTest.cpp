// The uninstaller's window, driven offscreen with a recording user: the question, the list check, the work in
// the list's order with the folder rules, failures passed over, the registration, the messages and the page.
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include "UninstallTestSupport.h"
#include "UninstallUi.h"
#include "UninstallWindow.h"
#include "common/TestSupport.h"

namespace fs = std::filesystem;

namespace {

// Relative to the prefix. They have to name the same files as Desktop and Icon in
// TFakeInstallation, or the checks that the registration is gone would watch the wrong places.
const std::vector<std::string> Registration = {"share/applications/brenlow.desktop",
                                               "share/icons/hicolor/48x48/apps/brenlow.png"};

// Answers at once and notes each call where a real user interface would open a dialog, so the work
// runs through without anyone at the screen.
class TRecordingUi : public TUninstallUi {
public:
  bool Answer = true;
  // Runs inside the window's own work, right after a line has been recorded; this is how a test
  // gets to act on the form halfway through.
  std::function<void()> OnLog;
  QStringList Questions, Errors, Successes, Pages, Logs;

  bool Confirm(const QString& text) override {
    Questions << text;
    return Answer;
  }
  void Error(const QString& text, const QString&) override { Errors << text; }
  void Success(const QString& text) override { Successes << text; }
  void OpenPage(const QString& address) override { Pages << address; }
  void Log(const QString& line) override {
    Logs << line;
    if (OnLog) OnLog();
  }
};

// An installation in a test folder: prefix/lib/brenlow with the registration under prefix/share.
struct TFakeInstallation {
  // Canonical, so that no symbolic link in the temporary folder's own path is left in the strings
  // below. Members are initialised in the order they are declared, and each of the next ones is
  // built from one above it, so this order has to stay.
  std::string Root = fs::canonical(TempDir("uninstall")).string();
  std::string Prefix = Root + "/prefix";
  std::string Dir = Prefix + "/lib/brenlow";
  std::string Desktop = Prefix + "/share/applications/brenlow.desktop";
  std::string Icon = Prefix + "/share/icons/hicolor/48x48/apps/brenlow.png";

  // Leaves out Uninstall.txt on purpose: each test writes its own, and the case of the missing
  // list depends on there being none.
  TFakeInstallation() {
    WriteTestFile(Desktop);
    WriteTestFile(Icon);
    fs::create_directories(Dir);
  }
  void WriteList(const std::string& text) const { WriteTestFile(Dir + "/Uninstall.txt", text); }
  // Gives a path without creating the file. The default name differs from "Uninstall", so a run
  // under it is not held up by the question.
  std::string Program(const std::string& name = "Uninstall-copy") const { return Dir + "/" + name; }
};

// The settings the window reads its product page from, for one test.
class TSettingsFolder {
public:
  // The section is in lower case and its key is indented with spaces around "=", so a test that
  // expects the page also covers reading such a file. The variable is set for the whole process,
  // so the object has to live until the window has finished.
  explicit TSettingsFolder(const std::string& productPage) {
    const std::string dir = TempDir("settings");
    WriteTestFile(dir + "/Setup.ini", "[Setup]\nSound=1\n\n[links]\n productpage = " + productPage + "\n");
    ::setenv("BRENLOW_SETTINGS_DIR", dir.c_str(), 1);
  }
  // Without this a later test would still find a product page, and the one that expects no page to
  // be opened would fail.
  ~TSettingsFolder() { ::unsetenv("BRENLOW_SETTINGS_DIR"); }
};

// A copy of what the form showed, because the form is gone once RunUninstaller returns. ExitCode
// and VisibleAfter start with values that the tests of a completed run would reject.
struct TRun {
  bool Started = false;
  int ExitCode = -1;
  bool Finished = false;
  bool VisibleAfter = true;
  int Maximum = 0, Value = 0;
  QString FirstLabel, LastLabel;
  QStringList ListLines;
};

// FormCreate, show, the timer's tick (the whole work, without pauses).
TRun RunUninstaller(TRecordingUi& ui, const std::string& programFile,
                    const std::function<void(TForm_Uninstall&)>& whileWorking = {}) {
  TRun run;
  TForm_Uninstall form(ui, programFile, "lib/brenlow", Registration);
  form.SetPauses({0, 0, 0});
  if (whileWorking) ui.OnLog = [&form, &whileWorking] { whileWorking(form); };
  // A spy records just the signals sent after it was made, so it has to be in place before
  // FormCreate and the work.
  QSignalSpy finished(&form, &TForm_Uninstall::Finished);
  run.Started = form.FormCreate();
  // Label and list are read before the work starts, since the label changes while files are
  // removed; LastLabel takes its final text.
  run.FirstLabel = form.Label30->text();
  for (int i = 0; i < form.ListBox1->count(); ++i) run.ListLines << form.ListBox1->item(i)->text();
  if (run.Started) {
    form.show();
    EXPECT_TRUE(form.Timer1->isActive());
    EXPECT_EQ(form.Timer1->interval(), 1000);
    // Called directly instead of waiting out the second. The work is done within this call, so
    // everything read below is the final state.
    form.Timer1Timer();
  }
  run.ExitCode = form.ExitCode();
  // Finished has to come exactly once and carry the exit code. The count is tested first because
  // front() on an empty spy is not allowed; a run that never started therefore gives false.
  run.Finished = finished.count() == 1 && finished.front().front().toInt() == run.ExitCode;
  run.VisibleAfter = form.isVisible();
  run.Maximum = form.ProgressBar1->maximum();
  run.Value = form.ProgressBar1->value();
  run.LastLabel = form.Label30->text();
  // The callback refers to the local form, while ui belongs to the caller and lives on; left set,
  // a later Log call would reach a destroyed form.
  ui.OnLog = nullptr;
  return run;
}

TEST(UninstallWindow, ShowsTheTextsOfTheUninstaller) {
  TFakeInstallation install;
  install.WriteList("Brenlow Uninstall\n");
  TRecordingUi ui;
  TForm_Uninstall form(ui, install.Program(), "lib/brenlow", Registration);
  ASSERT_TRUE(form.FormCreate());
  EXPECT_EQ(form.windowTitle(), "Brenlow Uninstall");
  QStringList texts;
  for (const QLabel* label : form.findChildren<QLabel*>()) texts << label->text();
  for (const char* text : {"Uninstall Status", "Please wait while Brenlow is removed from your computer.",
                           "Uninstall Brenlow..."})
    EXPECT_TRUE(texts.contains(text)) << text;
  EXPECT_EQ(form.findChild<QLabel*>("Label30")->text(), QString::fromStdString(install.Dir + "/"));
  EXPECT_NE(form.findChild<QProgressBar*>("ProgressBar1"), nullptr);
  EXPECT_EQ(form.CancelButton->text(), "Cancel");
  // The form has not been shown, so isVisible would be false for every child. isVisibleTo asks
  // whether the list would appear once the form does.
  EXPECT_FALSE(form.findChild<QListWidget*>("ListBox1")->isVisibleTo(&form));
  // Equal minimum and maximum mean that the window cannot be resized.
  EXPECT_EQ(form.minimumSize(), form.maximumSize());
}

TEST(UninstallWindow, HandlesTheListInItsOrderAndPassesOverWhatFails) {
  TFakeInstallation install;
  const std::string& d = install.Dir;
  WriteTestFile(d + "/brenlow");
  // On POSIX systems removing a file needs write permission on its folder, not on the file, so
  // this one is expected to go like the others.
  WriteTestFile(d + "/readonly.dat", "x", 0444);
  WriteTestFile(d + "/data/format.dat");
  WriteTestFile(d + "/data/help/index.html");
  WriteTestFile(d + "/Output/my video.mp4");  // the user's: not listed
  WriteTestFile(d + "/a/keep.txt");           // the user's: not listed
  // The <SDIR> entry starts at a/b/c: c and b are empty and go, then keep.txt holds a.
  fs::create_directories(d + "/a/b/c");
  // The target is listed before the link, so the link already dangles when its turn comes. It must
  // be removed all the same, or the <DIR> entry for bin would find the folder occupied.
  MakeLink("../lib/brenlow/brenlow", install.Prefix + "/bin/brenlow");
  WriteTestFile(install.Root + "/outside.txt");
  // Files come before the folders that hold them, and data/help before data, because a folder is
  // removed only when it is empty. Output still holds the user's video, so its <DIR> entry has to
  // leave it alone.
  const std::string list = "Brenlow Uninstall\r\n" + d + "/brenlow\r\n" + d + "/readonly.dat\r\n" + d +
                           "/already-gone.txt\r\n" + install.Root + "/outside.txt\r\n" + install.Prefix +
                           "/bin/brenlow\r\n" + d + "/data/format.dat\r\n" + d + "/data/help/index.html\r\n<DIR>" +
                           d + "/data/help\r\n<DIR>" + d + "/data\r\n<DIR>" + d + "/Output\r\n<SDIR>" + d +
                           "/a/b/c\r\n<DIR>" + install.Prefix + "/bin\r\n";
  install.WriteList(list);
  TSettingsFolder settings("https://example.org/brenlow");

  TRecordingUi ui;
  // Starts as true so that the check below also fails if the callback never ran.
  bool closed = true;
  // The callback hangs on the log, so it fires at the one logged failure, outside.txt, with
  // entries still to come after it.
  const TRun run = RunUninstaller(ui, install.Program(), [&closed](TForm_Uninstall& form) {
    // Neither the close box nor "Cancel" stops the work halfway.
    closed = form.close();
    QTest::mouseClick(form.CancelButton, Qt::LeftButton);
  });

  ASSERT_TRUE(run.Started);
  EXPECT_TRUE(ui.Questions.isEmpty());  // a copy under another name does not ask
  // The header and twelve entries: seven files and five folders.
  EXPECT_EQ(run.ListLines.size(), 13);
  EXPECT_EQ(run.ListLines.front(), "Brenlow Uninstall");
  EXPECT_FALSE(closed);
  for (const std::string& gone : {d + "/brenlow", d + "/readonly.dat", d + "/data", install.Prefix + "/bin",
                                  d + "/a/b", install.Desktop, install.Icon})
    EXPECT_FALSE(PathExists(gone)) << gone;
  for (const std::string& kept : {d + "/Output/my video.mp4", d + "/a/keep.txt", install.Root + "/outside.txt",
                                  d + "/Uninstall.txt"})
    EXPECT_TRUE(PathExists(kept)) << kept;
  // The refused file outside the prefix is the one thing logged. A file that is already gone and a
  // folder that is not empty are passed over silently.
  EXPECT_EQ(ui.Logs.size(), 1);
  EXPECT_TRUE(ui.Logs.value(0).contains("outside.txt")) << ui.Logs.value(0).toStdString();
  // The bar counts entries, not lines: 12, without the header, and it reaches the end although
  // some entries removed nothing.
  EXPECT_EQ(run.Maximum, 12);
  EXPECT_EQ(run.Value, 12);
  // The last file entry of the list. The five folder entries after it, and the registration, do
  // not leave their names in the label.
  EXPECT_EQ(run.LastLabel, QString::fromStdString(d + "/data/help/index.html"));
  EXPECT_EQ(ui.Successes, QStringList{"Brenlow was successfully removed from your computer."});
  EXPECT_EQ(ui.Pages, QStringList{"https://example.org/brenlow"});
  EXPECT_TRUE(ui.Errors.isEmpty());
  EXPECT_TRUE(run.Finished);
  EXPECT_EQ(run.ExitCode, 0);
  EXPECT_FALSE(run.VisibleAfter);
}

TEST(UninstallWindow, SubDirsClimbsWhileTheFoldersAreEmpty) {
  struct TClimb {
    std::vector<std::string> Files;  // below the program folder, present before the work
    std::string Entry;               // below the program folder
    std::vector<std::string> Gone, Kept;
  };
  // Each case starts from the empty chain x/a/b/c and adds files that stop the climb. With
  // x/a/other, c and b go and a stays; with a file in c itself, nothing goes.
  const std::vector<TClimb> climbs = {
      {{}, "x/a/b/c", {"x/a/b/c", "x/a/b", "x/a", "x"}, {}},
      {{"x/a/other"}, "x/a/b/c", {"x/a/b/c", "x/a/b"}, {"x/a"}},
      {{"x/a/b/c/user.txt"}, "x/a/b/c", {}, {"x/a/b/c"}},
      {{"x/a/keep"}, "x/a/b/c/", {"x/a/b"}, {"x/a"}},  // a trailing separator, and the last folder already gone
  };
  for (const TClimb& climb : climbs) {
    TFakeInstallation install;
    fs::create_directories(install.Dir + "/x/a/b/c");
    for (const std::string& file : climb.Files) WriteTestFile(install.Dir + "/" + file);
    // back() needs an entry that is not empty, which holds for the whole table. Taking c away
    // beforehand makes the climb start at a folder that does not exist, and it still has to go on
    // to b.
    if (climb.Entry.back() == '/') fs::remove(install.Dir + "/x/a/b/c");
    install.WriteList("Brenlow Uninstall\n<SDIR>" + install.Dir + "/" + climb.Entry + "\n");
    TRecordingUi ui;
    ASSERT_TRUE(RunUninstaller(ui, install.Program()).Started);
    for (const std::string& gone : climb.Gone) EXPECT_FALSE(PathExists(install.Dir + "/" + gone)) << gone;
    for (const std::string& kept : climb.Kept) EXPECT_TRUE(PathExists(install.Dir + "/" + kept)) << kept;
    // The climb ends at the installation: the program folder holds the list, and the prefix stays anyway.
    EXPECT_TRUE(PathExists(install.Dir));
    // Meeting a folder that is not empty is the normal end of a climb, not a failure, so nothing
    // may be logged.
    EXPECT_TRUE(ui.Logs.isEmpty()) << ui.Logs.join("; ").toStdString();
  }
}

TEST(UninstallWindow, TheClimbStopsAtTheInstallationsPrefix) {
  TFakeInstallation install;
  WriteTestFile(install.Prefix + "/share/applications/other.desktop", "another program's");
  // The list file goes first, which leaves the program folder empty, so the first climb can take
  // it and lib. The icon is not listed: its folders can go only because the registration's files
  // are removed as well.
  install.WriteList("Brenlow Uninstall\n" + install.Dir + "/Uninstall.txt\n<SDIR>" + install.Dir + "\n<SDIR>" +
                    install.Prefix + "/share/icons/hicolor/48x48/apps\n");
  TRecordingUi ui;
  ASSERT_TRUE(RunUninstaller(ui, install.Program()).Started);
  EXPECT_FALSE(PathExists(install.Prefix + "/lib"));
  EXPECT_FALSE(PathExists(install.Prefix + "/share/icons"));
  // Another program's file keeps share/applications, and with it the prefix, in place.
  EXPECT_TRUE(PathExists(install.Prefix + "/share/applications/other.desktop"));
  EXPECT_TRUE(PathExists(install.Root));
  EXPECT_TRUE(ui.Logs.isEmpty()) << ui.Logs.join("; ").toStdString();
}

TEST(UninstallWindow, AListThatIsMissingOrNotOursRemovesNothing) {
  struct TBadList {
    const char* Name;
    std::function<void(const TFakeInstallation&)> Make;
  };
  // The case with the trailing space names the file "keep", so a header check that let it through
  // would show as a missing file. In the last case a folder stands where the list should be, which
  // can be opened by name but holds no text.
  const std::vector<TBadList> lists = {
      {"missing", [](const TFakeInstallation&) {}},
      {"empty", [](const TFakeInstallation& i) { i.WriteList(""); }},
      {"trailing space", [](const TFakeInstallation& i) { i.WriteList("Brenlow Uninstall \n" + i.Dir + "/keep\n"); }},
      {"a folder", [](const TFakeInstallation& i) { fs::create_directories(i.Dir + "/Uninstall.txt"); }},
  };
  for (const TBadList& bad : lists) {
    TFakeInstallation install;
    WriteTestFile(install.Dir + "/keep");
    bad.Make(install);
    TRecordingUi ui;
    const TRun run = RunUninstaller(ui, install.Program());
    EXPECT_FALSE(run.Started) << bad.Name;
    // A list that cannot be used ends with 1, unlike a question answered with no, which ends with
    // 0.
    EXPECT_EQ(run.ExitCode, 1) << bad.Name;
    EXPECT_EQ(ui.Errors, QStringList{"Uninstall error!"}) << bad.Name;
    EXPECT_TRUE(ui.Successes.isEmpty()) << bad.Name;
    EXPECT_TRUE(PathExists(install.Dir + "/keep")) << bad.Name;
    EXPECT_TRUE(PathExists(install.Desktop)) << bad.Name;
  }
}

TEST(UninstallWindow, AsksOnlyUnderItsOwnName) {
  struct TAsk {
    const char* Name;
    bool Answer;
    bool Asked, Removed;
  };
  // The name is compared exactly: neither "uninstall" nor "Uninstall.exe" asks. Their Answer is
  // false, yet the work goes ahead, which shows that the answer was never requested.
  const std::vector<TAsk> cases = {
      {"Uninstall", false, true, false},
      {"Uninstall", true, true, true},
      {"uninstall", false, false, true},
      {"Uninstall.exe", false, false, true},
  };
  for (const TAsk& c : cases) {
    TFakeInstallation install;
    WriteTestFile(install.Dir + "/brenlow");
    install.WriteList("Brenlow Uninstall\n" + install.Dir + "/brenlow\n");
    TRecordingUi ui;
    ui.Answer = c.Answer;
    const TRun run = RunUninstaller(ui, install.Program(c.Name));
    const std::string what = std::string(c.Name) + (c.Answer ? " yes" : " no");
    EXPECT_EQ(ui.Questions.size(), c.Asked ? 1 : 0) << what;
    if (c.Asked) {
      EXPECT_EQ(ui.Questions.front(), "Are you sure you want to completely remove Brenlow and all of it's components?");
    }
    // Answering no makes FormCreate return false, so the window is not shown and the timer's work
    // is not run.
    EXPECT_EQ(run.Started, c.Removed) << what;
    EXPECT_EQ(PathExists(install.Dir + "/brenlow"), !c.Removed) << what;
    EXPECT_EQ(PathExists(install.Desktop), !c.Removed) << what;
    EXPECT_EQ(ui.Successes.size(), c.Removed ? 1 : 0) << what;
    // Declining is a regular end: exit code 0 and no error message.
    EXPECT_EQ(run.ExitCode, 0) << what;
    EXPECT_TRUE(ui.Errors.isEmpty()) << what;
  }
}

TEST(UninstallWindow, OnlyTheFirstLineRemovesTheRegistrationAndSaysSo) {
  TFakeInstallation install;
  // A header without a line end gives a valid list with no entries, so the whole run still takes
  // place with nothing to remove but the registration.
  install.WriteList("Brenlow Uninstall");
  TRecordingUi ui;
  const TRun run = RunUninstaller(ui, install.Program());
  ASSERT_TRUE(run.Started);
  EXPECT_FALSE(PathExists(install.Desktop));
  EXPECT_FALSE(PathExists(install.Icon));
  EXPECT_TRUE(PathExists(install.Dir + "/Uninstall.txt"));  // not listed, so it stays
  EXPECT_EQ(ui.Successes.size(), 1);
  EXPECT_TRUE(ui.Pages.isEmpty());  // no product page set
  EXPECT_TRUE(run.Finished);
}

TEST(UninstallWindow, TheListAndTheUninstallerGoWhenTheyAreListed) {
  TFakeInstallation install;
  WriteTestFile(install.Program("Uninstall"));
  // The lines are already in the window when the work starts, so the list file can be removed
  // halfway through. The program folder comes before lib, which is empty only after it.
  install.WriteList("Brenlow Uninstall\n" + install.Program("Uninstall") + "\n" + install.Dir +
                    "/Uninstall.txt\n<DIR>" + install.Dir + "\n<DIR>" + install.Prefix + "/lib\n");
  TRecordingUi ui;
  // This name brings up the question; the recording user says yes unless told otherwise.
  const TRun run = RunUninstaller(ui, install.Program("Uninstall"));
  ASSERT_TRUE(run.Started);
  EXPECT_FALSE(PathExists(install.Prefix + "/lib"));
  EXPECT_EQ(ui.Successes.size(), 1);
  EXPECT_TRUE(run.Finished);
}

}  // namespace
