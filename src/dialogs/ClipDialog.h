#pragma once
// "Clip" (TForm_clip): the user cuts a task down to one stretch of its source. The dialog plays the source in
// its own picture area with the main window's preview player and sets a start and an end mark by dragging two
// markers along a track of 399 steps, by typing times, or by taking the player's position. The main window
// hands in the player, the file and the task record, routes the player's events here while the dialog is
// shown, and turns the marks into the task's clip after OK.
//
// Track scale: the markers stand at x = 22 (start of the file) to 421 (step 399); one step is
// Round(D / 399) microseconds for a file of D microseconds.
#include <cstdint>

#include <QDialog>
#include <QString>

#include "model/Task.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QToolButton;
class QFrame;
class TCustomPlayer;
class TPlayerVideoWidget;

// One of the two markers of the track: reports presses, moves and releases with the cursor's screen x.
class TClipMarker : public QWidget {
  Q_OBJECT
public:
  explicit TClipMarker(QWidget* parent);
signals:
  void Pressed(int screenX);
  void Moved(int screenX);
  void Released();

protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

private:
  bool FDown = false;
};

class TForm_clip : public QDialog {
  Q_OBJECT
public:
  static constexpr int TrackLeft = 22;
  static constexpr int TrackRight = 421;
  static constexpr int TrackSteps = 399;
  static constexpr int SliderMaximum = 406;

  TForm_clip(TCustomPlayer& player, QWidget* parent = nullptr);

  // The file to play and the task whose clip is edited (ClipOn, ClipStart, ClipEnd are read at activation and
  // ClipStart, ClipEnd written on OK).
  void SetClip(const QString& fileName, TTree* task);

  // ---- state ----------------------------------------------------------------------------------------------------
  std::int64_t Duration() const { return FDuration; }
  std::int64_t StartMark() const { return FStart; }
  std::int64_t EndMark() const { return FEnd; }
  std::int64_t Step() const;
  // The x of the marker for time t.
  int MarkerX(std::int64_t t) const;
  // The player's file could not be opened at activation: the dialog closed at once.
  bool OpenFailed() const { return FOpenFailed; }

  // ---- controls (object names as the program's parts give them) ----------------------------------------------
  TPlayerVideoWidget* Display = nullptr;  // display
  QLabel* PositionLabel = nullptr;  // Label8
  QLabel* DurationLabel = nullptr;  // Label7
  QToolButton* SoundOnButton = nullptr;  // SOUND_ON
  QToolButton* SoundOffButton = nullptr;  // SOUND_OFF
  QSlider* VolumeBar = nullptr;  // SOUND_VOL
  QSlider* PositionSlider = nullptr;  // bsSkinSlider2
  QFrame* PositionBar = nullptr;  // PLAY_BAR
  TClipMarker* StartMarker = nullptr;  // YCLButton_start
  TClipMarker* EndMarker = nullptr;  // YCLButoon_end
  QFrame* SelectionBar = nullptr;  // Image_clip
  QLineEdit* StartEdit = nullptr;  // Edit1
  QPushButton* StartOKButton = nullptr;  // bsSkinButton1
  QLineEdit* EndEdit = nullptr;  // Edit2
  QPushButton* EndOKButton = nullptr;  // bsSkinButton2
  QLabel* LengthLabel = nullptr;  // Label3
  QPushButton* ResetButton = nullptr;  // bsSkinButton3
  QToolButton* PlayButton = nullptr;  // YCLButton_play
  QToolButton* PauseButton = nullptr;  // YCLButton_pause
  QToolButton* StopButton = nullptr;  // YCLButton_stop
  QToolButton* PlaySelectionButton = nullptr;  // YCLButton_play1
  QToolButton* StartAtPositionButton = nullptr;  // YCLButton1
  QToolButton* EndAtPositionButton = nullptr;  // YCLButton2
  QPushButton* OKButton = nullptr;  // Button_OK
  QPushButton* CancelButton = nullptr;  // button_cancel

  // ---- the player's events, passed on by the main window while the dialog is shown ----------------------------
  void PlayerFileOpen(std::int64_t duration);
  void PlayerPosition(std::int64_t position);
  void PlayerState(int state);

  // ---- handlers -----------------------------------------------------------------------------------------------
  void FormActivate();
  void FormClose();
  void bsSkinButton1Click();
  void bsSkinButton2Click();
  void bsSkinButton3Click();
  void YCLButton1Click();
  void YCLButton2Click();
  void YCLButton_playClick();
  void YCLButton_pauseClick();
  void YCLButton_stopClick();
  void YCLButton_play1Click();
  void bsSkinSlider2Change(int value);
  void bsSkinSlider2MouseUp();

protected:
  void showEvent(QShowEvent* event) override;
  void done(int result) override;
  // Enter in a time field takes the typed time, as the OK beside it does, instead of closing the dialog.
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void BuildControls();
  void MarkerPressed(int screenX);
  void StartMarkerMoved(int screenX);
  void EndMarkerMoved(int screenX);
  void MoveMarker(TClipMarker* marker, int x);
  // Image_clip between the markers, Label3 with the length.
  void UpdateSelection();
  void ShowStart();
  void ShowEnd();
  // The play-selection button after a marker moved.
  void UpdatePlaySelection();
  bool NothingOpen() const;
  bool OpenFile(bool paused);

  TCustomPlayer& FPlayer;
  QString FFileName;
  TTree* FTask = nullptr;
  std::int64_t FDuration = 0;
  std::int64_t FStart = 0;
  std::int64_t FEnd = 0;
  bool FDragging = false;
  int FLastX = 0;
  bool FPlaySelection = false;
  bool FSeeking = false;
  bool FResumeAfterSeek = false;
  bool FActivated = false;
  bool FOpenFailed = false;
};
