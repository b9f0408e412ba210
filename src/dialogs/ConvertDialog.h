#pragma once
// The conversion progress window "Converting" (TForm_Convert): stands in front of the main window for the
// whole of a batch. It shows which task is being written, the progress of that task and of the batch, the
// elapsed and the estimated remaining time and a preview of the frames being encoded. Its action button
// starts, pauses, resumes and finally closes the run; "Cancel" closes the window (asking first while a run is
// active, and stopping it); "Background" hides the program in the notification area while the run goes on.
//
// The run (MainWindow_Run.cpp) writes the progress into the controls; this window starts, pauses, resumes and
// stops the engine. Everything here runs on the window thread.
#include <cstdint>

#include <QDialog>
#include <QImage>
#include <QProgressBar>
#include <QString>

class QCheckBox;
class QLabel;
class QPushButton;
class QTimer;
class TBitmap24;
class TForm1;

// A count of microseconds as "%.2d:%.2d:%.2d"; the hours are not wrapped at a day.
QString DurationText(std::int64_t microseconds);

// The clip label: prefix ("Current Clip [k/n]: ") and the output path, shortened while longer than 63
// characters by folding the folders nearest the file name, one a round, into a single ".." (the root and the
// file name stay as long as possible); a text still too long keeps its first 63 characters and gets "..".
QString ShortenClipLabel(const QString& prefix, const QString& path);
inline constexpr int ClipLabelLimit = 63;

// A progress bar that shows the text it is given instead of a percentage of its own.
class TGauge : public QProgressBar {
public:
  explicit TGauge(QWidget* parent = nullptr);
  void SetText(const QString& text);
  QString text() const override { return FText; }

private:
  QString FText;
};

// The preview area: a fixed-size picture, black until a frame is drawn into it.
class TPreviewImage : public QWidget {
public:
  TPreviewImage(int width, int height, QWidget* parent = nullptr);
  void FillBlack();
  // The frame scaled to fit and centred with its shape kept (black bands). An empty frame is not drawn.
  void DrawFrame(const TBitmap24& frame);
  const QImage& Picture() const { return FPicture; }

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  QImage FPicture;
};

class TForm_Convert : public QDialog {
  Q_OBJECT
public:
  explicit TForm_Convert(TForm1& main);
  ~TForm_Convert() override;

  // ---- controls ---------------------------------------------------------------------------------------------
  TPreviewImage* Image_preview = nullptr;
  QCheckBox* PREVIEW_CHECK = nullptr;
  QLabel* Label1 = nullptr;  // "Current Clip [k/n]: " + output file
  QLabel* Label2 = nullptr;
  TGauge* Gauge = nullptr;  // the current task
  QLabel* Label3 = nullptr;
  TGauge* Main_Gauge = nullptr;  // the whole batch
  QLabel* Label4 = nullptr;
  QLabel* Label5 = nullptr;  // elapsed time
  QLabel* Label8 = nullptr;
  QLabel* Label6 = nullptr;
  QLabel* Label7 = nullptr;  // remaining time
  QPushButton* Button_SP = nullptr;  // "Start", "Pause", "Resume", "Finish"
  QPushButton* Button_cancel = nullptr;
  QPushButton* Button2 = nullptr;  // "Background"
  QTimer* Timer1 = nullptr;  // the clock, 1000 ms

  // ---- window state -----------------------------------------------------------------------------------------
  // Counted in ticks of the clock, so it stands still while the run is paused.
  std::int64_t ElapsedCounter = 0;
  std::int64_t RemainingEstimate = -1;  // negative: not known yet
  int DotPhase = 1;                      // 1..4, the "Converting" dots

  // ---- handlers ---------------------------------------------------------------------------------------------
  // The start steps of a run (once per showing): labels and times reset, the run started.
  void FormActivate();
  void Button_SPClick();
  void Timer1Timer();
  // Whether the window may close now (asks while a run is active; OK stops it).
  bool FormCloseQuery();
  void FormClose();
  void PREVIEW_CHECKClick();
  void Button2Click();
  // The tray's "Pause" entry: pauses or resumes as the action button would.
  void Pause1Click();

signals:
  // The window has closed (the run waiting for it goes on).
  void Closed();

protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  // Escape closes like the window's close button, with its question.
  void reject() override;

private:
  void SetPaused(bool paused);

  TForm1& Main;
  bool FActivated = false;  // the start steps ran for this showing
  bool FAsking = false;     // the stop question is open
};
