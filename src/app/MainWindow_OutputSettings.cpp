// The output settings of the selected task: the three boxes below the list and the profile settings dialog's
// lists (both kept in Boxes), how a change reaches the task, and the output folder.
#include <QComboBox>
#include <QDesktopServices>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QUrl>

#include "app/MainWindow.h"
#include "app/TaskTreeModel.h"
#include "app/TaskTreeView.h"
#include "dialogs/ProfileSettingsDialog.h"
#include "ffbind/FFLogger.h"
#include "widgets/BoxContent.h"

void TForm1::ShowSettingBoxes(const TTree* task) {
  ShowBoxContent(VideoSizeBox, Boxes.Video_size);
  ShowBoxContent(VideoBitrateBox, Boxes.video_quality);
  ShowBoxContent(AudioBitrateBox, Boxes.audio_quality);
  if (!Form_seting) return;
  Form_seting->ShowBoxes(Boxes);
  // The profile does not fill the aspect ratio and volume lists, and every change reads them: they show the
  // values of the task the lists were filled for, so no task hands its volume on to the next.
  if (task) Form_seting->ShowAspectAndVolume(task->AspectRatio, task->Volume);
}

void TForm1::FillSettingBoxes(TTree& task) {
  if (!Catalogue.IsValidIndex(task.ProfileIndex)) {
    EmptySettingBoxes();
    return;
  }
  ::FillSettingBoxes(task, Catalogue.Profiles[static_cast<std::size_t>(task.ProfileIndex)], Boxes);
  ShowSettingBoxes(&task);
  SetAdvancedEnabled(true);
}

void TForm1::EmptySettingBoxes() {
  Boxes = TSettingBoxes{};
  ShowSettingBoxes();
  SetAdvancedEnabled(false);
}

TSettingTexts TForm1::SettingTexts(const TTree& task) const {
  TSettingTexts x;
  x.Video_size = Boxes.Video_size.Text();
  x.video_quality = Boxes.video_quality.Text();
  x.audio_quality = Boxes.audio_quality.Text();
  x.Video_FrameRate = Boxes.Video_FrameRate.Text();
  x.Video_Encoder = Boxes.Video_Encoder.Text();
  x.Audio_SampleRate = Boxes.Audio_SampleRate.Text();
  x.Channels = Boxes.Channels.Text();
  x.Audio_Encoder = Boxes.Audio_Encoder.Text();
  if (Form_seting) {
    x.AspectRatio = Form_seting->AspectRatioText();
    x.Norm = Form_seting->NormText();
    x.Audio_Volume = Form_seting->VolumeText();
  } else {
    // Before the dialog exists its lists would hold the task's own values.
    x.AspectRatio = task.AspectRatio;
    x.Norm = std::to_string(task.Norm);
    x.Audio_Volume = task.Volume == -1 ? std::string(VolumeItems[0]) : std::to_string(task.Volume);
  }
  return x;
}

void TForm1::Video_sizeChange(TSettingBox box) {
  if (SuppressChange) return;
  TTaskNode* task = SelectedTask();
  if (!task) return;
  // Only the task above the first selected node takes the change, however many are selected.
  Boxes.Video_size.ItemIndex = VideoSizeBox->currentIndex();
  Boxes.video_quality.ItemIndex = VideoBitrateBox->currentIndex();
  Boxes.audio_quality.ItemIndex = AudioBitrateBox->currentIndex();
  if (Form_seting) Form_seting->ReadSelections(Boxes);
  switch (box) {
    case TSettingBox::Video_size1:
      Boxes.Video_size.ItemIndex = Boxes.Video_size1.ItemIndex;
      break;
    case TSettingBox::video_quality1:
      Boxes.video_quality.ItemIndex = Boxes.video_quality1.ItemIndex;
      break;
    case TSettingBox::audio_quality1:
      Boxes.audio_quality.ItemIndex = Boxes.audio_quality1.ItemIndex;
      break;
    case TSettingBox::Video_size:
      Boxes.Video_size1.ItemIndex = Boxes.Video_size.ItemIndex;
      break;
    case TSettingBox::video_quality:
      Boxes.video_quality1.ItemIndex = Boxes.video_quality.ItemIndex;
      break;
    case TSettingBox::audio_quality:
      Boxes.audio_quality1.ItemIndex = Boxes.audio_quality.ItemIndex;
      break;
    default:
      break;
  }
  ShowSettingBoxes();
  ::Video_sizeChange(task->Data, box, SettingTexts(task->Data));
  TreeModel->NodeChanged(task);
  RepaintTree();
}

void TForm1::OutputFolderBrowseClick() {
  const QString folder = QFileDialog::getExistingDirectory(this, "Output Folder", OutputFolderEdit->text());
  if (!folder.isEmpty()) SetOutputFolder(folder);
}

void TForm1::SetOutputFolder(const QString& folder) {
  OutputFolderEdit->setText(folder);
  Settings.OutputDir = folder.toStdString();
  std::string error;
  if (!WriteSetupValue(SetupIni, SetupKeys::SectionSetup, SetupKeys::OutputDir, Settings.OutputDir, &error))
    Logger().LogFormat(this, llWarning, "output folder: %s", error.c_str());
}

void TForm1::OpenOutputFolderClick() {
  // The folder is neither made nor checked here: the conversion reports a folder it cannot write to.
  const QString folder = OutputFolderEdit->text();
  if (!folder.isEmpty() && !QDesktopServices::openUrl(QUrl::fromLocalFile(folder)))
    Logger().LogFormat(this, llWarning, "cannot open the folder %s", folder.toUtf8().constData());
}
