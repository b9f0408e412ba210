// The crop button, its menu entries and the "Crop" node of a task.
#include <string>
#include <vector>

#include <QAction>
#include <QToolButton>

#include "app/MainWindow.h"
#include "app/TaskTreeModel.h"
#include "dialogs/CropDialog.h"
#include "player/Player.h"

TForm_crop* TForm1::CropDialog() {
  if (!FCropDialog) FCropDialog = new TForm_crop(Paths.ProgramDir + "/LibAV", this);
  return FCropDialog;
}

void TForm1::ConnectCropSignals() {
  connect(CropButton, &QToolButton::clicked, this, &TForm1::Button_CropClick);
  for (QAction* a : {CropAction, PopupAddCropAction}) connect(a, &QAction::triggered, this, &TForm1::Button_CropClick);
}

void TForm1::Button_CropClick() {
  TTaskNode* task = SelectedTask();
  if (!task || task->Data.IsMerge) return;
  TForm_crop* dialog = CropDialog();
  // The dialog reads the file itself; the preview must not go on playing behind it.
  if (FFPlayer) FFPlayer->Stop(true);
  if (dialog->Execute(task->Data) != QDialog::Accepted) return;
  // Nothing kept (a band beside the picture) is no crop.
  if (dialog->CroppedWidth() <= 0 || dialog->CroppedHeight() <= 0) return;
  TTree& t = task->Data;
  t.CropOn = true;
  ShowEditNode(task, CropNodeCaption,
               {"Left = " + std::to_string(t.CropLeft), "Right   = " + std::to_string(t.CropRight),
                "Top = " + std::to_string(t.CropTop), "Bottom = " + std::to_string(t.CropBottom),
                "Cropped area size = " + std::to_string(t.CropRight - t.CropLeft) + " X " +
                    std::to_string(t.CropBottom - t.CropTop)});
}
