#pragma once
// Support of the window tests of merging: the main window over a program folder of its own (so the temporary
// folder of merged items is the test's), the merge dialog driven through its controls while it is up, and
// what the joined files hold.
#include <functional>
#include <string>
#include <vector>

#include "RunTestSupport.h"

class QAbstractButton;
class TForm_Merge;
class TMergeList;

class TMergeTest : public TRunTest {
protected:
  void SetUp() override;

  // Presses "Merge" (or chooses Tools > Merge). While the dialog is up, during(dialog) runs; it must close the
  // dialog (OK or Cancel), a dialog left open is cancelled with a failure. Returns whether the dialog was shown.
  bool WithMergeDialog(const std::function<void(TForm_Merge&)>& during, bool fromToolsMenu = false);
  // Opens the dialog, makes one merged item of each group of tasks (by their rows in the task list as it
  // is when the dialog opens), named as given when a name is given, and presses OK.
  void MergeTasks(const std::vector<std::vector<int>>& groups, const std::vector<QString>& names = {});

  // The folder of the converted members of merged items.
  std::string MergeDir();

  // The user's doing in the dialog: clicks on the entries with these identifiers (the first plainly, the
  // others with Ctrl), on a button (a disabled one takes no click), and renaming the selected merged item
  // (F2, the name typed, Enter).
  static void ClickIds(TMergeList* list, const std::vector<int>& ids);
  static void ClickRow(TMergeList* list, int row);
  static void Click(QAbstractButton* button);
  static void Rename(TForm_Merge& dialog, const QString& name);

  // The length of a file in seconds, as ffprobe and as GStreamer read it (NaN when it cannot be read).
  static double ProbedSeconds(const std::string& file);
  static double DiscoveredSeconds(const std::string& file);
};
