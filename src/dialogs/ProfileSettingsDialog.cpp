/*
 * Builds a fixed-size dialog of drop-down lists and turns their changes and the button presses
 * into signals, leaving the work on the task to whoever listens. The constructor creates the
 * controls first and connects them afterwards. Values come in through ShowBoxes and
 * ShowAspectAndVolume, and a BoxChanged handler reads them back through ReadSelections and the
 * text getters. Showing the dialog emits Activated, and leaving it by reject emits Cancelled
 * before it closes.
 */
#include "dialogs/ProfileSettingsDialog.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include "widgets/BoxContent.h"
#include "widgets/CaptionedGroup.h"
#include "widgets/NamedObject.h"

namespace {
// A list that takes no typing: only its items can be chosen.
QComboBox* SettingList(QWidget* parent, const char* name) {
  auto* box = Named(new QComboBox(parent), name);
  box->setEditable(false);
  box->setMinimumWidth(170);
  // The width follows the 16-character minimum below instead of the items, so long items filled in
  // later do not change the size hint from which the dialog's fixed size is taken.
  box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  box->setMinimumContentsLength(16);
  return box;
}
}  // namespace

TForm_seting::TForm_seting(QWidget* parent) : QDialog(parent) {
  setObjectName("Form_seting");
  setWindowTitle("Profile settings");
  // No close box: the dialog is left with "OK" or "Cancel".
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  // Must come before the table below, which copies the list pointers: they are null until the
  // controls exist. It also lets the aspect ratio and volume lists get their items, and with them
  // index 0, before a change can be reported.
  BuildControls();

  const struct {
    QComboBox* List;
    TSettingBox Box;
  } lists[] = {{VideoSizeBox, TSettingBox::Video_size1},        {VideoBitrateBox, TSettingBox::video_quality1},
               {FrameRateBox, TSettingBox::Video_FrameRate},    {VideoEncoderBox, TSettingBox::Video_Encoder},
               {AspectRatioBox, TSettingBox::AspectRatio},      {NormBox, TSettingBox::Norm},
               {AudioBitrateBox, TSettingBox::audio_quality1},  {SampleRateBox, TSettingBox::Audio_SampleRate},
               {ChannelsBox, TSettingBox::Channels},            {AudioEncoderBox, TSettingBox::Audio_Encoder},
               {VolumeBox, TSettingBox::Audio_Volume}};
  for (const auto& l : lists) {
    const TSettingBox box = l.Box;
    // The lambda holds its own copy of the box id because the table is gone once the constructor
    // returns. The signal also fires when code changes the index, so silent updates have to go
    // through the Show methods.
    connect(l.List, &QComboBox::currentIndexChanged, this, [this, box] { emit BoxChanged(box); });
  }
  connect(DefaultButton, &QPushButton::clicked, this, &TForm_seting::DefaultClicked);
  connect(SaveAsButton, &QPushButton::clicked, this, &TForm_seting::SaveAsClicked);
  connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
  connect(CancelButton, &QPushButton::clicked, this, &TForm_seting::reject);
}

void TForm_seting::BuildControls() {
  auto* layout = new QVBoxLayout(this);
  layout->setSpacing(8);

  TCaptionedGroup video(this, "Video", "grpVideo");
  VideoSizeBox = SettingList(video.Box(), "Video_size1");
  VideoBitrateBox = SettingList(video.Box(), "video_quality1");
  FrameRateBox = SettingList(video.Box(), "Video_FrameRate");
  VideoEncoderBox = SettingList(video.Box(), "Video_Encoder");
  AspectRatioBox = SettingList(video.Box(), "AspectRatio");
  for (const char* item : AspectRatioItems) AspectRatioBox->addItem(item);
  video.AddRow("Resolution:", VideoSizeBox);
  video.AddRow("Bit Rate:", VideoBitrateBox);
  video.AddRow("Frame Rate:", FrameRateBox);
  video.AddRow("Encoder:", VideoEncoderBox);
  video.AddRow("Aspect Ratio:", AspectRatioBox);
  // The television norm is handed to the engine as the profile says; it is not offered for choosing.
  NormBox = SettingList(video.Box(), "Norm");
  // The list gets no row in the layout, so without this it would appear on top of the group's
  // other controls. While it has no items, NormText gives an empty string.
  NormBox->hide();
  layout->addWidget(video.Box());

  TCaptionedGroup audio(this, "Audio", "grpAudio");
  AudioBitrateBox = SettingList(audio.Box(), "audio_quality1");
  SampleRateBox = SettingList(audio.Box(), "Audio_SampleRate");
  ChannelsBox = SettingList(audio.Box(), "Channels");
  AudioEncoderBox = SettingList(audio.Box(), "Audio_Encoder");
  VolumeBox = SettingList(audio.Box(), "Audio_Volume");
  for (const char* item : VolumeItems) VolumeBox->addItem(item);
  audio.AddRow("Bit Rate:", AudioBitrateBox);
  audio.AddRow("Sample Rate:", SampleRateBox);
  audio.AddRow("Channels:", ChannelsBox);
  audio.AddRow("Encoder:", AudioEncoderBox);
  audio.AddRow("Volume:", VolumeBox);
  layout->addWidget(audio.Box());

  auto* buttons = new QHBoxLayout;
  SaveAsButton = Named(new QPushButton("Save as", this), "bsSkinButton3");
  DefaultButton = Named(new QPushButton("Default", this), "bsSkinButton1");
  OKButton = Named(new QPushButton("OK", this), "Button_OK");
  CancelButton = Named(new QPushButton("Cancel", this), "bsSkinButton2");
  OKButton->setDefault(true);
  buttons->addWidget(SaveAsButton);
  buttons->addWidget(DefaultButton);
  buttons->addStretch(1);
  buttons->addWidget(OKButton);
  buttons->addWidget(CancelButton);
  layout->addLayout(buttons);
  // Taken last, when the layout holds both groups and the button row.
  setFixedSize(sizeHint());
}

// A new list needs a case here as well as an entry in the constructor's table; without the case,
// callers get a null pointer for it.
QComboBox* TForm_seting::Box(TSettingBox box) const {
  switch (box) {
    case TSettingBox::Video_size1: return VideoSizeBox;
    case TSettingBox::video_quality1: return VideoBitrateBox;
    case TSettingBox::Video_FrameRate: return FrameRateBox;
    case TSettingBox::Video_Encoder: return VideoEncoderBox;
    case TSettingBox::AspectRatio: return AspectRatioBox;
    case TSettingBox::Norm: return NormBox;
    case TSettingBox::audio_quality1: return AudioBitrateBox;
    case TSettingBox::Audio_SampleRate: return SampleRateBox;
    case TSettingBox::Channels: return ChannelsBox;
    case TSettingBox::Audio_Encoder: return AudioEncoderBox;
    case TSettingBox::Audio_Volume: return VolumeBox;
    default: return nullptr;
  }
}

void TForm_seting::ShowBoxes(const TSettingBoxes& b) {
  ShowBoxContent(VideoSizeBox, b.Video_size1);
  ShowBoxContent(VideoBitrateBox, b.video_quality1);
  ShowBoxContent(FrameRateBox, b.Video_FrameRate);
  ShowBoxContent(VideoEncoderBox, b.Video_Encoder);
  ShowBoxContent(AudioBitrateBox, b.audio_quality1);
  ShowBoxContent(SampleRateBox, b.Audio_SampleRate);
  ShowBoxContent(ChannelsBox, b.Channels);
  ShowBoxContent(AudioEncoderBox, b.Audio_Encoder);
}

// Writes the indexes and leaves the rest of b alone, so b should hold the same items the lists
// show. A list with nothing selected gives -1. The eight lists here match those in ShowBoxes, and
// the two must stay in step.
void TForm_seting::ReadSelections(TSettingBoxes& b) const {
  b.Video_size1.ItemIndex = VideoSizeBox->currentIndex();
  b.video_quality1.ItemIndex = VideoBitrateBox->currentIndex();
  b.Video_FrameRate.ItemIndex = FrameRateBox->currentIndex();
  b.Video_Encoder.ItemIndex = VideoEncoderBox->currentIndex();
  b.audio_quality1.ItemIndex = AudioBitrateBox->currentIndex();
  b.Audio_SampleRate.ItemIndex = SampleRateBox->currentIndex();
  b.Channels.ItemIndex = ChannelsBox->currentIndex();
  b.Audio_Encoder.ItemIndex = AudioEncoderBox->currentIndex();
}

void TForm_seting::ShowAspectAndVolume(const std::string& aspectRatio, int volume) {
  SelectBoxText(AspectRatioBox, aspectRatio.empty() ? AspectRatioItems[0] : aspectRatio);
  // -1 marks the source's volume because 0 is a real choice: -1 selects "Keep original volume", 0
  // selects "0" and 150 selects "150".
  SelectBoxText(VolumeBox, volume == -1 ? VolumeItems[0] : std::to_string(volume));
}

std::string TForm_seting::AspectRatioText() const { return AspectRatioBox->currentText().toStdString(); }
std::string TForm_seting::NormText() const { return NormBox->currentText().toStdString(); }
// Gives the item as displayed, so a caller must recognise "Keep original volume" before converting
// the text to a number.
std::string TForm_seting::VolumeText() const { return VolumeBox->currentText().toStdString(); }

void TForm_seting::reject() {
  // Directly connected handlers finish here, while the dialog is still open and its lists can
  // still be updated.
  emit Cancelled();
  QDialog::reject();
}

void TForm_seting::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // A spontaneous show comes from the window system, for example on restoring a minimized window.
  // Reporting it would have the snapshot taken again in mid-edit, and "Cancel" would then return
  // to the edited values.
  if (!event->spontaneous()) emit Activated();
}
