#pragma once
// Support of the window tests: one QApplication for the test program (offscreen), a fixture that builds the
// real main window over a settings folder of its own, and an answerer for the modal message boxes.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// The controls the tests reach through the window.
#include <QAction>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

#include <gtest/gtest.h>

#include "app/MainWindow.h"
#include "model/TaskTestSupport.h"

struct TTaskNode;

// Readable failure messages for Qt texts.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

// Handles pending events a bounded number of times (repaints, queued calls). Never waits for a condition.
void Settle();
// Waits, handling events, until done() holds or timeoutMs passed; returns done().
bool WaitFor(const std::function<bool()>& done, int timeoutMs);
// The same without handling a single event (for code that must not let the window thread go on meanwhile).
bool WaitWithoutEvents(const std::function<bool()>& done, int timeoutMs);

// Watches for modal message boxes while it lives: records each box's text and detail text and answers it with
// the given button.
class TMessageBoxAnswerer {
public:
  explicit TMessageBoxAnswerer(QMessageBox::StandardButton answer = QMessageBox::Ok);
  ~TMessageBoxAnswerer();
  QStringList Texts() const { return *FTexts; }
  QStringList Details() const { return *FDetails; }  // one per box, empty when it has none
  void SetAnswer(QMessageBox::StandardButton answer) { *FAnswer = answer; }

private:
  std::shared_ptr<QStringList> FTexts;
  std::shared_ptr<QStringList> FDetails;
  std::shared_ptr<QMessageBox::StandardButton> FAnswer;
  QTimer* FTimer;
};

// Catches the addresses the program asks the desktop to open (web pages, mail links, files and folders)
// for the given schemes while it lives.
class TUrlRecorder : public QObject {
  Q_OBJECT
public:
  explicit TUrlRecorder(const QStringList& schemes);
  ~TUrlRecorder() override;
  QList<QUrl> Urls;
public slots:
  void Open(const QUrl& url) { Urls << url; }

private:
  QStringList FSchemes;
};

// Paths of a program in the build folder whose settings (and, when asked, data) live in a test's own folder.
// programDir: the program's own folder instead of the build folder (its default output folder is there).
TProgramPaths TestPaths(const std::string& settingsDir, const std::string& dataDir = "",
                        const std::string& programDir = "");
// Writes a text file (folders made as needed).
void WriteTextFile(const std::string& fileName, const std::string& text);
std::string ReadTextFile(const std::string& fileName);
// Writes a WAVE file of a twentieth of a second (8000 Hz, mono, 16 bits), every sample at level (silence by
// default).
void WriteShortWave(const std::string& fileName, std::int16_t level = 0);

// The main window over a fresh settings folder, shown offscreen.
class TWindowTest : public ::testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;

  // Builds the window (SetUp does it with an empty settings folder; a test may first write Setup.ini or a
  // catalogue and build again).
  void CreateForm(const std::string& dataDir = "");

  TForm1& Form() { return *FForm; }
  std::string SettingsDir;
  std::string ProgramDir;  // empty: the build folder
  std::string SetupIni() const { return SettingsDir + "/Setup.ini"; }

  // Adds fixture files through the window's add routine.
  int Add(const QStringList& fixtureNames);
  TTaskNode* Task(int row);
  int TaskCount();
  void SelectTasks(const std::vector<int>& rows);
  void SelectNodes(const std::vector<const TTaskNode*>& nodes);
  // Appends a merge task over a fixture file (with a picture) as the merge dialog leaves one, without members.
  TTaskNode* AppendMergeGroup(const std::string& fixtureName);
  // The profile item of a root ("R1") at a position, and its click.
  QAction* MenuItem(const QString& root, int position);
  void Choose(const QString& root, int position);
  // The position of a profile in the catalogue by its name.
  int ProfileIndex(const std::string& name);

private:
  std::unique_ptr<TForm1> FForm;
};

QString Fixture(const std::string& name);

// Acts in a modal dialog from inside its own wait: each time the dialog is shown, the next of the actions runs
// (once per showing). An action should close the dialog; one that leaves it open fails the test and the
// dialog is rejected. Stops acting when it goes.
class TDialogScript : public QObject {
  Q_OBJECT
public:
  TDialogScript(QWidget* dialog, std::vector<std::function<void()>> actions);
  ~TDialogScript() override;
  // How many of the actions have run.
  int Done() const { return FDone; }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void Act();
  QPointer<QWidget> FDialog;
  std::vector<std::function<void()>> FActions;
  int FDone = 0;
  bool FActed = false;  // in this showing of the dialog
  QTimer* FTimer;
};
