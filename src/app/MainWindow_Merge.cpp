// Merging from the main window's side: the merge dialog is filled from the task list (the ordinary tasks as
// single files, the merge tasks as merged items with their members), and after OK the task list is rebuilt from
// its result. Merge tasks are always made anew from the dialog: their members get new identifiers each time,
// while a merge task that was there before keeps its own record (profile, settings, check box).
#include <algorithm>

#include <QAction>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QToolButton>

#include "app/MainWindow.h"
#include "app/TaskTreeModel.h"
#include "app/TaskTreeView.h"
#include "dialogs/MergeDialog.h"
#include "ffbind/FFLogger.h"
#include "model/ConversionRun.h"
#include "model/MergeTask.h"
#include "probe/AVProbe.h"
#include "widgets/MessageBoxes.h"

void TForm1::ConnectMergeSignals() {
  connect(MergeButton, &QToolButton::clicked, this, &TForm1::button_mergeClick);
  connect(MergeAction, &QAction::triggered, this, [this] {
    if (MergeButton->isEnabled()) button_mergeClick();
  });
}

void TForm1::SetMergeEnabled(bool enabled) {
  MergeButton->setEnabled(enabled);
  MergeAction->setEnabled(enabled);
}

TForm_Merge* TForm1::MergeDialog() {
  if (!Form_Merge) Form_Merge = new TForm_Merge([this] { return TaskIdCounter++; }, this);
  return Form_Merge;
}

void TForm1::button_mergeClick() {
  // Not while files are being added or a run is up: the list is not the user's to regroup then.
  if (FAdding || FRunning || FClosing) return;
  TaskTree->selectionModel()->clearSelection();
  TForm_Merge& dialog = *MergeDialog();
  dialog.ClearLists();
  SavedMergeTasks.clear();
  for (int row = 0; row < TreeModel->TaskCount(); ++row) {
    const TTaskNode* task = TreeModel->TaskAt(row);
    const TTree& t = task->Data;
    if (!t.IsMerge) {
      dialog.AddSingleFile(QString::fromStdString(t.SourceFile), t.TaskID);
      continue;
    }
    TSavedMergeTask saved;
    saved.Record = t;
    saved.Check = task->Check;
    saved.Expanded = TaskTree->isExpanded(TreeModel->IndexOf(task));
    QList<int> ids;
    for (const auto& child : task->Children) {
      if (child->Data.Caption == EffectNodeCaption) break;
      saved.Members << QString::fromStdString(child->Data.SourceFile);
      ids << child->Data.TaskID;
    }
    dialog.AddMergedItem(QString::fromStdString(t.SourceFile), t.TaskID, saved.Members, ids);
    SavedMergeTasks.push_back(std::move(saved));
  }
  if (dialog.exec() != QDialog::Accepted) return;
  ApplyMergeResult(dialog);
}

void TForm1::ApplyMergeResult(const TForm_Merge& dialog) {
  TBusyCursor busy;
  SuppressChange = true;
  FNewestTask = nullptr;

  // Every task that is not one of the dialog's single files goes: the merge tasks and the files now in merged
  // items. The single files found in the list are marked; those left over have come out of merged items.
  std::vector<TMergeFile> singles = dialog.SingleFiles();
  std::vector<bool> listed(singles.size(), false);
  FRemoving = true;
  for (int row = 0; row < TreeModel->TaskCount();) {
    TTaskNode* node = TreeModel->TaskAt(row);
    const auto found = std::find_if(singles.begin(), singles.end(),
                                    [&](const TMergeFile& f) { return f.TaskID == node->Data.TaskID; });
    if (found == singles.end()) {
      TreeModel->RemoveNode(node);
      continue;
    }
    listed[static_cast<std::size_t>(found - singles.begin())] = true;
    ++row;
  }
  FRemoving = false;

  // Files out of merged items are tasks again under the identifiers they had, even when they cannot be read
  // now: the user did not ask to lose them.
  for (std::size_t k = 0; k < singles.size(); ++k) {
    if (listed[k]) continue;
    TTree task = NewSourceTask(singles[k].TaskID, singles[k].Path.toStdString());
    std::string error;
    if (!ExamineSource(*FileProbe, task, error)) {
      HiddenLog->appendPlainText(QString::fromStdString(task.SourceFile + ": " + error));
      Logger().LogFormat(this, llInfo, "merge: %s cannot be read: %s", task.SourceFile.c_str(), error.c_str());
    }
    ShowLogoPanel(false);
    TTaskNode* node = TreeModel->AppendTask(std::move(task));
    SelectOnly(node);
    ApplyProfileTo(CurrentProfile, {node});
  }

  // Every merged item becomes a merge task, in the dialog's order.
  for (const TMergedItem& item : dialog.MergedItems()) {
    const std::string name = item.Name.toStdString();
    const auto saved = std::find_if(SavedMergeTasks.begin(), SavedMergeTasks.end(),
                                    [&](const TSavedMergeTask& s) { return s.Record.TaskID == item.TaskID; });
    const bool restored = saved != SavedMergeTasks.end();
    TTree merge = restored ? saved->Record : NewMergeTask(item.TaskID, name);
    if (restored) {
      merge.SourceFile = merge.OutputName = name;
      merge.Caption = MergedItemCaption(name);
      // Unchanged, it stays as it was (a joined item stays "Done"); with other files or another name it is to
      // be joined again once it has a profile.
      const bool changed = saved->Record.SourceFile != name || saved->Members != item.Files;
      if (changed) merge.State = merge.ProfileIndex != -1 ? StateReady : NoValueText;
    }
    ShowLogoPanel(false);
    TTaskNode* node = TreeModel->AppendTask(std::move(merge));
    if (restored) node->Check = saved->Check;
    if (!restored) SelectOnly(node);

    std::vector<const TTree*> members;
    for (const QString& path : item.Files) {
      TTree member;
      std::string error;
      // A member that cannot be read now stays a member; the run leaves it out of the joined file.
      if (!NewMergeMember(*FileProbe, TaskIdCounter++, path.toStdString(), member, error))
        Logger().LogFormat(this, llInfo, "merge: %s cannot be read: %s", member.SourceFile.c_str(), error.c_str());
      members.push_back(&TreeModel->AppendChild(node, std::move(member), false)->Data);
    }
    SumMergeMembers(node->Data, members);
    if (!restored) ApplyProfileTo(CurrentProfile, {node});

    if (node->Data.EffectOn) {
      TTree effect;
      effect.Caption = EffectNodeCaption;
      TTaskNode* effectNode = TreeModel->AppendChild(node, std::move(effect), true);
      for (const std::string& line : EffectNodeLines(node->Data)) {
        TTree text;
        text.Caption = line;
        TreeModel->AppendChild(effectNode, std::move(text), false);
      }
    }
    TreeModel->NodeChanged(node);
    if (restored && saved->Expanded) TaskTree->expand(TreeModel->IndexOf(node));
  }
  SavedMergeTasks.clear();

  SuppressChange = false;
  Tree1Change();
  RepaintTree();
}

void TForm1::UpdateMergeTotals(TTaskNode* task) {
  if (!task || !task->Data.IsMerge) return;
  std::vector<const TTree*> members;
  for (const auto& child : task->Children)
    if (child->IsMemberNode()) members.push_back(&child->Data);
  SumMergeMembers(task->Data, members);
  TreeModel->NodeChanged(task);
}
