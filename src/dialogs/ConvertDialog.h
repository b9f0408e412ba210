#pragma once
// The conversion progress window "Converting" (TForm_Convert): stands in front of the main window for the
// whole of a batch. It shows which task is being written, the progress of that task and of the batch, the
// elapsed and the estimated remaining time and a preview of the frames being encoded. Its action button
// starts, pauses, resumes and finally closes the run; "Cancel" closes the window (asking first while a run is
// active, and stopping it); "Background" hides the program in the notification area while the run goes on.
//
// The window shows the run's state (ShowRunState) and asks for changes through its signals; it never drives the
// engine itself. The run writes the progress in through ShowProgress and the other Show functions. Everything
// here runs on the window thread.
#include <cstdint>

#include <QDialog>
#include <QString>

#include "model/RunState.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QTimer;
class TBitmap24;
class TFittingLabel;
class TGauge;
class TPreviewImage;

// A count of microseconds as "%.2d:%.2d:%.2d"; the hours are not wrapped at a day.
QString DurationText(std::int64_t microseconds);

// The clip label: prefix ("Current Clip [k/n]: ") and the output path, shortened while longer than 63
// characters by folding the folders nearest the file name, one a round, into a single ".." (the root and the
// file name stay as long as possible); a text still too long keeps its first 63 characters and gets "..".
QString ShortenClipLabel(const QString& prefix, const QString& path);
inline constexpr int ClipLabelLimit = 63;

class TForm_Convert : public QDialog {
  Q_OBJECT
public:
  explicit TForm_Convert(QWidget* parent = nullptr);
  ~TForm_Convert() override;

  // ---- controls (each carries its own name as objectName) ------------------------------------------------------
  TPreviewImage* Preview = nullptr;        // "Image_preview"
  QCheckBox* PreviewCheck = nullptr;       // "PREVIEW_CHECK", "Show Preview"
  TFittingLabel* ClipLabel = nullptr;      // "Label1": "Current Clip [k/n]: " + output file
  QLabel* CurrentCaption = nullptr;        // "Label2"
  TGauge* CurrentGauge = nullptr;          // "Gauge": the current task
  QLabel* TotalCaption = nullptr;          // "Label3"
  TGauge* TotalGauge = nullptr;            // "Main_Gauge": the whole batch
  QLabel* ElapsedCaption = nullptr;        // "Label4"
  QLabel* ElapsedLabel = nullptr;          // "Label5"
  QLabel* TimeSeparator = nullptr;         // "Label8"
  QLabel* RemainingCaption = nullptr;      // "Label6"
  QLabel* RemainingLabel = nullptr;        // "Label7"
  QPushButton* ActionButton = nullptr;     // "Button_SP": "Start", "Pause", "Resume", "Finish"
  QPushButton* CancelButton = nullptr;     // "Button_cancel"
  QPushButton* BackgroundButton = nullptr; // "Button2", "Background"
  QTimer* Clock = nullptr;                 // "Timer1", 1000 ms

  // ---- window state -----------------------------------------------------------------------------------------
  // Counted in ticks of the clock, so it stands still while the run is paused.
  std::int64_t ElapsedCounter = 0;
  std::int64_t RemainingEstimate = -1;  // negative: not known yet
  int DotPhase = 1;                      // 1..4, the "Converting" dots

  // ---- what the run tells the window ----------------------------------------------------------------------------
  // A batch of taskCount tasks is about to be shown, the first writing firstOutput: both bars at 0 of 100 with
  // no text.
  void PrepareBatch(int taskCount, const QString& firstOutput);
  // The run's state: the action button's caption and which buttons work, the clock, and at the end of the
  // batch the finished look (full bars, "Finish", no "Cancel").
  void ShowRunState(TRunState state);
  TRunState ShownState() const { return FState; }
  // A progress report: the clip label and the percentages of the current task and of the batch.
  void ShowProgress(const QString& clipLabel, int current, int total);
  // The current task has finished: its bar full, the preview black.
  void ShowTaskFinished();
  void ShowPreviewFrame(const TBitmap24& frame);
  // The program is hidden in the notification area: closing then asks nothing.
  void SetProgramInTray(bool inTray) { FProgramInTray = inTray; }

  // ---- handlers ---------------------------------------------------------------------------------------------
  // The start steps of a run (once per showing): labels and times reset, the run started.
  void FormActivate();
  void ActionButtonClick();
  void Timer1Timer();
  // Whether the window may close now (asks while a run is active; OK stops it).
  bool FormCloseQuery();
  void FormClose();
  void PREVIEW_CHECKClick();
  void Button2Click();

signals:
  void StartRequested();
  void PauseRequested();
  void ResumeRequested();
  // The user confirmed stopping the batch. The stop has run (and its tasks have ended) when the emit returns.
  void StopRequested();
  void PreviewSwitched(bool on);
  void BackgroundRequested();
  // The window is up and the run is about to start: the main window holds still from here on.
  void Activated();
  // The window has closed (the run waiting for it goes on).
  void Closed();

protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  // Escape closes like the window's close button, with its question.
  void reject() override;

private:
  TRunState FState = rsIdle;
  int FTaskCount = 1;
  QString FFirstOutput;
  bool FProgramInTray = false;
  bool FActivated = false;  // the start steps ran for this showing
  bool FAsking = false;     // the stop question is open
};
