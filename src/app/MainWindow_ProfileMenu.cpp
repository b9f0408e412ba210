// Applying a profile to the selected tasks, choosing one from the profile menu, and the profile bar.
#include <set>

#include <QAction>
#include <QMenu>
#include <QPushButton>

#include "app/MainWindow.h"
#include "app/ProfileBar.h"
#include "app/ProfileMenuWidget.h"
#include "app/TaskTreeModel.h"
#include "app/TaskTreeView.h"
#include "ffbind/FFLogger.h"

// A menu choice travels from PROMENUClick, which resolves the item to a catalogue index, through
// ApplyProfile, which turns the selected nodes into tasks, to ApplyProfileTo, which changes them
// and refreshes the list and boxes. The number of tasks that took the profile then goes to
// ChooseProfile, whose answer decides whether the bar and the recent menu are redrawn.
// ApplyProfile raises SuppressChange so that refilled boxes are not taken for user edits, and
// leaves it raised: the caller has to lower it, as PROMENUClick does.
int TForm1::ApplyProfile(int index) {
  SuppressChange = true;
  const std::vector<TTaskNode*> nodes = TreeModel->NodesInTreeOrder();
  std::set<const TTaskNode*> selected;
  for (const TTaskNode* node : SelectedNodes()) selected.insert(node);
  std::vector<TNodeRef> refs;
  refs.reserve(nodes.size());
  for (const TTaskNode* node : nodes) refs.push_back({node->Level(), selected.count(node) > 0});
  std::vector<TTaskNode*> tasks;
  for (std::size_t position : TasksToApply(refs)) tasks.push_back(nodes[position]);
  return ApplyProfileTo(index, tasks);
}

int TForm1::ApplyProfileTo(int index, const std::vector<TTaskNode*>& tasks) {
  std::vector<TTree*> records;
  records.reserve(tasks.size());
  for (TTaskNode* task : tasks) records.push_back(&task->Data);
  const int took = ::ApplyProfile(Catalogue, index, records, &Boxes);
  for (const TTaskNode* task : tasks) TreeModel->NodeChanged(task);
  // The boxes show the last task that took the profile.
  if (took > 0) {
    // The call above returns only a count, so the last task that took the profile is found by its
    // index.
    const TTaskNode* last = nullptr;
    for (const TTaskNode* task : tasks)
      if (task->Data.ProfileIndex == index) last = task;
    ShowSettingBoxes(last ? &last->Data : nullptr);
  }
  RepaintTree();
  // "Advanced" works on the selected task, which needs a profile for it.
  const TTaskNode* selected = tasks.empty() ? nullptr : tasks.back();
  // While tasks are being added, the last one passed in counts instead of the selection.
  if (!FAdding) selected = SelectedTask();
  SetAdvancedEnabled(selected && selected->Data.ProfileIndex >= 0);
  return took;
}

void TForm1::PROMENUClick(QAction* item) {
  const auto* submenu = item ? qobject_cast<QMenu*>(item->parent()) : nullptr;
  const int index = item ? ProfileIndexFromItemName(item->objectName().toStdString(), Catalogue) : -1;
  if (!submenu || index < 0) return;
  const std::string rootName = submenu->objectName().toStdString();
  // The position counts all of the submenu's actions, separators included.
  const int position = static_cast<int>(submenu->actions().indexOf(item));

  if (SelectedNodes().empty()) {
    // With nothing selected, ChooseProfile is not reached and the choice is not remembered.
    SuppressChange = false;
    return;
  }
  const int took = ApplyProfile(index);
  const TProfileChoice choice =
      ChooseProfile(Settings, SetupIni, ProfileMenuData, Catalogue, rootName, position, took);
  // A failed write is only logged; the bar and the menu still follow the choice.
  if (!choice.Saved) Logger().LogFormat(this, llWarning, "cannot write %s", SetupIni.FileName().c_str());
  if (choice.BarChanged) {
    ProfileBarName = QString::fromStdString(choice.BarName);
    ProfileBarCategory = choice.BarCategory;
    DrawProfileBar();
  }
  if (choice.CurrentChanged) {
    CurrentProfile = Settings.Default;
    if (const TProfileMenuRoot* recent = ProfileMenuData.FindRoot("R0")) ProfileMenu->RebuildRoot(*recent);
  }
  RepaintTree();
  SuppressChange = false;
}

void TForm1::PopupProfileMenu(bool fromBar) {
  OpenLastCategory = fromBar;
  // Above the bar, a little to the right of its left end, so the long submenus have room to open.
  const QPoint at = ProfileBar->mapToGlobal(QPoint(200, fromBar ? -80 : -330));
  ProfileMenu->PopupAt(at, fromBar);
}

void TForm1::DrawProfileBar() {
  ProfileBar->SetLook(TProfileBar::lkNormal);
  ProfileBar->SetProfile(ProfileBarName, ProfileBarCategory);
}
