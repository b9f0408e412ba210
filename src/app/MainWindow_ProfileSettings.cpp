// The profile settings dialog of the selected task ("Advanced", "Profile Settings"): its lists take effect on
// the task at once through Video_sizeChange; "Default" and "Cancel" fill them again; "Save as" keeps the task's
// settings as a new profile of the user's in User.ini and under "User Defined".
#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>

#include "app/MainWindow.h"
#include "app/ProfileMenuWidget.h"
#include "app/TaskTreeModel.h"
#include "dialogs/ProfileSettingsDialog.h"
#include "dialogs/SaveProfileDialog.h"
#include "ffbind/FFLogger.h"
#include "widgets/MessageBoxes.h"

namespace {
constexpr const char* EmptyNameMessage = "Please enter a name for the profile.";
constexpr const char* NameTakenQuestion = "A profile named \"%1\" already exists.\rSave another one under the same name?";
constexpr const char* OldestDroppedQuestion =
    "Only %1 saved profiles are kept: saving this one removes the oldest, \"%2\".\rSave it anyway?";
constexpr const char* NotSavedMessage = "The profile could not be saved.";
}  // namespace

void TForm1::BuildProfileSettings() {
  Form_seting = new TForm_seting(this);
  Form_SavePro = new TForm_SavePro(this);
  if (QMenu* edit = menuBar()->findChild<QMenu*>("Edit1")) {
    edit->addSeparator();
    ProfileSettingsAction = edit->addAction("Profile Settings");
  } else {
    ProfileSettingsAction = new QAction("Profile Settings", this);
  }
  ProfileSettingsAction->setObjectName("ProfileSettings1");
  ProfileSettingsAction->setEnabled(AdvancedButton->isEnabled());

  connect(AdvancedButton, &QPushButton::clicked, this, &TForm1::Button_setClick);
  connect(ProfileSettingsAction, &QAction::triggered, this, [this] {
    if (AdvancedButton->isEnabled()) Button_setClick();
  });
  connect(Form_seting, &TForm_seting::Activated, this, &TForm1::ProfileSettingsActivate);
  connect(Form_seting, &TForm_seting::BoxChanged, this, &TForm1::Video_sizeChange);
  connect(Form_seting, &TForm_seting::DefaultClicked, this, &TForm1::ProfileSettingsDefault);
  connect(Form_seting, &TForm_seting::Cancelled, this, &TForm1::ProfileSettingsCancel);
  connect(Form_seting, &TForm_seting::SaveAsClicked, this, &TForm1::ProfileSettingsSaveAs);
}

void TForm1::SetAdvancedEnabled(bool enabled) {
  AdvancedButton->setEnabled(enabled);
  if (ProfileSettingsAction) ProfileSettingsAction->setEnabled(enabled);
}

void TForm1::Button_setClick() {
  if (!SelectedTask()) return;
  Form_seting->exec();
}

void TForm1::ProfileSettingsActivate() {
  TTaskNode* node = SelectedTask();
  if (!node) return;
  TTree& task = node->Data;
  // The lists show the task the dialog works on, also when several tasks are selected and the boxes were
  // last filled for another one.
  FillSettingBoxes(task);
  Form_seting->Snapshot = TakeSettingsSnapshot(task);
  // A profile of the user's is not saved again as one.
  Form_seting->SaveAsButton->setEnabled(task.ProfileIndex >= 0 && task.ProfileIndex < Catalogue.BuiltInCount);
}

void TForm1::ShowProfileSettings(TTaskNode* node) {
  TTree& task = node->Data;
  if (!Catalogue.IsValidIndex(task.ProfileIndex)) return;
  // The lists are filled for the task's values, and the task keeps them: a value a list does not offer (a size
  // the profile does not list, an encoder it no longer names) is not replaced by what that list happens to show.
  ::FillSettingBoxes(task, Catalogue.Profiles[static_cast<std::size_t>(task.ProfileIndex)], Boxes);
  ShowSettingBoxes(&task);
  TreeModel->NodeChanged(node);
  RepaintTree();
}

void TForm1::ProfileSettingsDefault() {
  TTaskNode* node = SelectedTask();
  if (!node || !Catalogue.IsValidIndex(node->Data.ProfileIndex)) return;
  TTree& task = node->Data;
  // The profile's values with the source's shape and the original volume.
  CopyProfileValues(Catalogue.Profiles[static_cast<std::size_t>(task.ProfileIndex)], task);
  task.AspectRatio = AspectRatioItems[0];
  task.Volume = -1;
  task.State = StateReady;
  task.EstimatedSize = EstimateSize(task, task.Duration);
  ShowProfileSettings(node);
}

void TForm1::ProfileSettingsCancel() {
  TTaskNode* node = SelectedTask();
  if (!node) return;
  // Everything as it was when the dialog was opened, the estimated size (perhaps over a clip) and the state
  // included.
  RestoreSettingsSnapshot(Form_seting->Snapshot, node->Data);
  ShowProfileSettings(node);
}

void TForm1::ProfileSettingsSaveAs() {
  TTaskNode* node = SelectedTask();
  if (!node) return;
  Form_SavePro->NameEdit->setText(QString::fromStdString(node->Data.ProfileName));
  std::string name;
  // The name dialog comes back until it gets a name that can be used, or Cancel.
  while (true) {
    Form_SavePro->NameEdit->selectAll();
    Form_SavePro->NameEdit->setFocus();
    if (Form_SavePro->exec() != QDialog::Accepted) return;
    name = Form_SavePro->NameEdit->text().toStdString();
    const TProfileCatalogue::TNameCheck check = Catalogue.CheckNewProfileName(name);
    if (check == TProfileCatalogue::TNameCheck::ncEmpty) {
      ShowMessage(Form_SavePro, TMessageKind::mkWarning, EmptyNameMessage);
      continue;
    }
    if (check == TProfileCatalogue::TNameCheck::ncTaken &&
        ShowMessage(Form_SavePro, TMessageKind::mkWarning,
                    QString(NameTakenQuestion).arg(Form_SavePro->NameEdit->text().trimmed()),
                    QMessageBox::Ok | QMessageBox::Cancel) != QMessageBox::Ok)
      continue;
    break;
  }
  // User.ini keeps twenty profiles: the oldest goes only when the user agrees.
  const int dropped = Catalogue.ProfileDroppedBySave();
  if (Catalogue.IsValidIndex(dropped) &&
      ShowMessage(Form_seting, TMessageKind::mkWarning,
                  QString(OldestDroppedQuestion)
                      .arg(UserProfileSlots)
                      .arg(QString::fromStdString(Catalogue.Profiles[static_cast<std::size_t>(dropped)].Name)),
                  QMessageBox::Ok | QMessageBox::Cancel) != QMessageBox::Ok)
    return;
  SaveUserProfile(node, name);
}

int TForm1::SaveUserProfile(TTaskNode* node, const std::string& name) {
  std::string error;
  const int index = Catalogue.SaveUserProfile(Paths.UserIni(), node->Data, name, &error);
  if (index < 0) {
    Logger().LogFormat(this, llError, "saving the profile \"%s\": %s", name.c_str(), error.c_str());
    ShowMessage(Form_seting->isVisible() ? static_cast<QWidget*>(Form_seting) : this, TMessageKind::mkError,
                NotSavedMessage, QMessageBox::Ok, QString(), QString::fromStdString(error));
    return -1;
  }
  for (TProfileMenuRoot& root : ProfileMenuData.Roots) {
    if (root.Category != CategoryUserDefined) continue;
    RebuildUserItems(root, Catalogue);
    ProfileMenu->RebuildRoot(root);
  }
  // The new profile comes first: the one chosen last is drawn where it went.
  ResolveLastClick(Settings, ProfileMenuData, Catalogue);
  // The task now goes by the profile it was saved as (its values are that profile's already).
  TTree& task = node->Data;
  task.ProfileIndex = index;
  task.ProfileName = Catalogue.Profiles[static_cast<std::size_t>(index)].Name;
  TreeModel->NodeChanged(node);
  RepaintTree();
  Form_seting->SaveAsButton->setEnabled(false);
  return index;
}
