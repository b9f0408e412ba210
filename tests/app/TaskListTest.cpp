// The task list driven through the real main window: adding files and folders, what each task records,
// selection, check boxes, removal and clearing, and the enabling of the controls after a repaint.
#include <filesystem>

#include <QAction>
#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QUrl>

#include "AppTestSupport.h"
#include "app/TaskTreeModel.h"
#include "app/TaskTreeView.h"
#include "common/TestSupport.h"
#include "ffbind/FFUtils.h"
#include "ffbind/MyUtils.h"

namespace fs = std::filesystem;

namespace {

using TaskList = TWindowTest;

// Data for a node that names no file: an edit node such as crop, effect or clip, or a line under
// one. The caption is all that is filled in, so it alone tells a crop node's data from an effect
// node's; tests pass the caption constants for edit nodes.
TTree Line(const std::string& caption) {
  TTree t;
  t.Caption = caption;
  return t;
}

// Data for a node that goes straight into the model without AddFiles. The file is not probed, so
// duration, streams and profile keep the defaults of TTree; just the path and its last part, as
// the caption, are set.
TTree Member(const std::string& file) {
  TTree t;
  t.SourceFile = file;
  t.Caption = fs::path(file).filename().string();
  return t;
}

// The three fixtures cover a video, plain sound and sound with a cover picture, all added in one
// call while a video profile is current.
TEST_F(TaskList, EachAddedFileBecomesAnExaminedTask) {
  ASSERT_EQ(Add({"h264_aac.mp4", "audio.mp3", "cover.mp3"}), 3);
  ASSERT_EQ(TaskCount(), 3);
  EXPECT_FALSE(Form().LogoPanel->isVisible());
  // The counter holds the next identifier to give out: three tasks took 0, 1 and 2.
  EXPECT_EQ(Form().TaskIdCounter, 3);

  const TTree& video = Task(0)->Data;
  EXPECT_EQ(video.SourceFile, FixturePath("h264_aac.mp4"));
  EXPECT_EQ(video.Caption, "h264_aac.mp4");
  EXPECT_EQ(video.OutputName, video.SourceFile);
  EXPECT_EQ(video.TaskID, 0);
  EXPECT_EQ(video.DurationText, "00:00:02");
  EXPECT_EQ(video.SizeText, FormatFileSize(FileSizeOf(video.SourceFile)));  // "90.36 KB": already upper case
  // Durations are in microseconds, so two seconds are 2e6. The 1e5 tolerance allows a tenth of a
  // second, as a stream need not end on a whole second.
  EXPECT_NEAR(static_cast<double>(video.Duration), 2e6, 1e5);
  EXPECT_TRUE(video.HasVideo);
  EXPECT_TRUE(video.HasAudio);
  EXPECT_EQ(video.SourceWidth, 320);
  EXPECT_EQ(video.SourceHeight, 240);
  EXPECT_EQ(video.Volume, -1);
  // The current profile (the catalogue's first, a video profile) was applied.
  EXPECT_EQ(video.ProfileIndex, Form().CurrentProfile);
  EXPECT_EQ(video.ProfileName, Form().Catalogue.Profiles[0].Name);
  EXPECT_EQ(video.State, "Ready");
  // Just the unit is checked here, since the figure itself depends on the catalogue's first
  // profile.
  EXPECT_NE(video.EstimatedSize.find(" MB"), std::string::npos);
  EXPECT_EQ(Task(0)->Check, Qt::Checked);

  // Sound files keep no profile when the current one is a video profile: a cover picture makes no video.
  for (int row : {1, 2}) {
    const TTree& audio = Task(row)->Data;
    SCOPED_TRACE(audio.Caption);
    EXPECT_FALSE(audio.HasVideo);
    EXPECT_TRUE(audio.HasAudio);
    EXPECT_EQ(audio.ProfileIndex, -1);
    EXPECT_EQ(audio.ProfileName, "---");
    EXPECT_EQ(audio.EstimatedSize, "---");
    EXPECT_EQ(audio.State, "---");
    EXPECT_EQ(audio.SourceWidth, 0);
  }
  // The last new task is the one selected, and it was loaded for preview.
  ASSERT_EQ(Form().SelectedNodes().size(), 1u);
  // Nodes are compared by address, so this asks for the very node in the last row, not for one
  // with equal data.
  EXPECT_EQ(Form().SelectedNodes()[0], Task(2));
  EXPECT_EQ(Form().PreviewFile, Fixture("cover.mp3"));
  EXPECT_EQ(Form().PreviewDurationLabel->text().toStdString(), TimeText(Task(2)->Data.Duration));
}

// Identity comes from TaskID, not from the path. Duplicates get their own identifiers both within
// one call (0 and 1) and in a later call (2), so SourceFile cannot serve as a key for a task.
TEST_F(TaskList, TheSameFileAddedAgainIsANewTask) {
  Add({"h264_aac.mp4", "h264_aac.mp4"});
  Add({"h264_aac.mp4"});
  ASSERT_EQ(TaskCount(), 3);
  EXPECT_EQ(Task(0)->Data.TaskID, 0);
  EXPECT_EQ(Task(1)->Data.TaskID, 1);
  EXPECT_EQ(Task(2)->Data.TaskID, 2);
  EXPECT_EQ(Task(2)->Data.SourceFile, Task(0)->Data.SourceFile);
}

// Three ways to fail, each followed by going on with the next file: content that is not media, a
// file of no bytes and a path that does not exist. The good file comes last, so a stop at the
// first failure would leave the list empty.
TEST_F(TaskList, FilesThatCannotBeOpenedAreSkippedWithALogLineOnly) {
  TMessageBoxAnswerer boxes;
  const QStringList files = {Fixture("not_media.txt"), Fixture("empty.mp4"), Fixture("no_such_file.mp4"),
                             Fixture("h264_aac.mp4")};
  // The result counts the tasks made, not the files given: four paths, three failures, one task.
  EXPECT_EQ(Form().AddFiles(files), 1);
  Settle();
  EXPECT_EQ(TaskCount(), 1);
  EXPECT_TRUE(boxes.Texts().isEmpty());
  // A text document has one block even when empty, and the first appended line fills it. Three
  // blocks therefore mean one line for each of the three skipped files.
  EXPECT_EQ(Form().HiddenLog->document()->blockCount(), 3);
  EXPECT_FALSE(Form().HiddenLog->isVisible());
  EXPECT_EQ(Task(0)->Data.TaskID, 0);  // a skipped file takes no identifier
}

// A raw H.264 stream has no container to state its length. The duration is then -1, and the size
// estimate is zero megabytes; "---" is what a task without a profile shows instead.
TEST_F(TaskList, AnUnknownDurationShowsNotAvailable) {
  ASSERT_EQ(Add({"noduration.h264"}), 1);
  const TTree& t = Task(0)->Data;
  EXPECT_EQ(t.DurationText, "N/A");
  EXPECT_EQ(t.Duration, -1);
  EXPECT_EQ(t.EstimatedSize, "0.00 MB");
}

TEST_F(TaskList, AddingKeepsTheWindowAliveWithABusyCursor) {
  int eventsDuringAdding = 0;
  bool busyWhileAdding = false;
  QTimer probe;
  // A timer with interval zero fires whenever the event loop gets a turn. AddFiles runs inside
  // this test's own call, so the probe can tick during it only if AddFiles handles events itself.
  probe.setInterval(0);
  QObject::connect(&probe, &QTimer::timeout, [&] {
    ++eventsDuringAdding;
    // The pointer is null while no override cursor is set, hence the check before shape(). The
    // flag keeps its value once true, so one tick under the wait cursor is enough.
    const QCursor* cursor = QApplication::overrideCursor();
    busyWhileAdding = busyWhileAdding || (cursor && cursor->shape() == Qt::WaitCursor);
  });
  probe.start();
  EXPECT_EQ(Form().AddFiles({Fixture("h264_aac.mp4"), Fixture("audio.wav"), Fixture("mpeg2_mp2.mpg")}), 3);
  probe.stop();
  EXPECT_GE(eventsDuringAdding, 3);  // window events between the files
  EXPECT_TRUE(busyWhileAdding);
  // Override cursors form a stack in Qt. A null here means each one pushed while adding was popped
  // again; one left over would keep the whole application showing as busy.
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  EXPECT_TRUE(Form().AddButton->isEnabled());
  EXPECT_FALSE(Form().SuppressChange);

  // Closing the window while files are added stops before the next file.
  int added = 0;
  // The close is queued now and runs the first time AddFiles handles events. The result of 0 below
  // shows that this happens before the first file becomes a task, and the three earlier tasks
  // stay.
  QTimer::singleShot(0, &Form(), [this] { Form().close(); });
  added = Form().AddFiles({Fixture("h264_aac.mp4"), Fixture("audio.wav"), Fixture("mpeg2_mp2.mpg")});
  EXPECT_EQ(added, 0);
  EXPECT_EQ(TaskCount(), 3);
}

TEST_F(TaskList, AddFolderTakesTheMediaExtensionsOfTheFolderItself) {
  const std::string dir = TempDir("folder");
  // Copies a fixture under a new name, making the parent folder first so that a name such as
  // "sub/e.mp4" works.
  const auto copy = [&](const std::string& fixture, const std::string& name) {
    fs::create_directories(fs::path(dir + "/" + name).parent_path());
    fs::copy_file(FixturePath(fixture), dir + "/" + name);
  };
  copy("h264_aac.mp4", "a.mp4");
  copy("audio.mp3", "b.mp");          // ".mp" is a piece of the extension text: taken
  copy("h264_aac.mp4", "c");           // no extension: never taken
  copy("h264_aac.mp4", "d.");          // an empty extension neither
  copy("h264_aac.mp4", ".hidden.mp4");  // names starting with "." are skipped
  copy("h264_aac.mp4", "sub/e.mp4");   // sub-folders are not searched
  copy("not_media.txt", "f.txt");      // not a media extension
  copy("not_media.txt", "g.MPG");      // a media extension (any case) that the probe cannot open
  fs::create_directories(dir + "/h.avi");  // a folder named like a file

  // The listing goes by name alone, so g.MPG belongs here although its content is text. The lists
  // are compared in order, which also fixes the order by name.
  QStringList expected = {QString::fromStdString(dir + "/a.mp4"), QString::fromStdString(dir + "/b.mp"),
                          QString::fromStdString(dir + "/g.MPG")};
  EXPECT_EQ(TForm1::MediaFilesInFolder(QString::fromStdString(dir)), expected);

  // Three files are listed, but g.MPG fails when it is opened, so two tasks are made.
  EXPECT_EQ(Form().AddFolder(QString::fromStdString(dir)), 2);
  Settle();
  ASSERT_EQ(TaskCount(), 2);
  EXPECT_EQ(Task(0)->Data.Caption, "a.mp4");
  EXPECT_EQ(Task(1)->Data.Caption, "b.mp");
  EXPECT_EQ(Form().HiddenLog->document()->blockCount(), 1);  // g.MPG
  // The last node added was selected and loaded.
  EXPECT_EQ(Form().PreviewFile, QString::fromStdString(dir + "/b.mp"));

  const std::string empty = TempDir("empty");
  EXPECT_EQ(Form().AddFolder(QString::fromStdString(empty)), 0);
  EXPECT_EQ(TaskCount(), 2);
}

TEST_F(TaskList, DroppedFilesAndFoldersAreAdded) {
  const std::string dir = TempDir("drop");
  fs::copy_file(FixturePath("audio.wav"), dir + "/x.wav");
  // The drag and drop events keep a pointer to this object and do not own it, so it has to outlive
  // both.
  QMimeData mime;
  mime.setUrls({QUrl::fromLocalFile(Fixture("h264_aac.mp4")), QUrl::fromLocalFile(QString::fromStdString(dir))});
  // In Qt a scroll area gets its mouse and drag events through its viewport, so that is where they
  // are sent.
  QWidget* viewport = Form().TaskTree->viewport();
  QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(viewport, &enter);
  EXPECT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(viewport, &drop);
  Settle();
  // One task for the file and one for the media file inside the folder, in the order of the URLs.
  ASSERT_EQ(TaskCount(), 2);
  EXPECT_EQ(Task(0)->Data.Caption, "h264_aac.mp4");
  EXPECT_EQ(Task(1)->Data.Caption, "x.wav");
}

TEST_F(TaskList, SelectingATaskLoadsItAndFillsTheBoxes) {
  Add({"h264_aac.mp4", "audio.mp3"});
  SelectTasks({0});
  EXPECT_EQ(Form().PreviewFile, Fixture("h264_aac.mp4"));
  EXPECT_EQ(Form().PreviewDurationLabel->text().toStdString(), TimeText(Task(0)->Data.Duration));
  EXPECT_TRUE(Form().AdvancedButton->isEnabled());
  EXPECT_GT(Form().VideoSizeBox->count(), 0);
  EXPECT_GT(Form().AudioBitrateBox->count(), 0);

  SelectTasks({1});  // no profile: nothing to set
  EXPECT_EQ(Form().PreviewFile, Fixture("audio.mp3"));
  EXPECT_FALSE(Form().AdvancedButton->isEnabled());
  EXPECT_EQ(Form().VideoSizeBox->count(), 0);
  EXPECT_EQ(Form().AudioBitrateBox->count(), 0);

  SelectTasks({0, 1});  // several: the selection change does nothing
  EXPECT_EQ(Form().PreviewFile, Fixture("audio.mp3"));

  SelectTasks({});
  EXPECT_TRUE(Form().PreviewFile.isEmpty());
  EXPECT_FALSE(Form().AdvancedButton->isEnabled());
}

TEST_F(TaskList, CheckBoxesOfEditNodesSwitchTheirEditsAndCheckAllOnlyTouchesTasks) {
  Add({"h264_aac.mp4", "mpeg4_mp3.avi"});
  TTaskNode* task = Task(0);
  // Node and flag are separate data: appending a crop node does not go through the edit itself, so
  // the test sets the flag and a value by hand to match.
  task->Data.CropOn = true;
  task->Data.CropLeft = 8;
  TTaskNode* crop = Form().TreeModel->AppendChild(task, Line(CropNodeCaption), true);
  TTaskNode* effect = Form().TreeModel->AppendChild(task, Line(EffectNodeCaption), true);
  task->Data.EffectOn = true;
  TTaskTreeModel& model = *Form().TreeModel;

  // Setting the check state role on the model is also what a Qt view does when the user clicks a
  // check box, so this takes the same path without needing the mouse.
  model.setData(model.IndexOf(crop), Qt::Unchecked, Qt::CheckStateRole);
  EXPECT_FALSE(task->Data.CropOn);
  EXPECT_EQ(task->Data.CropLeft, 8);  // the values stay; only their use is switched off
  model.setData(model.IndexOf(crop), Qt::Checked, Qt::CheckStateRole);
  EXPECT_TRUE(task->Data.CropOn);
  model.setData(model.IndexOf(effect), Qt::Unchecked, Qt::CheckStateRole);
  EXPECT_FALSE(task->Data.EffectOn);

  Form().UncheckAllAction->trigger();
  EXPECT_EQ(Task(0)->Check, Qt::Unchecked);
  EXPECT_EQ(Task(1)->Check, Qt::Unchecked);
  EXPECT_EQ(crop->Check, Qt::Checked);  // edit nodes are not task boxes
  EXPECT_TRUE(task->Data.CropOn);
  Form().CheckAllAction->trigger();
  EXPECT_EQ(Task(1)->Check, Qt::Checked);
}

TEST_F(TaskList, RemovingEditNodesSwitchesOffTheirEditsAndLinesAreOnlyDeselected) {
  Add({"h264_aac.mp4", "mpeg4_mp3.avi", "flv1_mp3.flv"});
  TTaskTreeModel& model = *Form().TreeModel;
  TTaskNode* effect = model.AppendChild(Task(0), Line(EffectNodeCaption), true);
  TTaskNode* brightness = model.AppendChild(effect, Line("Brightness = 10"), false);
  TTaskNode* clip = model.AppendChild(Task(1), Line(ClipNodeCaption), true);
  TTaskNode* start = model.AppendChild(clip, Line("StartTime = 00:00:01.000"), false);
  Task(0)->Data.EffectOn = true;
  Task(1)->Data.ClipOn = true;
  Form().TaskTree->expandAll();

  // A line alone is deselected, not removed.
  SelectNodes({start});
  Form().YCLButton_removeClick();
  Settle();
  EXPECT_EQ(clip->Children.size(), 1u);
  EXPECT_TRUE(Task(1)->Data.ClipOn);

  // A parent together with its own child, plus an edit node of another task. Removing the effect
  // takes the brightness line with it, so the removal must not touch that line again afterwards.
  SelectNodes({effect, brightness, clip});
  Form().YCLButton_removeClick();
  Settle();
  EXPECT_EQ(TaskCount(), 3);
  // Nodes are owned by their parent's Children, so effect, brightness, clip and start point at
  // destroyed nodes from here on and must not be used.
  EXPECT_TRUE(Task(0)->Children.empty());
  EXPECT_TRUE(Task(1)->Children.empty());
  EXPECT_FALSE(Task(0)->Data.EffectOn);
  EXPECT_FALSE(Task(1)->Data.ClipOn);
  // The last node of the list is selected afterwards, the time labels are reset.
  EXPECT_EQ(Form().FirstSelectedNode(), Task(2));
  EXPECT_EQ(Form().PreviewPositionLabel->text(), "00:00:00.000");

  // A task goes with its children, also when they were selected too.
  model.AppendChild(Task(2), Line(CropNodeCaption), true);
  SelectNodes({Task(2), Task(2)->Children[0].get()});
  Form().YCLButton_removeClick();
  Settle();
  EXPECT_EQ(TaskCount(), 2);
  EXPECT_EQ(Form().FirstSelectedNode(), Task(1));
}

TEST_F(TaskList, AMergeGroupKeepsAtLeastTwoMembers) {
  Add({"h264_aac.mp4"});
  TTaskTreeModel& model = *Form().TreeModel;
  TTree group;
  group.Caption = "Merge";
  group.IsMerge = true;
  // A merge group is a task at the top level, and its members are child nodes that each have a
  // source file, unlike the lines under an edit node.
  TTaskNode* merge = model.AppendTask(group);
  TTaskNode* first = model.AppendChild(merge, Member(FixturePath("h264_aac.mp4")), false);
  model.AppendChild(merge, Member(FixturePath("mpeg4_mp3.avi")), false);
  TTaskNode* effect = model.AppendChild(Task(0), Line(EffectNodeCaption), true);
  Task(0)->Data.EffectOn = true;
  Form().TaskTree->expandAll();

  // One of two members, with other nodes selected: nothing at all is removed or switched off.
  SelectNodes({effect, first});
  // Taking one of two members would leave one, so the whole request is refused, including the
  // effect node that could have gone by itself. The limit has to be checked before anything is
  // removed.
  Form().YCLButton_removeClick();
  Settle();
  EXPECT_EQ(merge->Children.size(), 2u);
  EXPECT_EQ(Task(0)->Children.size(), 1u);
  EXPECT_TRUE(Task(0)->Data.EffectOn);

  // Of three members one may go.
  model.AppendChild(merge, Member(FixturePath("flv1_mp3.flv")), false);
  // The pointer is still valid because the refused removal left the node in place. With three
  // members, taking one leaves two, which is allowed.
  SelectNodes({first});
  Form().YCLButton_removeClick();
  Settle();
  ASSERT_EQ(merge->Children.size(), 2u);
  // The members left keep their order and move up: the second file is now at index 0 and the third
  // at index 1.
  EXPECT_EQ(merge->Children[0]->Data.Caption, "mpeg4_mp3.avi");
  // Selecting a member previews the member's file; the group previews its first member.
  SelectNodes({merge->Children[1].get()});
  EXPECT_EQ(Form().PreviewFile, Fixture("flv1_mp3.flv"));
  SelectNodes({merge});
  EXPECT_EQ(Form().PreviewFile, Fixture("mpeg4_mp3.avi"));
}

TEST_F(TaskList, RemovingEverythingDisablesWhatNeedsASelection) {
  Add({"h264_aac.mp4", "audio.wav"});
  SelectTasks({0, 1});
  Form().RemoveAction->trigger();
  Settle();
  EXPECT_EQ(TaskCount(), 0);
  EXPECT_FALSE(Form().RemoveButton->isEnabled());
  EXPECT_FALSE(Form().RemoveAction->isEnabled());
  EXPECT_FALSE(Form().AdvancedButton->isEnabled());
  EXPECT_EQ(Form().VideoSizeBox->count(), 0);
  EXPECT_FALSE(Form().SuppressChange);
}

TEST_F(TaskList, ClearEmptiesTheListAndIdentifiersKeepCounting) {
  Add({"h264_aac.mp4", "audio.wav"});
  Form().ClearAction->trigger();
  Settle();
  EXPECT_EQ(TaskCount(), 0);
  EXPECT_TRUE(Form().LogoPanel->isVisible());
  EXPECT_FALSE(Form().AdvancedButton->isEnabled());
  Add({"h264_aac.mp4"});
  // The two cleared tasks had 0 and 1. Clearing does not reset the counter, so the new task cannot
  // be mistaken for one that is gone.
  EXPECT_EQ(Task(0)->Data.TaskID, 2);
}

TEST_F(TaskList, ControlsAreEnabledAfterEveryRepaint) {
  const auto enabled = [this](std::initializer_list<QAction*> actions) {
    for (QAction* a : actions)
      if (!a->isEnabled()) return false;
    return true;
  };
  TForm1& f = Form();
  EXPECT_FALSE(f.ClearAction->isEnabled());
  EXPECT_FALSE(f.SelectAllAction->isEnabled());
  EXPECT_FALSE(f.CheckAllAction->isEnabled());
  EXPECT_FALSE(f.RunButton->isEnabled());
  EXPECT_FALSE(f.AddProfileAction->isEnabled());

  Add({"audio.wav"});  // no profile: nothing is ready
  EXPECT_TRUE(enabled({f.ClearAction, f.SelectAllAction, f.CheckAllAction, f.PopupCheckAllAction, f.UncheckAllAction,
                       f.PopupUncheckAllAction}));
  EXPECT_TRUE(f.RemoveButton->isEnabled());
  EXPECT_TRUE(f.AddProfileAction->isEnabled());
  EXPECT_FALSE(f.RunButton->isEnabled());

  Add({"h264_aac.mp4"});  // a checked, ready task
  // Running needs a task that is both checked and ready. The sound file is checked but has no
  // profile, so it was not enough; the video, checked and with a profile, is.
  EXPECT_TRUE(f.RunButton->isEnabled());
  f.UncheckAllAction->trigger();
  Settle();
  EXPECT_FALSE(f.RunButton->isEnabled());
  f.CheckAllAction->trigger();
  Settle();
  EXPECT_TRUE(f.RunButton->isEnabled());

  // The tasks stay in the list and only the selection goes, so this separates the controls that
  // need a selection from those that need a task.
  SelectTasks({});
  EXPECT_FALSE(f.RemoveButton->isEnabled());
  EXPECT_FALSE(f.ProfileButton->isEnabled());
  EXPECT_FALSE(f.AddProfileAction->isEnabled());
  EXPECT_TRUE(f.PreviewFile.isEmpty());

  f.SelectAllAction->trigger();
  Settle();
  EXPECT_EQ(f.SelectedNodes().size(), 2u);
  EXPECT_TRUE(f.RemoveButton->isEnabled());
}

TEST_F(TaskList, ThePopUpMenuOffersNodeEntriesOnlyOnANode) {
  Add({"h264_aac.mp4"});
  const QRect row = Form().TaskTree->visualRect(Form().TreeModel->IndexOf(Task(0)));
  // visualRect gives viewport coordinates, and the menu takes its point in the same ones to find
  // the node under it.
  Form().Tree1GetPopupMenu(row.center());
  EXPECT_TRUE(Form().TreePopupMenu->isVisible());
  EXPECT_TRUE(Form().PopupChangeProfileAction->isEnabled());
  EXPECT_TRUE(Form().PopupRemoveAction->isEnabled());
  Form().TreePopupMenu->hide();

  // The list has a single row, so a point 100 pixels below it lies on no node. Entries that act on
  // the whole list stay enabled there.
  Form().Tree1GetPopupMenu(QPoint(row.center().x(), row.bottom() + 100));
  EXPECT_FALSE(Form().PopupChangeProfileAction->isEnabled());
  EXPECT_FALSE(Form().PopupRemoveAction->isEnabled());
  EXPECT_TRUE(Form().PopupClearAction->isEnabled());
  EXPECT_TRUE(Form().PopupCheckAllAction->isEnabled());
  EXPECT_TRUE(Form().PopupUncheckAllAction->isEnabled());
  Form().TreePopupMenu->hide();

  // "Clear" of the pop-up menu clears.
  Form().PopupClearAction->trigger();
  EXPECT_EQ(TaskCount(), 0);
}

TEST_F(TaskList, LinesUnderAnEditNodeNeverTakeTheFocus) {
  Add({"h264_aac.mp4"});
  TTaskTreeModel& model = *Form().TreeModel;
  TTaskNode* effect = model.AppendChild(Task(0), Line(EffectNodeCaption), true);
  TTaskNode* line = model.AppendChild(effect, Line("Blur = 3"), false);
  // A row under a collapsed parent has an empty visualRect, so the clicks below need the tree
  // expanded.
  Form().TaskTree->expandAll();
  Form().SelectOnly(effect);
  Settle();
  QItemSelectionModel* selection = Form().TaskTree->selectionModel();
  const QModelIndex effectIndex = model.IndexOf(effect);
  const QModelIndex lineIndex = model.IndexOf(line);

  // Asks for the line directly, without mouse or keys, so the rule has to hold for any change of
  // the current row: focus and selection return to the effect node.
  selection->setCurrentIndex(lineIndex, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  EXPECT_EQ(selection->currentIndex(), effectIndex);
  EXPECT_TRUE(selection->isSelected(effectIndex));

  // A click on the line changes nothing.
  Form().SelectOnly(effect);
  QTest::mouseClick(Form().TaskTree->viewport(), Qt::LeftButton, {}, Form().TaskTree->visualRect(lineIndex).center());
  EXPECT_EQ(selection->currentIndex(), effectIndex);
  EXPECT_FALSE(selection->isSelected(lineIndex));

  // The arrow keys step over it.
  TTaskNode* next = model.AppendTask(Member(FixturePath("audio.wav")));
  QTest::keyClick(Form().TaskTree, Qt::Key_Down);
  // The rows run effect, line, new task. One press of Down from the effect lands on the task, two
  // rows further.
  EXPECT_EQ(selection->currentIndex(), model.IndexOf(next));

  // A right click selects the row under the mouse.
  QTest::mouseClick(Form().TaskTree->viewport(), Qt::RightButton, {},
                    Form().TaskTree->visualRect(effectIndex).center());
  Form().TreePopupMenu->hide();
  // The key press had moved the current row to the new task, so the effect is selected again
  // because of the right click.
  EXPECT_TRUE(selection->isSelected(effectIndex));
}

}  // namespace
