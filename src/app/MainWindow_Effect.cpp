// The effect button, its menu entries and the "Effect" node of a task; when the effect and crop commands are
// offered.
#include <string>
#include <vector>

#include <QAction>
#include <QToolButton>

#include "app/MainWindow.h"
#include "app/TaskTreeModel.h"
#include "dialogs/EffectDialog.h"
#include "effects/EffectSettings.h"
#include "ffbind/FFLogger.h"
#include "model/ConversionRun.h"
#include "widgets/MessageBoxes.h"

// Edits a task's effect levels and lists the non-zero ones under the task. TakesPictureEdits
// decides both when the effect and crop controls are enabled and whether button_effectClick goes
// on: the task must have video and not be a merge task. The click opens the clip reader, runs the
// dialog on the task's record, closes the reader and, on OK, rebuilds the node.
TForm_effect* TForm1::EffectDialog() {
  if (!FEffectDialog) FEffectDialog = new TForm_effect(Paths.ProgramDir + "/LibAV", this);
  return FEffectDialog;
}

void TForm1::ConnectEffectSignals() {
  connect(EffectButton, &QToolButton::clicked, this, &TForm1::button_effectClick);
  for (QAction* a : {EffectsAction, PopupAddEffectAction})
    connect(a, &QAction::triggered, this, [this] {
      // EnablePictureEditControls leaves the pop-up entry alone, so the button's state is asked
      // here.
      if (EffectButton->isEnabled()) button_effectClick();
    });
}

bool TForm1::TakesPictureEdits(const TTaskNode* node) {
  const TTaskNode* task = node ? node->Task() : nullptr;
  return task && task->Data.HasVideo && !task->Data.IsMerge;
}

void TForm1::EnablePictureEditControls(bool anySelected) {
  const bool enabled = anySelected && TakesPictureEdits(FirstSelectedNode());
  for (QWidget* button : std::initializer_list<QWidget*>{EffectButton, CropButton}) button->setEnabled(enabled);
  for (QAction* action : {EffectsAction, CropAction}) action->setEnabled(enabled);
}

void TForm1::button_effectClick() {
  TTaskNode* task = SelectedTask();
  if (!TakesPictureEdits(task)) return;
  // The Old Film effect plays a clip that ships with the program; without it the installation is broken.
  if (!OldFilmClip) OldFilmClip = std::make_unique<TOldFilmClipReader>();
  if (!OldFilmClip->OpenFile(Paths.OldFilmDat())) {
    Logger().LogFormat(this, llError, "%s", OldFilmClip->LastError().c_str());
    ShowMessage(this, TMessageKind::mkWarning, RequiredFilesMessage);
    return;
  }
  const int result = EffectDialog()->Execute(task->Data, OldFilmClip.get());
  // Closed before the result is looked at, so that a cancelled dialog releases the file as well.
  OldFilmClip->CloseFile();
  if (result != QDialog::Accepted) return;

  TTree& t = task->Data;
  t.EffectOn = true;
  std::vector<std::string> lines;
  const TEffectSettings levels = EffectSettingsOf(t);
  // Level is a pointer to member, so each table row picks its own field: levels of 0 and 30 give a
  // single line, ending in "= 30".
  for (const TEffectLevelInfo& info : EffectLevels())
    if (levels.*info.Level != 0) lines.push_back(std::string(info.Caption) + " = " + std::to_string(levels.*info.Level));
  ShowEditNode(task, EffectNodeCaption, lines);
}
