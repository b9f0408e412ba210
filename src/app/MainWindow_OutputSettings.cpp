// The output settings of the selected task: the three boxes below the list (and the settings dialog's boxes,
// kept in Boxes), how a change reaches the task, and the output folder.
#include <QComboBox>
#include <QDesktopServices>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QUrl>

#include "app/MainWindow.h"
#include "app/TaskTreeModel.h"
#include "app/TaskTreeView.h"
#include "ffbind/FFLogger.h"

namespace {
constexpr const char* KeepOriginalVolume = "Keep original volume";

bool SameItems(const QComboBox* combo, const TBoxContent& box) {
  if (combo->count() != static_cast<int>(box.Items.size())) return false;
  for (int i = 0; i < combo->count(); ++i)
    if (combo->itemText(i).toStdString() != box.Items[static_cast<std::size_t>(i)]) return false;
  return true;
}

void ShowBox(QComboBox* combo, const TBoxContent& box) {
  const QSignalBlocker quiet(combo);
  // Refilling a box with the items it already has would only make the window lay itself out again.
  if (!SameItems(combo, box)) {
    combo->clear();
    for (const std::string& item : box.Items) combo->addItem(QString::fromStdString(item));
  }
  combo->setCurrentIndex(box.ItemIndex);
}
}  // namespace

void TForm1::ShowSettingBoxes() {
  ShowBox(VideoSizeBox, Boxes.Video_size);
  ShowBox(VideoBitrateBox, Boxes.video_quality);
  ShowBox(AudioBitrateBox, Boxes.audio_quality);
}

void TForm1::FillSettingBoxes(TTree& task) {
  if (!Catalogue.IsValidIndex(task.ProfileIndex)) {
    EmptySettingBoxes();
    return;
  }
  ::FillSettingBoxes(task, Catalogue.Profiles[static_cast<std::size_t>(task.ProfileIndex)], Boxes);
  ShowSettingBoxes();
  AdvancedButton->setEnabled(true);
}

void TForm1::EmptySettingBoxes() {
  Boxes = TSettingBoxes{};
  ShowSettingBoxes();
  AdvancedButton->setEnabled(false);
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
  // The aspect ratio, norm and volume boxes are not refilled for each task, so what they would hold is the
  // task's own value: a change of another box must not hand one task's volume to the next.
  x.AspectRatio = task.AspectRatio;
  x.Norm = std::to_string(task.Norm);
  x.Audio_Volume = task.Volume == -1 ? std::string(KeepOriginalVolume) : std::to_string(task.Volume);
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
