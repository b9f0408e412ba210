/*
 * Lets the user mark a start and an end in a media file while a player, borrowed from the caller,
 * shows it. SetClip names the file and task, showEvent queues FormActivate to open the file
 * paused, and done stops the player and, on OK, writes the marks back. FStart and FEnd hold the
 * marks in microseconds; the two markers, the time fields and the selection bar are views that
 * each change has to refresh. Buttons call the player, and its reports come back through
 * PlayerFileOpen, PlayerPosition and PlayerState, which set the slider and most button states.
 */
#include "dialogs/ClipDialog.h"

#include <chrono>
#include <cmath>
#include <thread>

#include <QApplication>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <QStyle>
#include <QTimer>
#include <QToolButton>

#include "ffbind/FFLogger.h"
#include "ffbind/MainThread.h"
#include "model/TextValues.h"
#include "player/Player.h"
#include "widgets/MessageBoxes.h"
#include "widgets/NamedObject.h"
#include "widgets/PlayerControls.h"
#include "widgets/PlayerVideoWidget.h"

namespace {

constexpr int MarkerWidth = 9;
constexpr int TrackTop = 372;
const char* const ZeroTime = "00:00:00.000";

QString ClipTimeText(std::int64_t t) { return QString::fromStdString(FormatDuration(t)); }


}  // namespace

// ---- the markers --------------------------------------------------------------------------------------------

TClipMarker::TClipMarker(QWidget* parent) : QWidget(parent) {
  // MarkerWidth is odd so that the shape has a middle column for its tip.
  setFixedSize(MarkerWidth, 18);
  setCursor(Qt::SizeHorCursor);
}

// Draws a five-cornered pointer whose tip lies at x 4.5, the middle of the 9 pixels; the half
// pixels centre the one-pixel outline on the pixel grid.
void TClipMarker::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QColor(0x1d, 0x4f, 0x7c));
  p.setBrush(QColor(0x3d, 0x8f, 0xd6));
  const QPointF shape[] = {{0.5, 0.5}, {8.5, 0.5}, {8.5, 12.5}, {4.5, 17.5}, {0.5, 12.5}};
  p.drawPolygon(shape, 5);
}

void TClipMarker::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  FDown = true;
  // Screen coordinates are sent because the marker moves under the mouse, which would shift
  // positions measured within the widget itself.
  emit Pressed(qRound(event->globalPosition().x()));
}

void TClipMarker::mouseMoveEvent(QMouseEvent* event) {
  if (FDown) emit Moved(qRound(event->globalPosition().x()));
}

void TClipMarker::mouseReleaseEvent(QMouseEvent* event) {
  // Releasing another button during a drag does not end it, and a release without a left press
  // before it sends nothing.
  if (event->button() != Qt::LeftButton || !FDown) return;
  FDown = false;
  emit Released();
}

// ---- the dialog ---------------------------------------------------------------------------------------------

TForm_clip::TForm_clip(TCustomPlayer& player, QWidget* parent) : QDialog(parent), FPlayer(player) {
  setObjectName("Form_clip");
  setWindowTitle("Clip");
  // No close box: the dialog ends with OK or Cancel.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  setFixedSize(440, 567);
  BuildControls();
}

void TForm_clip::BuildControls() {
  Display = Named(new TPlayerVideoWidget(this), "display");
  Display->setGeometry(20, 10, 400, 300);

  PositionSlider = Named(new QSlider(Qt::Horizontal, this), "bsSkinSlider2");
  PositionSlider->setRange(0, SliderMaximum);
  PositionSlider->setSingleStep(1);
  PositionSlider->setGeometry(17, 318, 406, 20);
  PositionSlider->setEnabled(false);
  // The bar is a child of the slider, drawn over it; mouse events pass through it so the slider
  // can still be dragged.
  PositionBar = Named(new QFrame(PositionSlider), "PLAY_BAR");
  PositionBar->setStyleSheet("#PLAY_BAR { background: #3d8fd6; }");
  PositionBar->setAttribute(Qt::WA_TransparentForMouseEvents);
  PositionBar->setGeometry(0, 8, 1, 4);

  PositionLabel = Named(new QLabel(ZeroTime, this), "Label8");
  auto* slash = Named(new QLabel("/", this), "Label9");
  DurationLabel = Named(new QLabel(ZeroTime, this), "Label7");
  PositionLabel->setGeometry(20, 342, 90, 18);
  slash->setGeometry(112, 342, 10, 18);
  DurationLabel->setGeometry(124, 342, 90, 18);

  SoundOnButton = PlayerButton(this, "SOUND_ON", "Mute", QStyle::SP_MediaVolume);
  SoundOffButton = PlayerButton(this, "SOUND_OFF", "Sound On", QStyle::SP_MediaVolumeMuted);
  SoundOnButton->setGeometry(300, 340, 26, 24);
  // Both sound buttons share one place: hiding or raising this one over SoundOnButton switches
  // what the user sees.
  SoundOffButton->setGeometry(300, 340, 26, 24);
  SoundOffButton->hide();
  VolumeBar = Named(new QSlider(Qt::Horizontal, this), "SOUND_VOL");
  VolumeBar->setRange(0, 128);
  VolumeBar->setValue(128);
  VolumeBar->setGeometry(330, 342, 90, 20);
  VolumeBar->setEnabled(false);

  // The track: the selection bar between the two markers.
  auto* track = Named(new QFrame(this), "Track");
  // The 4 pixels put the track's ends under the tips of the 9-pixel markers when these stand at
  // TrackLeft and TrackRight.
  track->setGeometry(TrackLeft + 4, TrackTop + 6, TrackRight - TrackLeft, 6);
  track->setStyleSheet("#Track { background: #c8d0d8; border-radius: 2px; }");
  SelectionBar = Named(new QFrame(this), "Image_clip");
  SelectionBar->setStyleSheet("#Image_clip { background: #f0a030; }");
  StartMarker = Named(new TClipMarker(this), "YCLButton_start");
  EndMarker = Named(new TClipMarker(this), "YCLButoon_end");
  StartMarker->move(TrackLeft, TrackTop);
  EndMarker->move(TrackRight, TrackTop);

  auto* startCaption = new QLabel("Start Time:", this);
  startCaption->setGeometry(20, 404, 80, 22);
  StartEdit = Named(new QLineEdit(ZeroTime, this), "Edit1");
  StartEdit->setGeometry(100, 404, 110, 22);
  StartOKButton = Named(new QPushButton("OK", this), "bsSkinButton1");
  StartOKButton->setGeometry(214, 404, 40, 22);
  auto* endCaption = new QLabel("End Time:", this);
  endCaption->setGeometry(20, 432, 80, 22);
  EndEdit = Named(new QLineEdit(ZeroTime, this), "Edit2");
  EndEdit->setGeometry(100, 432, 110, 22);
  EndOKButton = Named(new QPushButton("OK", this), "bsSkinButton2");
  EndOKButton->setGeometry(214, 432, 40, 22);
  auto* lengthCaption = new QLabel("Length:", this);
  lengthCaption->setGeometry(270, 404, 60, 22);
  LengthLabel = Named(new QLabel(ZeroTime, this), "Label3");
  LengthLabel->setGeometry(330, 404, 90, 22);
  ResetButton = Named(new QPushButton("Reset", this), "bsSkinButton3");
  ResetButton->setGeometry(330, 432, 90, 22);

  PlayButton = PlayerButton(this, "YCLButton_play", "Play", QStyle::SP_MediaPlay);
  PauseButton = PlayerButton(this, "YCLButton_pause", "Pause", QStyle::SP_MediaPause);
  StopButton = PlayerButton(this, "YCLButton_stop", "Stop", QStyle::SP_MediaStop);
  PlaySelectionButton = PlayerButton(this, "YCLButton_play1", "Play Selection", QStyle::SP_MediaSeekForward);
  StartAtPositionButton = PlayerButton(this, "YCLButton1", "Start Here", QStyle::SP_ArrowRight);
  EndAtPositionButton = PlayerButton(this, "YCLButton2", "End Here", QStyle::SP_ArrowLeft);
  int x = 20;
  // Steps of 36 leave 6 pixels between buttons 30 wide: x is 20, 56, 92 and so on up to 200. They
  // stay disabled until the player's reports enable them.
  for (QToolButton* b : {PlayButton, PauseButton, StopButton, PlaySelectionButton, StartAtPositionButton,
                         EndAtPositionButton}) {
    b->setGeometry(x, 470, 30, 28);
    b->setEnabled(false);
    x += 36;
  }
  OKButton = Named(new QPushButton("OK", this), "Button_OK");
  CancelButton = Named(new QPushButton("Cancel", this), "button_cancel");
  OKButton->setGeometry(250, 525, 80, 26);
  CancelButton->setGeometry(340, 525, 80, 26);
  OKButton->setDefault(true);

  connect(StartMarker, &TClipMarker::Pressed, this, &TForm_clip::MarkerPressed);
  connect(EndMarker, &TClipMarker::Pressed, this, &TForm_clip::MarkerPressed);
  connect(StartMarker, &TClipMarker::Moved, this, &TForm_clip::StartMarkerMoved);
  connect(EndMarker, &TClipMarker::Moved, this, &TForm_clip::EndMarkerMoved);
  for (TClipMarker* m : {StartMarker, EndMarker})
    connect(m, &TClipMarker::Released, this, [this] { FDragging = false; });
  // The dialog's OK is its default button: Enter in a time field would close the dialog with the old marks.
  StartEdit->installEventFilter(this);
  EndEdit->installEventFilter(this);
  connect(StartOKButton, &QPushButton::clicked, this, &TForm_clip::bsSkinButton1Click);
  connect(EndOKButton, &QPushButton::clicked, this, &TForm_clip::bsSkinButton2Click);
  connect(ResetButton, &QPushButton::clicked, this, &TForm_clip::bsSkinButton3Click);
  connect(StartAtPositionButton, &QToolButton::clicked, this, &TForm_clip::YCLButton1Click);
  connect(EndAtPositionButton, &QToolButton::clicked, this, &TForm_clip::YCLButton2Click);
  connect(PlayButton, &QToolButton::clicked, this, &TForm_clip::YCLButton_playClick);
  connect(PauseButton, &QToolButton::clicked, this, &TForm_clip::YCLButton_pauseClick);
  connect(StopButton, &QToolButton::clicked, this, &TForm_clip::YCLButton_stopClick);
  connect(PlaySelectionButton, &QToolButton::clicked, this, &TForm_clip::YCLButton_play1Click);
  // Fires for changes by the program as well as by the user; the handler tells them apart by
  // whether the slider is held down.
  connect(PositionSlider, &QSlider::valueChanged, this, &TForm_clip::bsSkinSlider2Change);
  connect(PositionSlider, &QSlider::sliderReleased, this, &TForm_clip::bsSkinSlider2MouseUp);
  connect(VolumeBar, &QSlider::valueChanged, this, [this](int value) { FPlayer.SetAudioVolume(value); });
  connect(SoundOnButton, &QToolButton::clicked, this, [this] {
    FPlayer.SetMute(true);
    SoundOffButton->show();
    SoundOffButton->raise();
  });
  connect(SoundOffButton, &QToolButton::clicked, this, [this] {
    FPlayer.SetMute(false);
    SoundOffButton->hide();
  });
  connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
  connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

// Call it before the dialog is shown, since FormActivate reads both. The task is not owned and may
// be null: the marks then start at the whole file and OK stores nothing.
void TForm_clip::SetClip(const QString& fileName, TTree* task) {
  FFileName = fileName;
  FTask = task;
}

// The time one pixel of the track stands for, rounded to whole microseconds; marker positions are
// turned into times with it.
std::int64_t TForm_clip::Step() const { return RoundHalfEven(static_cast<double>(FDuration) / TrackSteps); }

// The way back from a time to a pixel. It divides by the unrounded step, so rounding does not add
// up along the track: half of FDuration lands TrackSteps / 2 pixels right of TrackLeft.
int TForm_clip::MarkerX(std::int64_t t) const {
  // Without a duration the division below would have a zero divisor.
  if (FDuration <= 0) return TrackLeft;
  return TrackLeft + static_cast<int>(RoundHalfEven(static_cast<double>(t) / (static_cast<double>(FDuration) / TrackSteps)));
}

// True when neither a picture nor a sound stream is open, as after a stop; playing then has to
// open the file again.
bool TForm_clip::NothingOpen() const { return FPlayer.VideoStreamIndex() < 0 && FPlayer.AudioStreamIndex() < 0; }

// Turns an exception from the player into a log line and false, so callers handle one kind of
// failure.
bool TForm_clip::OpenFile(bool paused) {
  FPlayer.SetScreenWidth(0);
  FPlayer.SetScreenHeight(0);
  try {
    return FPlayer.Open(FFileName.toStdString(), Display, paused);
  } catch (const std::exception& e) {
    Logger().LogFormat(this, llError, "clip: %s", e.what());
    return false;
  }
}

// ---- opening and closing ------------------------------------------------------------------------------------

void TForm_clip::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // A dialog that is hidden and shown again while in use must not reopen the file; FormClose
  // clears the flag for the next use.
  if (FActivated) return;
  FActivated = true;
  FOpenFailed = false;
  // Opening waits for the player: the dialog is on the screen first.
  QTimer::singleShot(0, this, &TForm_clip::FormActivate);
}

void TForm_clip::FormActivate() {
  bool opened = false;
  {
    TBusyCursor busy;
    ProcessPendingMessages();
    FPlayer.Stop(true);
    // Cleared before opening, so a duration left from an earlier file cannot scale the new marks;
    // PlayerFileOpen sets the new one.
    FDuration = 0;
    opened = OpenFile(true);
  }
  if (!opened) {
    Logger().LogFormat(this, llInfo, "clip: %s", FPlayer.LastError().c_str());
    // Set before reject, so this ending can be told from the user's Cancel; the next showing
    // clears it.
    FOpenFailed = true;
    reject();
    return;
  }
  if (FTask && FTask->ClipOn) {
    // The stored times are taken over exactly; only the markers are rounded to pixels.
    FStart = FTask->ClipStart;
    FEnd = FTask->ClipEnd;
    ShowStart();
    ShowEnd();
    MoveMarker(StartMarker, MarkerX(FStart));
    int endX = MarkerX(FEnd);
    // Moves the end marker clear of the start marker without touching FEnd: with the start at 100,
    // a computed 103 becomes 109.
    if (endX < StartMarker->x() + 6) endX += 6;
    MoveMarker(EndMarker, endX);
  } else {
    MoveMarker(StartMarker, TrackLeft);
    MoveMarker(EndMarker, TrackRight);
    FStart = 0;
    // Counted in whole steps like a dragged marker, so rounding can make it differ from FDuration
    // by up to half a microsecond per step.
    FEnd = TrackSteps * Step();
    ShowStart();
    ShowEnd();
  }
  UpdateSelection();
  // No useful position is known yet; PlayerPosition enables the two buttons as the player reports.
  StartAtPositionButton->setEnabled(false);
  EndAtPositionButton->setEnabled(false);
}

// QDialog ends accept and reject through here, so the player is stopped either way. The task gets
// the marks on OK only, and its ClipOn stays as it was.
void TForm_clip::done(int result) {
  FormClose();
  if (result == QDialog::Accepted && FTask) {
    FTask->ClipStart = FStart;
    FTask->ClipEnd = FEnd;
  }
  QDialog::done(result);
}

bool TForm_clip::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress && (watched == StartEdit || watched == EndEdit)) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      if (watched == StartEdit)
        bsSkinButton1Click();
      else
        bsSkinButton2Click();
      // Reporting the key as handled keeps it from the dialog's default button; the mark is
      // applied and the dialog stays open.
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

void TForm_clip::FormClose() {
  FPlayer.Stop(true);
  FActivated = false;
  // Flags of an unfinished drag, seek or selection playback must not carry over into the next
  // showing.
  FDragging = FSeeking = FResumeAfterSeek = FPlaySelection = false;
}

// ---- marks --------------------------------------------------------------------------------------------------

void TForm_clip::ShowStart() { StartEdit->setText(ClipTimeText(FStart)); }

void TForm_clip::ShowEnd() { EndEdit->setText(ClipTimeText(FEnd)); }

void TForm_clip::MoveMarker(TClipMarker* marker, int x) { marker->move(x, TrackTop); }

void TForm_clip::UpdateSelection() {
  const int startX = StartMarker->x();
  // The bar runs from beside the start marker to the end marker: markers at 100 and 200 give x 106
  // and width 95. Typed times can bring the markers closer than 5 pixels, where the width is held
  // at 0.
  SelectionBar->setGeometry(startX + 6, TrackTop + 6, std::max(0, EndMarker->x() - startX - 5), 6);
  // Taken from the times and not from the pixels, so typed marks give an exact length.
  LengthLabel->setText(ClipTimeText(FEnd - FStart));
}

void TForm_clip::UpdatePlaySelection() {
  // Goes by pixels: a typed mark too close to its end of the track to move the marker does not
  // enable the button.
  PlaySelectionButton->setEnabled(StartMarker->x() > TrackLeft || EndMarker->x() <= TrackRight - 1);
}

void TForm_clip::MarkerPressed(int screenX) {
  FDragging = true;
  // The moves that follow are measured from the last mouse position, not from where the press
  // began.
  FLastX = screenX;
}

void TForm_clip::StartMarkerMoved(int screenX) {
  if (!FDragging) return;
  const int x = StartMarker->x();
  const int newX = x + (screenX - FLastX);
  // Tests the marker's old place against the end marker, so a fast move may overshoot here; the
  // correction below catches it.
  if (newX > TrackLeft - 1 && x < EndMarker->x() - 6) MoveMarker(StartMarker, newX);
  // Moves on even when the marker was held back, so it follows again as soon as the mouse turns
  // round.
  FLastX = screenX;
  // Keeps the start 7 pixels before the end. With markers at 100 and 120, a jump of 30 first gives
  // 130, which is not below 114, so the marker goes to 113.
  if (StartMarker->x() >= EndMarker->x() - 6) MoveMarker(StartMarker, EndMarker->x() - 7);
  // The time is derived from the pixel, so a drag replaces an exactly typed start with a whole
  // number of steps.
  FStart = (StartMarker->x() - TrackLeft) * Step();
  ShowStart();
  UpdateSelection();
  UpdatePlaySelection();
}

void TForm_clip::EndMarkerMoved(int screenX) {
  if (!FDragging) return;
  const int x = EndMarker->x();
  const int newX = x + (screenX - FLastX);
  if (newX < TrackRight + 1 && StartMarker->x() + 6 < x) MoveMarker(EndMarker, newX);
  FLastX = screenX;
  // The mirror of the start marker's rule: with markers at 100 and 120, a jump of -30 gives 90,
  // and the end marker is put back to 107.
  if (StartMarker->x() + 6 >= EndMarker->x()) MoveMarker(EndMarker, StartMarker->x() + 7);
  FEnd = (EndMarker->x() - TrackLeft) * Step();
  ShowEnd();
  UpdateSelection();
  UpdatePlaySelection();
}

void TForm_clip::bsSkinButton1Click() {
  std::int64_t typed = 0;
  // A text that is no time, or a start not before the end, is refused: FStart stays and the field
  // shows the old value again.
  if (!ParseClipTime(StartEdit->text().toStdString(), typed) || typed >= FEnd) {
    ShowStart();
  } else {
    FStart = typed;
    ShowStart();
  }
  // Done after a refusal too, which leaves the marker at the place of the unchanged mark.
  MoveMarker(StartMarker, MarkerX(FStart));
  UpdateSelection();
  UpdatePlaySelection();
}

void TForm_clip::bsSkinButton2Click() {
  std::int64_t typed = 0;
  // An end at or before the start is refused, which keeps the length above zero.
  if (!ParseClipTime(EndEdit->text().toStdString(), typed) || typed <= FStart) {
    ShowEnd();
  } else {
    FEnd = typed;
    ShowEnd();
  }
  MoveMarker(EndMarker, MarkerX(FEnd));
  UpdateSelection();
  UpdatePlaySelection();
}

void TForm_clip::bsSkinButton3Click() {
  MoveMarker(StartMarker, TrackLeft);
  MoveMarker(EndMarker, TrackRight);
  FStart = 0;
  FEnd = TrackSteps * Step();
  ShowStart();
  ShowEnd();
  UpdateSelection();
  // Both markers stand at their ends again, the case in which UpdatePlaySelection would also
  // disable the button.
  PlaySelectionButton->setEnabled(false);
}

void TForm_clip::YCLButton1Click() {
  const std::int64_t p = FPlayer.Position();
  // Same rule as for a typed start; PlayerPosition disables the button in this case, and this test
  // covers a click that comes before its update.
  if (p >= FEnd) return;
  FStart = p;
  ShowStart();
  MoveMarker(StartMarker, MarkerX(FStart));
  // The position now equals the start and cannot be the end as well; PlayerPosition enables the
  // button once playing has moved past FStart.
  EndAtPositionButton->setEnabled(false);
  UpdateSelection();
}

void TForm_clip::YCLButton2Click() {
  const std::int64_t p = FPlayer.Position();
  if (p <= FStart) return;
  FEnd = p;
  ShowEnd();
  // The extra 6 pixels keep the end marker beside the start marker when both times fall on nearly
  // the same pixel; FEnd itself is the exact position.
  MoveMarker(EndMarker, MarkerX(FEnd) + 6);
  StartAtPositionButton->setEnabled(false);
  UpdateSelection();
}

// ---- playing ------------------------------------------------------------------------------------------------

void TForm_clip::YCLButton_playClick() {
  // Plain playing runs past the end mark, so a selection playback still under way is called off.
  FPlaySelection = false;
  if (NothingOpen()) {
    if (!OpenFile(false)) QApplication::beep();
  } else {
    // The player is open and paused, so it goes on from where it stands.
    FPlayer.Resume();
  }
  PositionSlider->setEnabled(true);
  Display->show();
  PlayButton->setEnabled(false);
  PauseButton->setEnabled(true);
  StopButton->setEnabled(true);
}

// The buttons are left alone here; they change when PlayerState reports the pause.
void TForm_clip::YCLButton_pauseClick() { FPlayer.Pause(); }

void TForm_clip::YCLButton_stopClick() {
  // The other buttons, the slider and the time are reset by PlayerState when it receives psStop.
  FPlayer.Stop(true);
  StartAtPositionButton->setEnabled(false);
  EndAtPositionButton->setEnabled(false);
}

void TForm_clip::YCLButton_play1Click() {
  if (NothingOpen() && !OpenFile(false)) {
    QApplication::beep();
    return;
  }
  // Needs an open file, hence the opening above; seeking before resuming starts the playback at
  // the mark.
  FPlayer.Seek(0, FStart);
  YCLButton_playClick();
  // Must come after YCLButton_playClick, which clears the flag. PlayerPosition then pauses at
  // FEnd.
  FPlaySelection = true;
}

void TForm_clip::bsSkinSlider2Change(int value) {
  // The bar covers 92.5 percent of the value in pixels: a value of 40 draws 37.
  PositionBar->setGeometry(0, 8, static_cast<int>(std::nearbyint(value - value * 0.075)), 4);
  // Goes on only for the user's drag. Without this, each setValue from PlayerPosition would seek
  // the player to the place it had just reported.
  if (!PositionSlider->isSliderDown()) return;
  // Pauses at the first change of a drag; later changes find the player paused, so the wish to
  // resume is recorded once and a player paused beforehand stays paused.
  if (!FPlayer.IsPaused()) {
    FPlayer.Pause();
    FResumeAfterSeek = true;
  }
  FSeeking = true;
  // Multiplying before dividing keeps the precision that a whole-number division first would lose.
  FPlayer.Seek(0, FDuration * value / SliderMaximum);
}

void TForm_clip::bsSkinSlider2MouseUp() {
  // The slider was pressed and released without a change, so there is nothing to seek or resume.
  if (!FSeeking) return;
  FPlayer.Seek(0, FDuration * PositionSlider->value() / SliderMaximum);
  // Kept for comparison: the wait below watches the label for a text other than this one.
  const QString before = PositionLabel->text();
  // The position of the new place comes as a call handed to this thread; the user's input waits meanwhile.
  WaitForNewPosition(PositionLabel, before);
  if (FResumeAfterSeek) {
    FPlayer.Resume();
    PlayButton->setEnabled(false);
    PauseButton->setEnabled(true);
    StopButton->setEnabled(true);
    PlaySelectionButton->setEnabled(false);
  }
  // Cleared after the wait, so a position reported during it updates the label but does not pull
  // the slider away.
  FSeeking = FResumeAfterSeek = false;
}

// ---- the player's events ------------------------------------------------------------------------------------

void TForm_clip::PlayerFileOpen(std::int64_t duration) {
  DurationLabel->setText(ClipTimeText(duration));
  // MarkerX, Step and the slider's conversions depend on this value, so it has to arrive before
  // marks can be placed.
  FDuration = duration;
  // The bar takes the volume from the player, which may have been set before this dialog opened.
  VolumeBar->setValue(FPlayer.AudioVolume());
  VolumeBar->setEnabled(true);
  PositionBar->resize(0, PositionBar->height());
  PositionSlider->setValue(0);
  PositionSlider->setEnabled(true);
  PlayButton->setEnabled(true);
  for (QToolButton* b : {PlaySelectionButton, PauseButton, StopButton, EndAtPositionButton}) b->setEnabled(false);
}

void TForm_clip::PlayerPosition(std::int64_t p) {
  // The slider value below is divided by the duration, so reports without one are dropped.
  if (FDuration <= 0) return;
  PositionLabel->setText(ClipTimeText(p));
  if (!PositionSlider->isSliderDown() && !FSeeking)
    PositionSlider->setValue(static_cast<int>(SliderMaximum * p / FDuration));
  // The flag stays set after this pause; resuming with the slider past the end mark pauses again,
  // until Play or closing clears it.
  if (FPlaySelection && p >= FEnd) FPlayer.Pause();
  if (p > 0) {
    StartAtPositionButton->setEnabled(true);
    EndAtPositionButton->setEnabled(true);
  }
  // The same limits as in the two click handlers: an end must lie after FStart, a start before
  // FEnd.
  EndAtPositionButton->setEnabled(p > FStart);
  StartAtPositionButton->setEnabled(p < FEnd);
}

void TForm_clip::PlayerState(int state) {
  switch (static_cast<TPlayState>(state)) {
    case psPause:
    case psStep:
      // A pause already undone by the slider's release may be reported late: the player plays, so do the buttons.
      if (!FPlayer.IsPaused()) break;
      PlayButton->setEnabled(true);
      PlaySelectionButton->setEnabled(true);
      PauseButton->setEnabled(false);
      StopButton->setEnabled(true);
      break;
    case psStop:
      PlayButton->setEnabled(true);
      PauseButton->setEnabled(false);
      StopButton->setEnabled(false);
      PositionLabel->setText(ZeroTime);
      PositionSlider->setEnabled(false);
      // The slider's change handler runs for this too and redraws the bar, so the bar is resized
      // after it.
      PositionSlider->setValue(0);
      PositionBar->resize(1, PositionBar->height());
      break;
    case psEnd:
      // At the end the file stays open, rewound and paused, so Play goes on with Resume and need
      // not open it again.
      FPlayer.Seek(0, 0);
      FPlayer.Pause();
      break;
    default:
      break;
  }
}
