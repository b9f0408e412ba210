#include "dialogs/InfoDialog.h"

#include <QApplication>
#include <QDesktopServices>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include "ffbind/FFLogger.h"
#include "probe/AVProbe.h"
#include "widgets/NamedObject.h"

namespace {
constexpr const char* CreatedText = "Created:";
constexpr const char* ModifiedText = "Modified:";

QLineEdit* Field(QWidget* parent, const char* name) {
  auto* field = Named(new QLineEdit(parent), name);
  field->setReadOnly(true);
  field->setMinimumWidth(300);
  return field;
}

// A caption and its field (and what else stands on the row) in the next row of a group's grid.
QLabel* AddRow(QGridLayout* grid, QWidget* parent, const char* caption, QWidget* field, QWidget* extra = nullptr) {
  const int row = grid->rowCount();
  auto* label = new QLabel(caption, parent);
  label->setBuddy(field);
  grid->addWidget(label, row, 0);
  if (extra) {
    auto* line = new QHBoxLayout;
    line->addWidget(field, 1);
    line->addWidget(extra);
    grid->addLayout(line, row, 1);
  } else {
    grid->addWidget(field, row, 1);
  }
  return label;
}

QGroupBox* Group(QWidget* parent, const char* title, const char* name, QGridLayout*& grid) {
  auto* group = Named(new QGroupBox(title, parent), name);
  grid = new QGridLayout(group);
  grid->setColumnStretch(1, 1);
  return group;
}
}  // namespace

TForm_info::TForm_info(TCustomAVProbe& probe, QWidget* parent) : QDialog(parent), FProbe(probe) {
  setObjectName("Form_info");
  setWindowTitle("Information");
  BuildControls();
  connect(OpenFolderButton, &QPushButton::clicked, this, &TForm_info::OpenFolderClick);
  connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
  connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

void TForm_info::BuildControls() {
  auto* layout = new QVBoxLayout(this);
  layout->setSpacing(8);
  QGridLayout* grid = nullptr;

  QGroupBox* file = Group(this, "File", "grpFile", grid);
  FileNameEdit = Field(file, "Edit1");
  DurationEdit = Field(file, "Edit2");
  BitRateEdit = Field(file, "Edit3");
  FolderEdit = Field(file, "edit4");
  OpenFolderButton = Named(new QPushButton("Open", file), "bsSkinButton1");
  FileSizeEdit = Field(file, "edit5");
  CreatedEdit = Field(file, "edit6");
  AddRow(grid, file, "File Name:", FileNameEdit);
  AddRow(grid, file, "Duration:", DurationEdit);
  AddRow(grid, file, "Bit Rate:", BitRateEdit);
  AddRow(grid, file, "Folder:", FolderEdit, OpenFolderButton);
  AddRow(grid, file, "File Size:", FileSizeEdit);
  CreatedCaption = AddRow(grid, file, CreatedText, CreatedEdit);
  layout->addWidget(file);

  QGroupBox* video = Group(this, "Video", "grpVideo", grid);
  VideoCodecEdit = Field(video, "edit7");
  PictureSizeEdit = Field(video, "edit8");
  FrameRateEdit = Field(video, "edit9");
  AddRow(grid, video, "Codec:", VideoCodecEdit);
  AddRow(grid, video, "Picture Size:", PictureSizeEdit);
  AddRow(grid, video, "Frame Rate:", FrameRateEdit);
  layout->addWidget(video);

  QGroupBox* audio = Group(this, "Audio", "grpAudio", grid);
  AudioCodecEdit = Field(audio, "edit10");
  AudioBitRateEdit = Field(audio, "edit11");
  SampleRateEdit = Field(audio, "edit12");
  ChannelsEdit = Field(audio, "edit13");
  AddRow(grid, audio, "Codec:", AudioCodecEdit);
  AddRow(grid, audio, "Bit Rate:", AudioBitRateEdit);
  AddRow(grid, audio, "Sample Rate:", SampleRateEdit);
  AddRow(grid, audio, "Channels:", ChannelsEdit);
  layout->addWidget(audio);

  // The captions are wide enough for either word of the time's caption, so the fields never move.
  const int captionWidth = CreatedCaption->fontMetrics().horizontalAdvance(QString("Picture Size:")) + 8;
  for (QLabel* caption : findChildren<QLabel*>()) caption->setMinimumWidth(captionWidth);

  auto* buttons = new QHBoxLayout;
  OKButton = Named(new QPushButton("OK", this), "Button_OK");
  CancelButton = Named(new QPushButton("Cancel", this), "Button_Cancel");
  OKButton->setDefault(true);
  buttons->addStretch(1);
  buttons->addWidget(OKButton);
  buttons->addWidget(CancelButton);
  layout->addLayout(buttons);
}

bool TForm_info::FormActivate(const QString& fileName) {
  FLastError.clear();
  bool opened = false;
  try {
    opened = FProbe.OpenFile(fileName.toStdString());
  } catch (const std::exception& e) {
    FLastError = QString::fromUtf8(e.what());
  }
  if (!opened) {
    if (FLastError.isEmpty()) FLastError = QString::fromStdString(FProbe.LastError());
    FProbe.CloseFile();
    return false;
  }
  const std::string description = FProbe.GetFormatInfoText();
  // The first stream of each kind; the records are asked for only where there is one, so a file without
  // sound or picture leaves nothing in the log.
  TVideoStreamInfo video;
  TAudioStreamInfo audio;
  const bool hasVideo = FProbe.VideoStreamCount() > 0 && FProbe.GetVideoStreamInfo(video);
  const bool hasAudio = FProbe.AudioStreamCount() > 0 && FProbe.GetAudioStreamInfo(audio);
  ShowFields(DescribeMedia(description, hasVideo ? &video : nullptr, hasAudio ? &audio : nullptr));

  TFileTime time;
  const bool known = FileCreationTime(fileName.toStdString(), time);
  CreatedEdit->setText(known ? QString::fromStdString(CreationTimeText(time.Seconds)) : QString());
  CreatedCaption->setText(!known || time.Birth ? CreatedText : ModifiedText);
  return true;
}

void TForm_info::ShowFields(const TMediaInformation& info) {
  const struct {
    QLineEdit* Field;
    const std::string& Text;
  } fields[] = {{FileNameEdit, info.FileName},       {DurationEdit, info.Duration},
                {BitRateEdit, info.BitRate},         {FolderEdit, info.Folder},
                {FileSizeEdit, info.FileSize},       {VideoCodecEdit, info.VideoCodec},
                {PictureSizeEdit, info.PictureSize}, {FrameRateEdit, info.FrameRate},
                {AudioCodecEdit, info.AudioCodec},   {AudioBitRateEdit, info.AudioBitRate},
                {SampleRateEdit, info.SampleRate},   {ChannelsEdit, info.Channels}};
  for (const auto& f : fields) {
    f.Field->setText(QString::fromStdString(f.Text));
    f.Field->setCursorPosition(0);  // a long path shows its beginning
  }
}

int TForm_info::ShowFile(const QString& fileName) {
  if (!FormActivate(fileName)) {
    Logger().LogFormat(this, llWarning, "information: %s: %s", fileName.toUtf8().constData(),
                       FLastError.toUtf8().constData());
    QApplication::beep();
    return QDialog::Rejected;
  }
  adjustSize();
  return exec();
}

void TForm_info::OpenFolderClick() {
  const QString folder = FolderEdit->text();
  if (!folder.isEmpty() && !QDesktopServices::openUrl(QUrl::fromLocalFile(folder)))
    Logger().LogFormat(this, llWarning, "cannot open the folder %s", folder.toUtf8().constData());
}

void TForm_info::done(int result) {
  FProbe.CloseFile();
  QDialog::done(result);
}
