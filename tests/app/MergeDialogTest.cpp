// The merge dialog driven through its controls over the real main window, and the task list rebuilt from its
// result: naming, merging and splitting, the files of an item and their order, renaming in place, dragging
// between the lists, and the merge tasks with their members.
#include <memory>

#include <QApplication>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "MergeTestSupport.h"
#include "app/TaskTreeModel.h"
#include "app/TaskTreeView.h"
#include "common/TestSupport.h"
#include "dialogs/MergeDialog.h"
#include "model/OutputSettings.h"

namespace {

using MergeDialog = TMergeTest;

// What the list shows and keeps of every task, for comparing the list before and after.
QStringList Describe(TForm1& form) {
  QStringList lines;
  for (int row = 0; row < form.TreeModel->TaskCount(); ++row) {
    const TTaskNode* task = form.TreeModel->TaskAt(row);
    const TTree& t = task->Data;
    lines << QString("%1 id=%2 merge=%3 [%4] %5 %6 %7 %8 check=%9 open=%10 video=%11 %12x%13")
                 .arg(QString::fromStdString(t.Caption))
                 .arg(t.TaskID)
                 .arg(t.IsMerge)
                 .arg(QString::fromStdString(t.DurationText), QString::fromStdString(t.ProfileName),
                      QString::fromStdString(t.EstimatedSize), QString::fromStdString(t.State))
                 .arg(t.Duration)
                 .arg(task->Check)
                 .arg(form.TaskTree->isExpanded(form.TreeModel->IndexOf(task)))
                 .arg(t.HasVideo)
                 .arg(t.SourceWidth)
                 .arg(t.SourceHeight);
    for (const auto& child : task->Children) {
      lines << QString("  %1 [%2] %3").arg(QString::fromStdString(child->Data.Caption),
                                          QString::fromStdString(child->Data.DurationText),
                                          QString::fromStdString(child->Data.SizeText));
      for (const auto& line : child->Children) lines << "    " + QString::fromStdString(line->Data.Caption);
    }
  }
  return lines;
}

std::vector<int> MemberIds(const TTaskNode* merge) {
  std::vector<int> ids;
  for (const auto& child : merge->Children)
    if (child->IsMemberNode()) ids.push_back(child->Data.TaskID);
  return ids;
}

// Sends a drag of from's selected entries onto to: on the entry at row (in its upper or lower half), or below
// the entries when row is -1.
void Drop(TMergeList* from, TMergeList* to, int row, bool lowerHalf = false, QMimeData* data = nullptr) {
  std::unique_ptr<QMimeData> ownData(data ? data : from->DragData());
  QPoint at(5, to->viewport()->height() - 3);
  if (row >= 0) {
    const QRect place = to->visualItemRect(to->item(row));
    at = QPoint(place.center().x(), lowerHalf ? place.bottom() - 2 : place.top() + 2);
  }
  const Qt::DropActions actions = Qt::MoveAction | Qt::CopyAction;
  QDragEnterEvent enter(at, actions, ownData.get(), Qt::LeftButton, {});
  QApplication::sendEvent(to->viewport(), &enter);
  QDragMoveEvent move(at, actions, ownData.get(), Qt::LeftButton, {});
  QApplication::sendEvent(to->viewport(), &move);
  QDropEvent drop(QPointF(at), actions, ownData.get(), Qt::LeftButton, {});
  QApplication::sendEvent(to->viewport(), &drop);
}

TEST_F(MergeDialog, NewItemsAreNamedByACounterThatSkipsNamesInUse) {
  ASSERT_EQ(Add({"h264_aac.mp4", "mpeg4_mp3.avi", "flv1_mp3.flv", "audio.mp3", "audio.wav", "wmv2_wma.asf"}), 6);
  // "Merge" is there once something was selected, and stays while the list holds tasks.
  EXPECT_TRUE(Form().MergeButton->isEnabled());
  Form().TaskTree->selectionModel()->clearSelection();
  Settle();
  EXPECT_TRUE(Form().MergeButton->isEnabled());
  EXPECT_TRUE(Form().MergeAction->isEnabled());
  const int firstNewId = Form().TaskIdCounter;

  ASSERT_TRUE(WithMergeDialog([&](TForm_Merge& d) {
    // Every task is a single file, shown by its path and kept with its TaskID; every command is off.
    EXPECT_EQ(d.FileList->count(), 6);
    EXPECT_EQ(d.FileList->item(0)->text(), Fixture("h264_aac.mp4"));
    EXPECT_EQ(d.FileList->Ids(), (QList<int>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(d.ItemList->count(), 0);
    EXPECT_EQ(d.CurrentItem(), -1);
    for (QAbstractButton* b : std::initializer_list<QAbstractButton*>{d.MergeButton, d.SplitButton, d.UpButton,
                                                                       d.DownButton, d.AddToItemButton,
                                                                       d.RemoveFromItemButton})
      EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();

    ClickIds(d.FileList, {1});
    EXPECT_FALSE(d.MergeButton->isEnabled());  // one file makes no item
    ClickIds(d.FileList, {2, 0});
    ASSERT_TRUE(d.MergeButton->isEnabled());
    Click(d.MergeButton);
    // The files went over in list order; the item took the next TaskID.
    EXPECT_EQ(d.ItemList->Texts(), QStringList{"Merged Item 1"});
    EXPECT_EQ(d.ItemList->IdAt(0), firstNewId);
    EXPECT_EQ(Form().TaskIdCounter, firstNewId + 1);
    EXPECT_EQ(d.ItemFileList->Ids(), (QList<int>{0, 2}));
    EXPECT_EQ(d.MergeGroupIds, (QList<QList<int>>{{0, 2}}));
    EXPECT_EQ(d.MergeGroupFiles, (QList<QStringList>{{Fixture("h264_aac.mp4"), Fixture("flv1_mp3.flv")}}));
    EXPECT_EQ(d.FileList->Ids(), (QList<int>{1, 3, 4, 5}));
    EXPECT_EQ(d.CurrentItem(), 0);
    EXPECT_TRUE(d.SplitButton->isEnabled());
    EXPECT_FALSE(d.MergeButton->isEnabled());

    // The user gives the first item the name the counter would give next: the next item skips it.
    Rename(d, "Merged Item 2");
    EXPECT_EQ(d.ItemList->Texts(), QStringList{"Merged Item 2"});
    ClickIds(d.FileList, {3, 4});
    Click(d.MergeButton);
    EXPECT_EQ(d.ItemList->Texts(), (QStringList{"Merged Item 2", "Merged Item 3"}));
    EXPECT_EQ(d.CurrentItem(), 1);
    EXPECT_EQ(d.ItemFileList->Ids(), (QList<int>{3, 4}));
    Click(d.CancelButton);
  }));
  // Cancel changes nothing in the list.
  ASSERT_EQ(TaskCount(), 6);
  for (int row = 0; row < 6; ++row) {
    EXPECT_EQ(Task(row)->Data.TaskID, row);
    EXPECT_FALSE(Task(row)->Data.IsMerge);
  }

  // The counter lives as long as the program; the dialog (here from the Tools menu) starts empty of items
  // again.
  ASSERT_TRUE(WithMergeDialog(
      [&](TForm_Merge& d) {
        EXPECT_EQ(d.ItemList->count(), 0);
        EXPECT_EQ(d.FileList->count(), 6);
        ClickIds(d.FileList, {0, 5});
        Click(d.MergeButton);
        EXPECT_EQ(d.ItemList->Texts(), QStringList{"Merged Item 4"});
        Click(d.CancelButton);
      },
      true));
}

TEST_F(MergeDialog, AnItemKeepsTwoFilesInTheOrderChosenAndSplitGivesThemBack) {
  ASSERT_EQ(Add({"h264_aac.mp4", "mpeg4_mp3.avi", "flv1_mp3.flv", "audio.mp3", "audio.wav"}), 5);
  ASSERT_TRUE(WithMergeDialog([&](TForm_Merge& d) {
    ClickIds(d.FileList, {0, 1});
    Click(d.MergeButton);

    // Two files: neither may leave. The first cannot go up.
    ClickRow(d.ItemFileList, 0);
    EXPECT_FALSE(d.RemoveFromItemButton->isEnabled());
    EXPECT_FALSE(d.UpButton->isEnabled());
    EXPECT_TRUE(d.DownButton->isEnabled());
    EXPECT_FALSE(d.SplitButton->isEnabled());
    EXPECT_FALSE(d.MergeButton->isEnabled());
    EXPECT_FALSE(d.AddToItemButton->isEnabled());
    Click(d.RemoveFromItemButton);
    Click(d.UpButton);
    EXPECT_EQ(d.ItemFileList->Ids(), (QList<int>{0, 1}));

    // Down: the file moves, the selection with it, and the last cannot go further down.
    Click(d.DownButton);
    EXPECT_EQ(d.ItemFileList->Ids(), (QList<int>{1, 0}));
    EXPECT_EQ(d.MergeGroupIds[0], (QList<int>{1, 0}));
    EXPECT_EQ(d.MergeGroupFiles[0], (QStringList{Fixture("mpeg4_mp3.avi"), Fixture("h264_aac.mp4")}));
    EXPECT_EQ(d.ItemFileList->SelectedRows(), QList<int>{1});
    EXPECT_TRUE(d.UpButton->isEnabled());
    EXPECT_FALSE(d.DownButton->isEnabled());
    Click(d.DownButton);
    EXPECT_EQ(d.ItemFileList->Ids(), (QList<int>{1, 0}));
    Click(d.UpButton);
    EXPECT_EQ(d.ItemFileList->Ids(), (QList<int>{0, 1}));
    EXPECT_FALSE(d.UpButton->isEnabled());

    // A third file, added to the item on show; the file after it in the left list is selected next.
    ClickIds(d.FileList, {3});
    EXPECT_TRUE(d.AddToItemButton->isEnabled());
    EXPECT_FALSE(d.UpButton->isEnabled());
    EXPECT_FALSE(d.RemoveFromItemButton->isEnabled());
    Click(d.AddToItemButton);
    EXPECT_EQ(d.ItemFileList->Ids(), (QList<int>{0, 1, 3}));
    EXPECT_EQ(d.MergeGroupIds[0], (QList<int>{0, 1, 3}));
    EXPECT_EQ(d.FileList->Ids(), (QList<int>{2, 4}));
    EXPECT_EQ(d.FileList->SelectedRows(), QList<int>{1});

    // Of three one may leave; then the item is down to two again.
    ClickRow(d.ItemFileList, 1);
    EXPECT_TRUE(d.RemoveFromItemButton->isEnabled());
    EXPECT_TRUE(d.UpButton->isEnabled());
    EXPECT_TRUE(d.DownButton->isEnabled());
    EXPECT_TRUE(d.FileList->SelectedRows().isEmpty());
    Click(d.RemoveFromItemButton);
    EXPECT_EQ(d.ItemFileList->Ids(), (QList<int>{0, 3}));
    EXPECT_EQ(d.MergeGroupIds[0], (QList<int>{0, 3}));
    EXPECT_EQ(d.FileList->Ids(), (QList<int>{2, 4, 1}));
    EXPECT_FALSE(d.RemoveFromItemButton->isEnabled());
    EXPECT_EQ(d.ItemFileList->SelectedRows(), QList<int>{1});

    // The left list has the focus: everything that needs an item's file or a merged item is off.
    ClickIds(d.FileList, {2});
    EXPECT_TRUE(d.ItemList->SelectedRows().isEmpty());
    EXPECT_TRUE(d.ItemFileList->SelectedRows().isEmpty());
    EXPECT_FALSE(d.SplitButton->isEnabled());
    EXPECT_FALSE(d.UpButton->isEnabled());

    // Split: both files back at the end of the left list with their identifiers.
    ClickRow(d.ItemList, 0);
    EXPECT_TRUE(d.SplitButton->isEnabled());
    EXPECT_TRUE(d.FileList->SelectedRows().isEmpty());
    Click(d.SplitButton);
    EXPECT_EQ(d.FileList->Ids(), (QList<int>{2, 4, 1, 0, 3}));
    EXPECT_EQ(d.FileList->item(3)->text(), Fixture("h264_aac.mp4"));
    EXPECT_EQ(d.ItemList->count(), 0);
    EXPECT_EQ(d.ItemFileList->count(), 0);
    EXPECT_TRUE(d.MergeGroupFiles.isEmpty());
    EXPECT_TRUE(d.MergeGroupIds.isEmpty());
    EXPECT_EQ(d.CurrentItem(), -1);
    EXPECT_FALSE(d.SplitButton->isEnabled());
    Click(d.OKButton);
  }));
  // Nothing was merged in the end: the list is as it was.
  ASSERT_EQ(TaskCount(), 5);
  for (int row = 0; row < 5; ++row) EXPECT_EQ(Task(row)->Data.TaskID, row);
}

TEST_F(MergeDialog, AMergedItemIsRenamedInPlace) {
  ASSERT_EQ(Add({"h264_aac.mp4", "mpeg4_mp3.avi", "flv1_mp3.flv"}), 3);
  enum TStart { stF2, stEnter, stDoubleClick };
  struct TCase {
    TStart Start;
    QString Typed;
    int EndKey;  // 0: a click in the left list
    QString Name;
  };
  const TCase cases[] = {
      {stF2, "Holiday", Qt::Key_Return, "Holiday"},
      {stEnter, "Trip", Qt::Key_Down, "Trip"},
      {stDoubleClick, "Hike", Qt::Key_Up, "Hike"},
      {stF2, "", Qt::Key_Enter, ""},  // taken as typed, empty or not
      {stF2, "Not taken", Qt::Key_Escape, ""},
      {stF2, "Beach", 0, "Beach"},  // the edit loses the focus
  };
  ASSERT_TRUE(WithMergeDialog([&](TForm_Merge& d) {
    ClickIds(d.FileList, {0, 1});
    Click(d.MergeButton);
    for (const TCase& c : cases) {
      SCOPED_TRACE(c.Typed.toStdString());
      ClickRow(d.ItemList, 0);
      const QRect place = d.ItemList->visualItemRect(d.ItemList->item(0));
      if (c.Start == stF2) QTest::keyClick(d.ItemList, Qt::Key_F2);
      if (c.Start == stEnter) QTest::keyClick(d.ItemList, Qt::Key_Return);
      if (c.Start == stDoubleClick) QTest::mouseDClick(d.ItemList->viewport(), Qt::LeftButton, {}, place.center());
      ASSERT_TRUE(d.RenameEdit->isVisible());
      // Over the item, as wide as the list less 3 pixels, as high as the item less 2.
      EXPECT_EQ(d.RenameEdit->geometry(),
                QRect(place.left(), place.top(), d.ItemList->viewport()->width() - 3, place.height() - 2));
      EXPECT_EQ(d.RenameEdit->text(), d.ItemList->item(0)->text());
      // The old name selected and typed over (or deleted).
      d.RenameEdit->selectAll();
      QTest::keyClick(d.RenameEdit, Qt::Key_Backspace);
      QTest::keyClicks(d.RenameEdit, c.Typed);
      if (c.EndKey)
        QTest::keyClick(d.RenameEdit, static_cast<Qt::Key>(c.EndKey));
      else
        ClickIds(d.FileList, {2});
      EXPECT_FALSE(d.RenameEdit->isVisible());
      EXPECT_EQ(d.ItemList->item(0)->text(), c.Name);
      // Keys that end the editing do not close the dialog.
      EXPECT_TRUE(d.isVisible());
    }
    // A name being typed when OK is pressed counts.
    ClickRow(d.ItemList, 0);
    QTest::keyClick(d.ItemList, Qt::Key_F2);
    d.RenameEdit->selectAll();
    QTest::keyClicks(d.RenameEdit, "Party");
    Click(d.OKButton);
  }));
  ASSERT_EQ(TaskCount(), 2);
  EXPECT_EQ(Task(1)->Data.SourceFile, "Party");
  EXPECT_EQ(Task(1)->Data.OutputName, "Party");
  EXPECT_EQ(Task(1)->Data.Caption, "Party");
}

TEST_F(MergeDialog, FilesAreDraggedBetweenTheListsUnderTheButtonsRules) {
  ASSERT_EQ(Add({"h264_aac.mp4", "mpeg4_mp3.avi", "flv1_mp3.flv", "audio.mp3", "audio.wav", "wmv2_wma.asf"}), 6);
  ASSERT_TRUE(WithMergeDialog([&](TForm_Merge& d) {
    // One file dropped on the free part of the item list makes nothing; two make an item.
    ClickIds(d.FileList, {0});
    Drop(d.FileList, d.ItemList, -1);
    EXPECT_EQ(d.ItemList->count(), 0);
    ClickIds(d.FileList, {0, 1});
    Drop(d.FileList, d.ItemList, -1);
    ASSERT_EQ(d.ItemList->Texts(), QStringList{"Merged Item 1"});
    EXPECT_EQ(d.MergeGroupIds[0], (QList<int>{0, 1}));

    // Onto the item: added to it.
    ClickIds(d.FileList, {2});
    Drop(d.FileList, d.ItemList, 0);
    EXPECT_EQ(d.MergeGroupIds[0], (QList<int>{0, 1, 2}));
    EXPECT_EQ(d.CurrentItem(), 0);
    // Onto the item's first file: in front of it.
    ClickIds(d.FileList, {3});
    Drop(d.FileList, d.ItemFileList, 0);
    EXPECT_EQ(d.MergeGroupIds[0], (QList<int>{3, 0, 1, 2}));
    EXPECT_EQ(d.ItemFileList->SelectedRows(), QList<int>{0});
    // Inside the item's files: onto the lower half of the last, after it.
    Drop(d.ItemFileList, d.ItemFileList, 3, true);
    EXPECT_EQ(d.MergeGroupIds[0], (QList<int>{0, 1, 2, 3}));
    // Out of the item while it keeps two files.
    Drop(d.ItemFileList, d.FileList, -1);
    EXPECT_EQ(d.MergeGroupIds[0], (QList<int>{0, 1, 2}));
    ClickRow(d.ItemFileList, 0);
    Drop(d.ItemFileList, d.FileList, -1);
    ClickRow(d.ItemFileList, 0);
    Drop(d.ItemFileList, d.FileList, -1);
    EXPECT_EQ(d.MergeGroupIds[0], (QList<int>{1, 2}));
    EXPECT_EQ(d.FileList->Ids(), (QList<int>{4, 5, 3, 0}));

    // Nothing from elsewhere is taken: other data, or the lists of another merge dialog.
    auto* text = new QMimeData;
    text->setText("a file");
    ClickIds(d.FileList, {4, 5});
    Drop(d.FileList, d.ItemList, -1, false, text);
    TForm_Merge other(nullptr);
    other.AddSingleFile("/elsewhere.mp4", 99);
    other.FileList->item(0)->setSelected(true);
    Drop(other.FileList, d.ItemList, -1);
    EXPECT_EQ(d.ItemList->count(), 1);
    EXPECT_EQ(d.FileList->Ids(), (QList<int>{4, 5, 3, 0}));

    // The item dropped on the left list is split.
    ClickRow(d.ItemList, 0);
    Drop(d.ItemList, d.FileList, -1);
    EXPECT_EQ(d.ItemList->count(), 0);
    EXPECT_EQ(d.FileList->Ids(), (QList<int>{4, 5, 3, 0, 1, 2}));
    Click(d.CancelButton);
  }));
}

TEST_F(MergeDialog, MergedItemsBecomeMergeTasksWithTheirMembers) {
  ASSERT_EQ(Add({"tiny_h264_aac.mp4", "h264_aac.mp4", "audio.mp3", "audio.wav", "flv1_mp3.flv"}), 5);
  std::vector<TTree> sources;
  for (int row = 0; row < 5; ++row) sources.push_back(Task(row)->Data);
  const int itemId = Form().TaskIdCounter;
  MergeTasks({{0, 1}, {2, 3}});

  // The file in no item stays where it was, untouched; the merge tasks follow it.
  ASSERT_EQ(TaskCount(), 3);
  EXPECT_EQ(Task(0)->Data.TaskID, 4);
  EXPECT_FALSE(Task(0)->Data.IsMerge);
  const TTaskNode* video = Task(1);
  const TTaskNode* sound = Task(2);
  const TTree& v = video->Data;
  EXPECT_TRUE(v.IsMerge);
  EXPECT_EQ(v.TaskID, itemId);
  EXPECT_EQ(sound->Data.TaskID, itemId + 1);
  EXPECT_EQ(v.SourceFile, "Merged Item 1");
  EXPECT_EQ(v.OutputName, "Merged Item 1");
  EXPECT_EQ(v.Caption, "Merged Item 1");
  EXPECT_EQ(v.Duration, sources[0].Duration + sources[1].Duration);
  EXPECT_EQ(v.DurationText, "00:00:03");
  EXPECT_TRUE(v.HasVideo);
  EXPECT_EQ(v.SourceWidth, 160);  // the first member's picture
  EXPECT_EQ(v.SourceHeight, 120);
  EXPECT_EQ(v.ProfileIndex, Form().CurrentProfile);  // a new item takes the current profile
  EXPECT_EQ(v.State, "Ready");
  EXPECT_EQ(v.EstimatedSize, EstimateSize(v, v.Duration));
  EXPECT_EQ(v.Volume, -1);
  EXPECT_EQ(video->Check, Qt::Checked);
  ASSERT_EQ(video->Children.size(), 2u);
  for (int k = 0; k < 2; ++k) {
    const TTaskNode* member = video->Children[static_cast<std::size_t>(k)].get();
    SCOPED_TRACE(member->Data.Caption);
    EXPECT_EQ(member->Data.SourceFile, sources[static_cast<std::size_t>(k)].SourceFile);
    EXPECT_EQ(member->Data.Caption, sources[static_cast<std::size_t>(k)].Caption);
    EXPECT_EQ(member->Data.DurationText, sources[static_cast<std::size_t>(k)].DurationText);
    EXPECT_EQ(member->Data.SizeText, sources[static_cast<std::size_t>(k)].SizeText);
    EXPECT_EQ(member->Data.Duration, sources[static_cast<std::size_t>(k)].Duration);
    EXPECT_TRUE(member->Data.HasVideo);
    EXPECT_TRUE(member->Data.HasAudio);
    EXPECT_EQ(member->Data.Volume, -1);
    EXPECT_FALSE(member->HasCheckBox);
    EXPECT_TRUE(member->IsMemberNode());
    EXPECT_GE(member->Data.TaskID, itemId + 2);  // members get new identifiers
  }
  EXPECT_NE(video->Children[0]->Data.TaskID, video->Children[1]->Data.TaskID);

  // Members without video make an item without video, whatever the item before had; the video profile does
  // not fit it.
  const TTree& s = sound->Data;
  EXPECT_FALSE(s.HasVideo);
  EXPECT_EQ(s.DurationText, "00:00:06");
  EXPECT_EQ(s.SourceWidth, 0);
  EXPECT_EQ(s.ProfileName, "---");
  EXPECT_EQ(s.State, "---");
  EXPECT_EQ(s.EstimatedSize, "---");
  // The last new item is selected: no profile, so no boxes.
  EXPECT_EQ(Form().SelectedTask(), sound);
  EXPECT_EQ(Form().VideoSizeBox->count(), 0);

  // The profile menu and the boxes work on a merge task as on any task.
  Form().SelectOnly(sound);
  Settle();
  ASSERT_GT(Form().ApplyProfile(ProfileIndex("MP3 Audio")), 0);
  Form().SuppressChange = false;
  EXPECT_EQ(s.ProfileName, "MP3 Audio");
  EXPECT_EQ(s.State, "Ready");
  EXPECT_EQ(s.EstimatedSize, EstimateSize(s, s.Duration));
  Form().SelectOnly(video);
  Settle();
  EXPECT_GT(Form().VideoSizeBox->count(), 0);
  EXPECT_EQ(Form().PreviewFile, QString::fromStdString(sources[0].SourceFile));  // its first member
}

TEST_F(MergeDialog, OkWithNoChangesLeavesTheTaskListAsItWas) {
  ASSERT_EQ(Add({"h264_aac.mp4", "mpeg4_mp3.avi", "audio.mp3", "flv1_mp3.flv", "audio.wav"}), 5);
  MergeTasks({{0, 1}, {2, 4}});
  ASSERT_EQ(TaskCount(), 3);
  // A merge task that was joined already, one switched off, one branch open, one with effects.
  Task(1)->Data.State = "Done";
  Form().TreeModel->SetCheck(Task(2), Qt::Unchecked);
  Form().TaskTree->expand(Form().TreeModel->IndexOf(Task(1)));
  TTree& effects = Task(2)->Data;
  effects.EffectOn = true;
  effects.Brightness = 20;
  effects.OldFilm = 3;
  TTree effect;
  effect.Caption = EffectNodeCaption;
  TTaskNode* effectNode = Form().TreeModel->AppendChild(Task(2), effect, true);
  for (const char* text : {"Brightness = 20", "Old Film = 3"}) {
    TTree line;
    line.Caption = text;
    Form().TreeModel->AppendChild(effectNode, line, false);
  }
  Settle();
  const QStringList before = Describe(Form());
  const std::vector<int> membersBefore = MemberIds(Task(1));

  SelectTasks({0});
  ASSERT_TRUE(WithMergeDialog([&](TForm_Merge& d) {
    EXPECT_EQ(d.ItemList->Texts(), (QStringList{"Merged Item 1", "Merged Item 2"}));
    EXPECT_EQ(d.FileList->count(), 1);
    EXPECT_EQ(d.MergeGroupIds[0], (QList<int>(membersBefore.begin(), membersBefore.end())));
    EXPECT_EQ(d.MergeGroupIds[1].size(), 2);  // the members, not the "Effect" node after them
    Click(d.OKButton);
  }));
  EXPECT_EQ(Describe(Form()), before);
  // The members themselves are made anew.
  for (int id : MemberIds(Task(1))) EXPECT_GT(id, membersBefore.back());
}

TEST_F(MergeDialog, AChangedItemIsToBeJoinedAgainAndSplitMembersComeBackAsTheyWere) {
  ASSERT_EQ(Add({"h264_aac.mp4", "mpeg4_mp3.avi", "flv1_mp3.flv", "wmv2_wma.asf"}), 4);
  MergeTasks({{0, 1, 2}});
  ASSERT_EQ(TaskCount(), 2);
  TTaskNode* merge = Task(1);
  merge->Data.State = "Done";
  const std::vector<int> members = MemberIds(merge);
  const int itemId = merge->Data.TaskID;
  const int counter = Form().TaskIdCounter;

  // One member out of the item: it is to be joined again, and keeps its own settings.
  merge->Data.Volume = 150;
  SelectTasks({0});
  ASSERT_TRUE(WithMergeDialog([&](TForm_Merge& d) {
    ClickRow(d.ItemList, 0);
    ClickRow(d.ItemFileList, 1);
    Click(d.RemoveFromItemButton);
    Click(d.OKButton);
  }));
  ASSERT_EQ(TaskCount(), 3);
  EXPECT_EQ(Task(1)->Data.TaskID, members[1]);  // the member that left, under the identifier it had
  EXPECT_EQ(Task(1)->Data.Caption, "mpeg4_mp3.avi");
  EXPECT_EQ(Task(1)->Data.DurationText, "00:00:02");
  EXPECT_EQ(Task(1)->Data.ProfileIndex, Form().CurrentProfile);
  merge = Task(2);
  EXPECT_EQ(merge->Data.TaskID, itemId);
  EXPECT_EQ(merge->Data.State, "Ready");
  EXPECT_EQ(merge->Data.Volume, 150);
  EXPECT_EQ(merge->Data.DurationText, "00:00:04");
  EXPECT_EQ(Form().TaskIdCounter, counter + 2);  // the two members' new identifiers only

  // Split: every member is a task again with its identifier of the moment, and no merge task is left.
  const std::vector<int> last = MemberIds(merge);
  SelectTasks({0});
  ASSERT_TRUE(WithMergeDialog([&](TForm_Merge& d) {
    ClickRow(d.ItemList, 0);
    Click(d.SplitButton);
    Click(d.OKButton);
  }));
  ASSERT_EQ(TaskCount(), 4);
  EXPECT_EQ(Task(2)->Data.TaskID, last[0]);
  EXPECT_EQ(Task(3)->Data.TaskID, last[1]);
  EXPECT_EQ(Task(2)->Data.Caption, "h264_aac.mp4");
  EXPECT_EQ(Task(3)->Data.Caption, "flv1_mp3.flv");
  for (int row = 0; row < 4; ++row) {
    EXPECT_FALSE(Task(row)->Data.IsMerge);
    EXPECT_EQ(Task(row)->Data.State, "Ready");
    EXPECT_EQ(Task(row)->Check, Qt::Checked);
  }
  EXPECT_EQ(Form().SelectedTask(), Task(3));  // the last one back is selected
}

TEST_F(MergeDialog, RemovingLeavesEveryItemTwoMembersAndItsTotalsFollow) {
  ASSERT_EQ(Add({"h264_aac.mp4", "mpeg4_mp3.avi", "flv1_mp3.flv", "audio.wav", "audio.mp3", "wmv2_wma.asf"}), 6);
  MergeTasks({{0, 1, 2, 3, 4}});
  ASSERT_EQ(TaskCount(), 2);
  TTaskNode* merge = Task(1);
  ASSERT_EQ(merge->Data.DurationText, "00:00:12");
  auto members = [&](const std::vector<int>& rows) {
    std::vector<const TTaskNode*> nodes;
    for (int row : rows) nodes.push_back(merge->Children[static_cast<std::size_t>(row)].get());
    return nodes;
  };
  auto captions = [&] {
    std::vector<std::string> names;
    for (const auto& child : merge->Children) names.push_back(child->Data.Caption);
    return names;
  };
  Form().TaskTree->expandAll();

  struct TCase {
    std::vector<int> Remove;  // member rows
    std::vector<std::string> Left;
    const char* Duration;
  };
  const TCase cases[] = {
      {{0, 1, 2, 3}, {"h264_aac.mp4", "mpeg4_mp3.avi", "flv1_mp3.flv", "audio.wav", "audio.mp3"}, "00:00:12"},
      {{0, 3}, {"mpeg4_mp3.avi", "flv1_mp3.flv", "audio.mp3"}, "00:00:07"},
      {{1, 2}, {"mpeg4_mp3.avi", "flv1_mp3.flv", "audio.mp3"}, "00:00:07"},  // one would be left
      {{1}, {"mpeg4_mp3.avi", "audio.mp3"}, "00:00:05"},
      {{0}, {"mpeg4_mp3.avi", "audio.mp3"}, "00:00:05"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Duration);
    SelectNodes(members(c.Remove));
    Click(Form().RemoveButton);
    Settle();
    EXPECT_EQ(captions(), c.Left);
    EXPECT_EQ(merge->Data.DurationText, c.Duration);
    EXPECT_EQ(merge->Data.EstimatedSize, EstimateSize(merge->Data, merge->Data.Duration));
  }
  EXPECT_EQ(merge->Data.SourceWidth, 320);

  // The merge task goes with its members, also when they are selected with it; "Merge" stays while tasks are
  // left, and goes with the last.
  SelectNodes({merge, merge->Children[0].get(), merge->Children[1].get()});
  Click(Form().RemoveButton);
  Settle();
  ASSERT_EQ(TaskCount(), 1);
  EXPECT_FALSE(Task(0)->Data.IsMerge);
  EXPECT_TRUE(Form().MergeButton->isEnabled());
  Form().Clear1Click();
  Settle();
  EXPECT_FALSE(Form().MergeButton->isEnabled());
  EXPECT_FALSE(Form().MergeAction->isEnabled());
}

}  // namespace
