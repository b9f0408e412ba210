/*
 * Fills a read-only form with the details of one media file, using a probe that belongs to the
 * caller. ShowFile drives it: FormActivate opens the file, collects the stream records and the
 * file time and fills the fields, and only then is the dialog run modally. After a successful
 * FormActivate the file stays open in the probe until done() closes it; a failed one closes it
 * itself, since the dialog is then not shown.
 */
#include "dialogs/InfoDialog.h"

#include <QApplication>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include "ffbind/FFLogger.h"
#include "probe/AVProbe.h"
#include "widgets/CaptionedGroup.h"
#include "widgets/NamedObject.h"

namespace {
constexpr const char* CreatedText = "Created:";
constexpr const char* ModifiedText = "Modified:";

// Read-only rather than disabled, so the text can still be selected and copied.
QLineEdit* Field(QWidget* parent, const char* name) {
  auto* field = Named(new QLineEdit(parent), name);
  field->setReadOnly(true);
  field->setMinimumWidth(300);
  return field;
}
}  // namespace

// The probe is kept by reference and must outlive the dialog. BuildControls comes first because
// the connections need the buttons it creates.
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

  TCaptionedGroup file(this, "File", "grpFile");
  FileNameEdit = Field(file.Box(), "Edit1");
  DurationEdit = Field(file.Box(), "Edit2");
  BitRateEdit = Field(file.Box(), "Edit3");
  FolderEdit = Field(file.Box(), "edit4");
  OpenFolderButton = Named(new QPushButton("Open", file.Box()), "bsSkinButton1");
  FileSizeEdit = Field(file.Box(), "edit5");
  CreatedEdit = Field(file.Box(), "edit6");
  file.AddRow("File Name:", FileNameEdit);
  file.AddRow("Duration:", DurationEdit);
  file.AddRow("Bit Rate:", BitRateEdit);
  file.AddRow("Folder:", FolderEdit, OpenFolderButton);
  file.AddRow("File Size:", FileSizeEdit);
  // The caption label is kept because FormActivate changes its text to suit the kind of time
  // found.
  CreatedCaption = file.AddRow(CreatedText, CreatedEdit);
  layout->addWidget(file.Box());

  TCaptionedGroup video(this, "Video", "grpVideo");
  VideoCodecEdit = Field(video.Box(), "edit7");
  PictureSizeEdit = Field(video.Box(), "edit8");
  FrameRateEdit = Field(video.Box(), "edit9");
  video.AddRow("Codec:", VideoCodecEdit);
  video.AddRow("Picture Size:", PictureSizeEdit);
  video.AddRow("Frame Rate:", FrameRateEdit);
  layout->addWidget(video.Box());

  TCaptionedGroup audio(this, "Audio", "grpAudio");
  AudioCodecEdit = Field(audio.Box(), "edit10");
  AudioBitRateEdit = Field(audio.Box(), "edit11");
  SampleRateEdit = Field(audio.Box(), "edit12");
  ChannelsEdit = Field(audio.Box(), "edit13");
  audio.AddRow("Codec:", AudioCodecEdit);
  audio.AddRow("Bit Rate:", AudioBitRateEdit);
  audio.AddRow("Sample Rate:", SampleRateEdit);
  audio.AddRow("Channels:", ChannelsEdit);
  layout->addWidget(audio.Box());

  // The captions are wide enough for either word of the time's caption, so the fields never move.
  const int captionWidth = CreatedCaption->fontMetrics().horizontalAdvance(QString("Picture Size:")) + 8;
  // Runs after the three groups are built, since it searches the whole dialog for labels; one
  // common width lines the fields up across the groups.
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
  // Cleared first, so a reason left by an earlier file is not reported for this one.
  FLastError.clear();
  bool opened = false;
  try {
    // An exception counts as a failed open, and its text takes precedence over the probe's own
    // error text.
    opened = FProbe.OpenFile(fileName.toStdString());
  } catch (const std::exception& e) {
    FLastError = QString::fromUtf8(e.what());
  }
  if (!opened) {
    if (FLastError.isEmpty()) FLastError = QString::fromStdString(FProbe.LastError());
    // Closed only after LastError() has been read, and closed even though the open failed.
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
  // A null pointer stands for a missing kind of stream: either the count is zero or its record
  // could not be read.
  ShowFields(DescribeMedia(description, hasVideo ? &video : nullptr, hasAudio ? &audio : nullptr));

  TFileTime time;
  const bool known = FileCreationTime(fileName.toStdString(), time);
  CreatedEdit->setText(known ? QString::fromStdString(CreationTimeText(time.Seconds)) : QString());
  // An unknown time leaves the field empty under "Created:"; "Modified:" appears only for a time
  // that is known but is not a birth time.
  CreatedCaption->setText(!known || time.Birth ? CreatedText : ModifiedText);
  return true;
}

void TForm_info::ShowFields(const TMediaInformation& info) {
  // The table refers to the strings in info without copying them, so it must not outlive the call.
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

// Rejected can mean a file that did not open as well as a dialog that was cancelled.
int TForm_info::ShowFile(const QString& fileName) {
  if (!FormActivate(fileName)) {
    Logger().LogFormat(this, llWarning, "information: %s: %s", fileName.toUtf8().constData(),
                       FLastError.toUtf8().constData());
    QApplication::beep();
    return QDialog::Rejected;
  }
  adjustSize();
  // Closing the dialog goes through done(), so the probe's file is already closed when exec()
  // returns.
  return exec();
}

void TForm_info::OpenFolderClick() {
  const QString folder = FolderEdit->text();
  // The folder is empty until a file has been shown. fromLocalFile keeps characters such as # as
  // part of the path instead of reading them as URL syntax.
  if (!folder.isEmpty() && !QDesktopServices::openUrl(QUrl::fromLocalFile(folder)))
    Logger().LogFormat(this, llWarning, "cannot open the folder %s", folder.toUtf8().constData());
}

void TForm_info::done(int result) {
  // Closed before the base class ends the modal loop, so the caller gets the probe back without an
  // open file.
  FProbe.CloseFile();
  QDialog::done(result);
}
