// The preview at the top right of the main window: the player draws the selected file into Panel1; play,
// pause, stop, the position slider with its bar, the times, the volume and mute; the snapshot of the picture on
// screen and the snapshot folder. While the clip dialog is shown the player's events go to it instead.
#include <chrono>
#include <cmath>
#include <thread>

#include <QApplication>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QSlider>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/MainWindow.h"
#include "dialogs/ClipDialog.h"
#include "dialogs/PreferencesDialog.h"
#include "ffbind/FFLogger.h"
#include "ffbind/MainThread.h"
#include "ffbind/PictureFile.h"
#include "model/TextValues.h"
#include "player/Player.h"
#include "widgets/MessageBoxes.h"
#include "widgets/NamedObject.h"
#include "widgets/PlayerControls.h"
#include "widgets/PlayerVideoWidget.h"

namespace {

// The player and the widgets drive each other here: clicks command FFPlayer, and its open,
// position and state callbacks write the labels, the slider and the enabled buttons. Play and the
// slider's release also set buttons themselves, because they know the new state before the player
// reports it. PlayerDuration, stored when a file opens, converts between microseconds and slider
// steps in both directions. SliderDragging and PausedForDrag carry a drag from its first move to
// its release. BuildPreviewArea has to run first, since the handlers use FFPlayer and the widgets
// without a null check; PreviewFormClose alone tests the player.
constexpr int PreviewWidth = 280;
constexpr int PreviewHeight = 209;
// The slider counts steps, not time: in a clip of 270 seconds one step is one second, in a clip of
// 90 minutes it is 20 seconds.
constexpr int SliderMaximum = 270;
const char* const ZeroTime = "00:00:00.000";
const char* const SnapshotNotSaved = "Can not found specified folder, picture has not been saved.";


QString TimeLabel(std::int64_t microseconds) { return QString::fromStdString(FormatDuration(microseconds)); }

}  // namespace

// Qt's parent chain makes the returned area the owner of the widgets, while FFPlayer is held by a
// smart pointer of the form.
QWidget* TForm1::BuildPreviewArea(QWidget* parent) {
  auto* area = Named(new QWidget(parent), "PreviewArea");
  auto* column = new QVBoxLayout(area);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(4);

  PreviewPanel = Named(new TPlayerVideoWidget(area), "Panel1");
  PreviewPanel->setFixedSize(PreviewWidth, PreviewHeight);
  column->addWidget(PreviewPanel);

  // The position slider with the played part as a bar inside it.
  PositionSlider = Named(new QSlider(Qt::Horizontal, area), "bsSkinSlider2");
  PositionSlider->setRange(0, SliderMaximum);
  PositionSlider->setSingleStep(1);
  PositionSlider->setFixedWidth(PreviewWidth);
  PositionSlider->setEnabled(false);
  PositionBar = Named(new QFrame(PositionSlider), "PLAY_BAR");
  PositionBar->setStyleSheet("#PLAY_BAR { background: #3d8fd6; }");
  // The bar is a child lying over the slider; if it took mouse events, a press on the played part
  // would not reach the slider's handle.
  PositionBar->setAttribute(Qt::WA_TransparentForMouseEvents);
  PositionBar->setGeometry(0, 2, 1, 4);
  column->addWidget(PositionSlider);

  auto* times = new QHBoxLayout;
  PreviewPositionLabel = Named(new QLabel(ZeroTime, area), "Label8");
  PreviewDurationLabel = Named(new QLabel(ZeroTime, area), "Label7");
  // The time labels change with every file added; at a fixed size a new text does not lay the window out again.
  for (QLabel* time : {PreviewDurationLabel, PreviewPositionLabel}) {
    time->setFixedSize(time->fontMetrics().horizontalAdvance(ZeroTime) + 6, time->sizeHint().height());
    time->setAlignment(Qt::AlignCenter);
  }
  times->addWidget(PreviewPositionLabel);
  times->addWidget(Named(new QLabel("/", area), "Label9"));
  times->addWidget(PreviewDurationLabel);
  times->addStretch(1);
  column->addLayout(times);

  auto* controls = new QHBoxLayout;
  controls->setSpacing(2);
  PlayButton = PlayerButton(area, "YCLButton_play", "Play", QStyle::SP_MediaPlay);
  PauseButton = PlayerButton(area, "YCLButton_pause", "Pause", QStyle::SP_MediaPause);
  StopButton = PlayerButton(area, "YCLButton_stop", "Stop", QStyle::SP_MediaStop);
  SnapshotButton = PlayerButton(area, "YCLButton_shot", "Snapshot", QStyle::SP_DialogSaveButton);
  OpenSnapshotFolderButton = PlayerButton(area, "YCLButton_open", "Open Snapshot Folder", QStyle::SP_DirOpenIcon);
  // The folder button is left enabled, as it needs no open file.
  for (QToolButton* b : {PlayButton, PauseButton, StopButton, SnapshotButton}) b->setEnabled(false);
  for (QToolButton* b : {PlayButton, PauseButton, StopButton, SnapshotButton, OpenSnapshotFolderButton})
    controls->addWidget(b);
  controls->addStretch(1);
  // The two mute pictures share one place; the "off" one lies over the other while the sound is muted.
  auto* sound = new QGridLayout;
  sound->setContentsMargins(0, 0, 0, 0);
  SoundOnButton = PlayerButton(area, "SOUND_ON", "Mute", QStyle::SP_MediaVolume);
  SoundOffButton = PlayerButton(area, "SOUND_OFF", "Sound On", QStyle::SP_MediaVolumeMuted);
  SoundOffButton->hide();
  sound->addWidget(SoundOnButton, 0, 0);
  sound->addWidget(SoundOffButton, 0, 0);
  controls->addLayout(sound);
  VolumeBar = Named(new QSlider(Qt::Horizontal, area), "SOUND_VOL");
  VolumeBar->setRange(0, 128);
  // This runs before the slider is connected, so SOUND_VOLChange is not called while FFPlayer does
  // not exist yet.
  VolumeBar->setValue(128);
  VolumeBar->setFixedWidth(70);
  VolumeBar->setEnabled(false);
  controls->addWidget(VolumeBar);
  column->addLayout(controls);

  connect(PlayButton, &QToolButton::clicked, this, &TForm1::YCLButton_playClick);
  connect(PauseButton, &QToolButton::clicked, this, &TForm1::YCLButton_pauseClick);
  connect(StopButton, &QToolButton::clicked, this, &TForm1::YCLButton_stopClick);
  connect(SnapshotButton, &QToolButton::clicked, this, &TForm1::YCLButton_shotClick);
  connect(OpenSnapshotFolderButton, &QToolButton::clicked, this, &TForm1::YCLButton_openClick);
  // valueChanged also fires when code moves the slider; the handler tells a drag apart with
  // isSliderDown.
  connect(PositionSlider, &QSlider::valueChanged, this, &TForm1::bsSkinSlider2Change);
  connect(PositionSlider, &QSlider::sliderReleased, this, &TForm1::bsSkinSlider2MouseUp);
  connect(VolumeBar, &QSlider::valueChanged, this, &TForm1::SOUND_VOLChange);
  connect(SoundOnButton, &QToolButton::clicked, this, &TForm1::SOUND_ONClick);
  connect(SoundOffButton, &QToolButton::clicked, this, &TForm1::SOUND_OFFClick);

  // The player comes last because its callbacks write to the widgets built above.
  FFPlayer = std::make_unique<TFFPlayer>();
  FFPlayer->OnFileOpen = [this](TCustomPlayer*, std::int64_t duration, int, int, int&, int&) {
    FFPlayerFileOpen(duration);
  };
  FFPlayer->OnPosition = [this](TCustomPlayer*, std::int64_t position) { FFPlayerPosition(position); };
  FFPlayer->OnState = [this](TCustomPlayer*, TPlayState state) { FFPlayerState(state); };
  return area;
}

// ---- buttons ------------------------------------------------------------------------------------------------

void TForm1::YCLButton_playClick() {
  if (PreviewFile.isEmpty()) return;
  const std::string file = PreviewFile.toStdString();
  // Resuming needs the same file with at least one stream still open. Another file, or one whose
  // video and audio indexes are both negative, is opened from the beginning.
  if (FFPlayer->FileName() != file || (FFPlayer->VideoStreamIndex() < 0 && FFPlayer->AudioStreamIndex() < 0)) {
    FFPlayer->Stop(true);
    FFPlayer->SetScreenWidth(0);
    FFPlayer->SetScreenHeight(0);
    bool opened = false;
    try {
      // An exception and a plain false both leave opened false, so they share the log entry and
      // the beep below.
      opened = FFPlayer->Open(file, PreviewPanel, false);
    } catch (const std::exception& e) {
      Logger().LogFormat(this, llError, "preview: %s", e.what());
    }
    if (!opened) {
      Logger().LogFormat(this, llInfo, "preview: %s", FFPlayer->LastError().c_str());
      QApplication::beep();
    }
  } else {
    FFPlayer->Resume();
  }
  // An open event handled before Open returns leaves Play enabled and Pause disabled, so the
  // playing state is set after it.
  PositionSlider->setEnabled(true);
  PreviewPanel->show();
  PlayButton->setEnabled(false);
  PauseButton->setEnabled(true);
  StopButton->setEnabled(true);
}

// No button changes here: the player's psPause event switches them in FFPlayerState.
void TForm1::YCLButton_pauseClick() { FFPlayer->Pause(); }

void TForm1::YCLButton_stopClick() { FFPlayer->Stop(true); }

// ---- the player's events ------------------------------------------------------------------------------------

void TForm1::FFPlayerFileOpen(std::int64_t duration) {
  if (ClipDialogShown()) return Form_clip->PlayerFileOpen(duration);
  PreviewDurationLabel->setText(TimeLabel(duration));
  // Position events are ignored until this is above zero, and the drag handlers compute their seek
  // targets from it.
  PlayerDuration = duration;
  // If this moves the slider, SOUND_VOLChange hands the same value back to the player.
  VolumeBar->setValue(FFPlayer->AudioVolume());
  VolumeBar->setEnabled(true);
  // The bar is reset by hand because setValue(0) emits nothing when the slider already stands at
  // 0.
  PositionBar->resize(0, PositionBar->height());
  PositionSlider->setValue(0);
  PositionSlider->setEnabled(true);
  PlayButton->setEnabled(true);
  PauseButton->setEnabled(false);
  StopButton->setEnabled(false);
  SnapshotButton->setEnabled(false);
}

void TForm1::FFPlayerPosition(std::int64_t position) {
  if (ClipDialogShown()) return Form_clip->PlayerPosition(position);
  // An unknown duration would divide by zero below; the time label then stays as it is too.
  if (PlayerDuration <= 0) return;
  // The user's hand wins over playback. On release isSliderDown is already false, so
  // SliderDragging covers the time until the seek has landed. Otherwise 30 s of a 60 s clip gives
  // 270 * 30000000 / 60000000 = step 135.
  if (!PositionSlider->isSliderDown() && !SliderDragging)
    PositionSlider->setValue(static_cast<int>(PositionSlider->maximum() * position / PlayerDuration));
  // The label follows even during a drag, and bsSkinSlider2MouseUp relies on that: it waits for
  // this text to change.
  PreviewPositionLabel->setText(TimeLabel(position));
}

void TForm1::FFPlayerState(int state) {
  if (ClipDialogShown()) return Form_clip->PlayerState(state);
  switch (static_cast<TPlayState>(state)) {
    case psPause:
    case psStep:
      // A pause the slider's release has already undone is reported late on a busy machine: the buttons keep
      // following the player, which plays.
      if (!FFPlayer->IsPaused()) break;
      PlayButton->setEnabled(true);
      PauseButton->setEnabled(false);
      StopButton->setEnabled(true);
      SnapshotButton->setEnabled(true);
      break;
    case psStop:
      PreviewPanel->Clear();
      PreviewPanel->repaint();
      PlayButton->setEnabled(true);
      PauseButton->setEnabled(false);
      StopButton->setEnabled(false);
      SnapshotButton->setEnabled(false);
      PreviewPositionLabel->setText(ZeroTime);
      PositionSlider->setEnabled(false);
      PositionSlider->setValue(0);
      // This follows setValue(0), whose handler would make the bar 0 wide; a stopped player shows
      // one pixel.
      PositionBar->resize(1, PositionBar->height());
      break;
    case psEnd:
      // The end of the file leaves it paused at its start.
      FFPlayer->Seek(0, 0);
      FFPlayer->Pause();
      break;
    default:
      break;
  }
}

// ---- the position slider ------------------------------------------------------------------------------------

void TForm1::bsSkinSlider2Change(int value) {
  // The bar is 11 % shorter than the slider value: step 135 gives 120 pixels and the last step,
  // 270, gives 240. The vertical offset centres its 4 pixels in the slider.
  PositionBar->setGeometry(0, (PositionSlider->height() - 4) / 2, static_cast<int>(std::nearbyint(value - value * 0.11)),
                           4);
  if (PositionSlider->isSliderDown()) {
    // Only the first move of a drag finds the player running and sets the flag. A clip that was
    // already paused leaves it false and so stays paused after the release.
    if (!FFPlayer->IsPaused()) {
      FFPlayer->Pause();
      PausedForDrag = true;
    }
    SliderDragging = true;
    // Multiplying before dividing keeps the precision: step 1 of a 60 s clip seeks to 222222
    // microseconds, where dividing first would always give 0.
    FFPlayer->Seek(0, PlayerDuration * value / PositionSlider->maximum());
  }
  PositionSlider->update();
}

void TForm1::bsSkinSlider2MouseUp() {
  // A press and release without a move has sought nowhere, so there is nothing to finish.
  if (!SliderDragging) return;
  // The old text is taken before the seek; read afterwards, it could already be the new one and
  // the wait would miss the change.
  const QString before = PreviewPositionLabel->text();
  FFPlayer->Seek(0, PlayerDuration * PositionSlider->value() / PositionSlider->maximum());
  // The position of the new place arrives as a call handed to this thread; user input waits meanwhile.
  WaitForNewPosition(PreviewPositionLabel, before);
  if (PausedForDrag) {
    FFPlayer->Resume();
    PlayButton->setEnabled(false);
    PauseButton->setEnabled(true);
    StopButton->setEnabled(true);
    SnapshotButton->setEnabled(true);
    PausedForDrag = false;
  }
  // Cleared last, so that positions arriving during the wait cannot pull the slider away from
  // where it was dropped.
  SliderDragging = false;
}

// ---- sound --------------------------------------------------------------------------------------------------

void TForm1::SOUND_VOLChange(int value) { FFPlayer->SetAudioVolume(value); }

void TForm1::SOUND_ONClick() {
  SoundOffButton->show();
  // SoundOnButton stays visible underneath, so the other one has to be on top to receive the next
  // click.
  SoundOffButton->raise();
  FFPlayer->SetMute(true);
}

void TForm1::SOUND_OFFClick() {
  SoundOffButton->hide();
  FFPlayer->SetMute(false);
}

void TForm1::PreviewFormClose() {
  // The player is silenced directly, which leaves the volume slider where it is.
  if (FFPlayer) FFPlayer->SetAudioVolume(0);
}

// ---- snapshot -----------------------------------------------------------------------------------------------

QString TForm1::SnapshotFileName() const {
  QString folder = Form_Preferences->SnapshotFolder();
  if (!folder.endsWith('/')) folder += '/';
  // The name comes from the file the player has open, and only the last suffix is dropped:
  // "trip.day1.mp4" gives "trip.day1". With a count of 4, its snapshot is "trip.day1_5" plus the
  // picture format's extension.
  const QString name = QFileInfo(QString::fromStdString(FFPlayer->FileName())).completeBaseName();
  return folder + name + "_" + QString::number(Form_Preferences->SnapshotCount() + 1) +
         PictureFormatExtension(Form_Preferences->SnapshotFormat());
}

void TForm1::YCLButton_shotClick() {
  const TBitmap24 picture = FFPlayer->CurrentFrame();
  // An empty picture means there is no frame to save, and the click does nothing.
  if (picture.Width() <= 0) return;
  const QString fileName = SnapshotFileName();
  std::string error;
  if (!SavePictureFile(picture, static_cast<TPictureFormat>(Form_Preferences->SnapshotFormat()),
                       fileName.toStdString(), error)) {
    Logger().LogFormat(this, llWarning, "snapshot %s: %s", fileName.toUtf8().constData(), error.c_str());
    ShowMessage(this, TMessageKind::mkWarning, SnapshotNotSaved);
    return;
  }
  // Counting only after a successful save lets a failed attempt use the same number again.
  Form_Preferences->SetSnapshotCount(Form_Preferences->SnapshotCount() + 1);
}

void TForm1::YCLButton_openClick() { Form_Preferences->OpenSnapshotFolderClick(); }

// ---- what the task list's selection does to the preview -----------------------------------------------------

void TForm1::PreviewFileChanged() {
  // The new file is not opened here; the next Play click does that, because its name differs from
  // the one the player holds.
  FFPlayer->Stop(false);
  PlayButton->setEnabled(true);
  PauseButton->setEnabled(false);
  StopButton->setEnabled(false);
  SnapshotButton->setEnabled(false);
}

// Unlike PreviewFileChanged this disables Play as well. The slider and the volume come back when a
// file is opened.
void TForm1::PreviewStopAndDisable(bool wait) {
  FFPlayer->Stop(wait);
  PositionSlider->setValue(0);
  PositionBar->resize(1, PositionBar->height());
  for (QWidget* w : std::initializer_list<QWidget*>{PlayButton, PauseButton, StopButton, SnapshotButton,
                                                     PositionSlider, VolumeBar})
    w->setEnabled(false);
}
