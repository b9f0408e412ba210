/*
 * Drives the merge dialog from within its modal event loop and measures the joined files with
 * command line tools. Pressing the button does not return until the dialog closes, so
 * WithMergeDialog starts a timer first and the timer's callback carries out the test's steps.
 * MergeTasks builds on this, and sends clicks and keys to the dialog's controls. The two length
 * readers give NaN on failure, which EXPECT_NEAR never accepts.
 */
#include "MergeTestSupport.h"

#include <cmath>
#include <cstdio>
#include <sstream>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QThread>

#include "app/TaskTreeModel.h"
#include "common/TestSupport.h"
#include "dialogs/MergeDialog.h"

void TMergeTest::SetUp() {
  // Set first, so that the base set-up already finds the test's own folder.
  ProgramDir = TempDir("program");
  TRunTest::SetUp();
}

std::string TMergeTest::MergeDir() { return Form().Paths.MergeDir(); }

bool TMergeTest::WithMergeDialog(const std::function<void(TForm_Merge&)>& during, bool fromToolsMenu) {
  bool shown = false;
  const int outerLoopLevel = QThread::currentThread()->loopLevel();
  QTimer poll;
  poll.setInterval(5);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    TForm_Merge* dialog = Form().Form_Merge;
    // Exactly one loop deeper means the dialog's own loop is running: a tick before it starts, or
    // inside a further loop opened above it, does nothing.
    if (shown || !dialog || !dialog->isVisible() || QThread::currentThread()->loopLevel() != outerLoopLevel + 1)
      return;
    shown = true;
    poll.stop();
    // As a window manager does with a modal dialog: it is the active window, so its lists take the focus.
    QApplication::setActiveWindow(dialog);
    during(*dialog);
    if (dialog->isVisible()) {
      ADD_FAILURE() << "the merge dialog was left open";
      dialog->reject();
    }
  });
  poll.start();
  if (fromToolsMenu)
    Form().MergeAction->trigger();
  else
    Click(Form().MergeButton);
  poll.stop();
  Settle();
  return shown;
}

void TMergeTest::MergeTasks(const std::vector<std::vector<int>>& groups, const std::vector<QString>& names) {
  // Rows become identifiers before the dialog opens, so a later group does not depend on where its
  // entries stand after earlier merges.
  std::vector<std::vector<int>> ids;
  for (const std::vector<int>& rows : groups) {
    ids.emplace_back();
    for (int row : rows) ids.back().push_back(Task(row)->Data.TaskID);
  }
  // Something selected, so that "Merge" is on.
  SelectTasks({0});
  ASSERT_TRUE(WithMergeDialog([&](TForm_Merge& dialog) {
    for (std::size_t g = 0; g < ids.size(); ++g) {
      ClickIds(dialog.FileList, ids[g]);
      Click(dialog.MergeButton);
      // Groups beyond the names keep the dialog's own name; an empty string is still a name and
      // clears the field.
      if (g < names.size()) Rename(dialog, names[g]);
    }
    Click(dialog.OKButton);
  }));
}

void TMergeTest::ClickIds(TMergeList* list, const std::vector<int>& ids) {
  bool first = true;
  for (int id : ids) {
    const int row = static_cast<int>(list->Ids().indexOf(id));
    // A failure here leaves only this function; the caller goes on to its next step.
    ASSERT_GE(row, 0) << "no entry with the identifier " << id;
    const QRect place = list->visualItemRect(list->item(row));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, first ? Qt::KeyboardModifiers() : Qt::ControlModifier,
                      place.center());
    first = false;
  }
}

void TMergeTest::ClickRow(TMergeList* list, int row) {
  ASSERT_GE(row, 0);
  ASSERT_LT(row, list->count());
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(row)).center());
}

void TMergeTest::Click(QAbstractButton* button) { QTest::mouseClick(button, Qt::LeftButton); }

void TMergeTest::Rename(TForm_Merge& dialog, const QString& name) {
  QTest::keyClick(dialog.ItemList, Qt::Key_F2);
  ASSERT_TRUE(dialog.RenameEdit->isVisible());
  dialog.RenameEdit->clear();
  QTest::keyClicks(dialog.RenameEdit, name);
  QTest::keyClick(dialog.RenameEdit, Qt::Key_Return);
}

double TMergeTest::ProbedSeconds(const std::string& file) {
  int status = -1;
  const std::string text =
      RunCommand("ffprobe -v error -show_entries format=duration -of csv=p=0 " + ShellQuote(file), &status);
  return status == 0 && !text.empty() ? std::stod(text) : NAN;
}

double TMergeTest::DiscoveredSeconds(const std::string& file) {
  int status = -1;
  std::istringstream lines(RunCommand("gst-discoverer-1.0 " + ShellQuote(file) + " 2>&1", &status));
  std::string line;
  while (std::getline(lines, line)) {
    int h = 0, m = 0;
    double s = 0;
    const std::size_t at = line.find("Duration: ");
    // The 10 skips "Duration: " itself: "0:01:02.5" after it reads as 0, 1 and 62.5 - 60 = 2.5,
    // giving 62.5 seconds.
    if (at != std::string::npos && std::sscanf(line.c_str() + at + 10, "%d:%d:%lf", &h, &m, &s) == 3)
      return status == 0 ? h * 3600 + m * 60 + s : NAN;
  }
  return NAN;
}
