// "Clip": the clip dialog over the selected task, and the task's clip and "Clip" node from its result.
#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QStyle>
#include <QToolButton>

#include "app/MainWindow.h"
#include "app/TaskTreeModel.h"
#include "app/TaskTreeView.h"
#include "dialogs/ClipDialog.h"
#include "model/OutputSettings.h"
#include "model/TextValues.h"
#include "player/Player.h"
#include "widgets/NamedObject.h"

// Puts a clip range on the selected task and shows it in the task tree. The button, the menu entry
// and the pop-up entry all end in button_clipClick, which hands the dialog a pointer to the task's
// record; on OK, ApplyClip recomputes the size estimate and rebuilds the child node.
// BuildClipButton must run before an entry is triggered or UpdateClipEnabled is called, since both
// use ClipButton.
QToolButton* TForm1::BuildClipButton(QWidget* parent) {
  ClipButton = Named(new QToolButton(parent), "button_clip");
  ClipButton->setText("Clip");
  ClipButton->setIcon(parent->style()->standardIcon(QStyle::SP_MediaSeekForward));
  ClipButton->setIconSize(QSize(32, 32));
  ClipButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  ClipButton->setAutoRaise(true);
  ClipButton->setEnabled(false);
  connect(ClipButton, &QToolButton::clicked, this, &TForm1::button_clipClick);
  return ClipButton;
}

void TForm1::BuildClipEntries() {
  QMenu* edit = menuBar()->findChild<QMenu*>("Edit1");
  ClipAction = edit->addAction("Clip");
  ClipAction->setObjectName("Clip1");
  ClipAction->setEnabled(false);
  // "Add Clip" stands after "Change Profile", before the separator.
  const QList<QAction*> entries = TreePopupMenu->actions();
  PopupClipAction = new QAction("Add Clip", TreePopupMenu);
  PopupClipAction->setObjectName("AddClip1");
  // The list was taken before the new action joined the menu, so entries[1] is the second old
  // entry and the new one lands between the two; with fewer than two, nullptr makes Qt append it.
  TreePopupMenu->insertAction(entries.size() > 1 ? entries[1] : nullptr, PopupClipAction);
  // UpdateClipEnabled does not touch the pop-up entry, so the button's state decides here whether
  // a trigger does something.
  auto whenEnabled = [this] {
    if (ClipButton->isEnabled()) button_clipClick();
  };
  connect(ClipAction, &QAction::triggered, this, whenEnabled);
  connect(PopupClipAction, &QAction::triggered, this, whenEnabled);
}

void TForm1::UpdateClipEnabled(bool anySelected) {
  const TTaskNode* task = anySelected ? SelectedTask() : nullptr;
  const bool on = task && !task->Data.IsMerge;
  ClipButton->setEnabled(on);
  ClipAction->setEnabled(on);
}

TForm_clip* TForm1::ClipDialog() {
  if (!Form_clip) Form_clip = new TForm_clip(*FFPlayer, this);
  return Form_clip;
}

bool TForm1::ClipDialogShown() const { return Form_clip && Form_clip->isVisible(); }

void TForm1::button_clipClick() {
  TTaskNode* task = SelectedTask();
  if (!task || task->Data.IsMerge) return;
  TForm_clip* dialog = ClipDialog();
  dialog->SetClip(QString::fromStdString(task->Data.SourceFile), &task->Data);
  YCLButton_stopClick();
  const int taskId = task->Data.TaskID;
  SetMainEnabled(false);
  const int result = dialog->exec();
  SetMainEnabled(true);
  // The task may not be gone meanwhile (the window was disabled), but it is looked up again to be sure.
  TTaskNode* same = TaskNodeById(taskId);
  // Only the pointers are compared, so a task removed during the dialog is not dereferenced.
  if (result == QDialog::Accepted && same == task) ApplyClip(task);
}

void TForm1::ApplyClip(TTaskNode* task) {
  TTree& data = task->Data;
  // Both ends at zero mean that no range was set; the task and its clip node are then left alone
  // here.
  if (data.ClipStart == 0 && data.ClipEnd == 0) return;
  data.ClipOn = true;
  data.EstimatedSize = EstimateSize(data, data.ClipEnd - data.ClipStart);
  for (const auto& child : task->Children)
    if (child->Data.Caption == ClipNodeCaption) {
      TreeModel->RemoveNode(child.get());
      // The loop has to end here, because the removal changes the list it walks.
      break;
    }
  TTree clip;
  clip.Caption = ClipNodeCaption;
  TTaskNode* node = TreeModel->AppendChild(task, clip, true);
  for (const std::string& line : {"StartTime = " + FormatDuration(data.ClipStart),
                                  "EndTime   = " + FormatDuration(data.ClipEnd),
                                  "TotalTime = " + FormatDuration(data.ClipEnd - data.ClipStart)}) {
    TTree text;
    text.Caption = line;
    TreeModel->AppendChild(node, text, false);
  }
  TreeModel->NodeChanged(task);
  SelectOnly(node);
  TaskTree->expand(TreeModel->IndexOf(node));
}
