#include "dialogs/ConvertDialog.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "ffbind/Bitmap24.h"
#include "ffbind/FFLogger.h"
#include "ffbind/MyUtils.h"
#include "widgets/FittingLabel.h"
#include "widgets/Gauge.h"
#include "widgets/MessageBoxes.h"
#include "widgets/NamedObject.h"
#include "widgets/PreviewImage.h"

namespace {
constexpr const char* CaptionStart = "Start";
constexpr const char* CaptionPause = "Pause";
constexpr const char* CaptionResume = "Resume";
constexpr const char* CaptionFinish = "Finish";
constexpr std::int64_t Tick = 1000000;  // microseconds counted per tick of the clock
}  // namespace

QString DurationText(std::int64_t t) {
  const std::int64_t seconds = t / 1000000;
  return QString::asprintf("%.2lld:%.2lld:%.2lld", static_cast<long long>(seconds / 60 / 60),
                           static_cast<long long>((seconds / 60) % 60), static_cast<long long>(seconds % 60));
}

QString ShortenClipLabel(const QString& prefix, const QString& path) {
  // The counter "[k/n]" holds a "/" too: only separators from the path's start on are folders. The path's
  // first character is its root ("/"), which is never folded away.
  const int start = static_cast<int>(prefix.size());
  QString text = prefix + path;
  // Every round either removes a joined ".." or folds one folder; the bound only guards against a loop.
  for (int round = 0; text.size() > ClipLabelLimit && round < 4 * text.size(); ++round) {
    // A ".." of the last round is joined with the folder before it, which this round folds in its place.
    const int dots = static_cast<int>(text.indexOf("/..", start));
    if (dots > start) text.remove(dots, 3);
    // From the end: the separator before the file name (or before the last ".."), then the one before the
    // folder to fold.
    int end = -1;
    int begin = -1;
    for (int i = static_cast<int>(text.size()) - 1; i >= start; --i) {
      if (text[i] != '/') continue;
      if (end < 0) {
        if (i == 0 || text[i - 1] != '.') end = i;
      } else if (i + 1 < text.size() && text[i + 1] != '.') {
        begin = i;
        break;
      }
    }
    if (end < 0 || begin < 0) break;
    text.replace(begin + 1, end - begin - 1, "..");
  }
  if (text.size() > ClipLabelLimit) text = text.left(ClipLabelLimit) + "..";
  return text;
}

// ---- TForm_Convert ------------------------------------------------------------------------------------------

TForm_Convert::TForm_Convert(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
  setObjectName("Form_Convert");
  setWindowTitle("Converting");
  setFixedSize(353, 474);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(16, 14, 16, 12);
  layout->setSpacing(5);
  Preview = Named(new TPreviewImage(278, 210, this), "Image_preview");
  // Hiding the preview leaves its place empty instead of moving the other controls.
  QSizePolicy keepPlace = Preview->sizePolicy();
  keepPlace.setRetainSizeWhenHidden(true);
  Preview->setSizePolicy(keepPlace);
  layout->addWidget(Preview, 0, Qt::AlignHCenter);
  PreviewCheck = Named(new QCheckBox("Show Preview", this), "PREVIEW_CHECK");
  layout->addWidget(PreviewCheck, 0, Qt::AlignHCenter);
  layout->addStretch(1);

  // Two lines: the shortened path ends in the file name, which must be seen whole.
  ClipLabel = Named(new TFittingLabel("Current Clip [1/1]:", 2, this), "Label1");
  layout->addWidget(ClipLabel);
  CurrentCaption = Named(new QLabel("Current Progress:", this), "Label2");
  layout->addWidget(CurrentCaption);
  CurrentGauge = Named(new TGauge(this), "Gauge");
  layout->addWidget(CurrentGauge);
  TotalCaption = Named(new QLabel("Total Progress:", this), "Label3");
  layout->addWidget(TotalCaption);
  TotalGauge = Named(new TGauge(this), "Main_Gauge");
  layout->addWidget(TotalGauge);

  auto* times = new QHBoxLayout;
  ElapsedCaption = Named(new QLabel("Elapsed time:", this), "Label4");
  ElapsedLabel = Named(new QLabel("00:00:00", this), "Label5");
  TimeSeparator = Named(new QLabel("/", this), "Label8");
  RemainingCaption = Named(new QLabel("Remaining time:", this), "Label6");
  RemainingLabel = Named(new QLabel("00:00:00", this), "Label7");
  times->addWidget(ElapsedCaption);
  times->addWidget(ElapsedLabel);
  times->addStretch(1);
  times->addWidget(TimeSeparator);
  times->addStretch(1);
  times->addWidget(RemainingCaption);
  times->addWidget(RemainingLabel);
  layout->addLayout(times);
  layout->addStretch(1);

  auto* buttons = new QHBoxLayout;
  ActionButton = Named(new QPushButton(CaptionStart, this), "Button_SP");
  CancelButton = Named(new QPushButton("Cancel", this), "Button_cancel");
  BackgroundButton = Named(new QPushButton("Background", this), "Button2");
  BackgroundButton->setEnabled(false);
  for (QPushButton* b : {ActionButton, CancelButton, BackgroundButton}) {
    b->setAutoDefault(false);
    b->setMinimumWidth(90);
    buttons->addWidget(b);
  }
  layout->addLayout(buttons);

  Clock = Named(new QTimer(this), "Timer1");
  Clock->setInterval(1000);

  connect(ActionButton, &QPushButton::clicked, this, &TForm_Convert::ActionButtonClick);
  connect(CancelButton, &QPushButton::clicked, this, &TForm_Convert::close);
  connect(BackgroundButton, &QPushButton::clicked, this, &TForm_Convert::Button2Click);
  connect(Clock, &QTimer::timeout, this, &TForm_Convert::Timer1Timer);
  connect(PreviewCheck, &QCheckBox::clicked, this, &TForm_Convert::PREVIEW_CHECKClick);

  // Preview is on from the start (whoever shows the frames starts with them switched on).
  Preview->FillBlack();
  PreviewCheck->setChecked(true);
  Preview->show();
}

TForm_Convert::~TForm_Convert() = default;

// ---- what the run tells the window ----------------------------------------------------------------------------

void TForm_Convert::PrepareBatch(int taskCount, const QString& firstOutput) {
  FTaskCount = taskCount;
  FFirstOutput = firstOutput;
  for (TGauge* gauge : {CurrentGauge, TotalGauge}) {
    gauge->setRange(0, 100);
    gauge->setValue(0);
    gauge->SetText(QString());
  }
}

void TForm_Convert::ShowRunState(TRunState state) {
  FState = state;
  // The action button says what a click does now; while a stop is under way nothing may start, pause or
  // resume, so it does nothing.
  ActionButton->setEnabled(state != rsStopping);
  switch (state) {
    case rsIdle:
      ActionButton->setText(CaptionStart);
      break;
    case rsConverting:
    case rsJoining:
      ActionButton->setText(CaptionPause);
      BackgroundButton->setEnabled(true);
      if (!Clock->isActive()) Clock->start();
      // The joined outputs are copies of the converted members: there is nothing new to preview.
      if (state == rsJoining) PreviewCheck->setEnabled(false);
      break;
    case rsPaused:
      ActionButton->setText(CaptionResume);
      Clock->stop();
      break;
    case rsStopping:
      Clock->stop();
      break;
    case rsFinished:
      for (TGauge* gauge : {CurrentGauge, TotalGauge}) {
        gauge->setValue(gauge->maximum());
        gauge->SetText("100 %");
      }
      Preview->FillBlack();
      ActionButton->setText(CaptionFinish);
      CancelButton->setEnabled(false);
      Clock->stop();
      RemainingLabel->setText("00:00:00");
      BackgroundButton->setEnabled(false);
      break;
  }
}

void TForm_Convert::ShowProgress(const QString& clipLabel, int current, int total) {
  CurrentGauge->setValue(current);
  CurrentGauge->SetText(QString("%1 %").arg(current));
  ClipLabel->setText(clipLabel);
  TotalGauge->setValue(total);
  TotalGauge->SetText(QString("%1 %").arg(total));
}

void TForm_Convert::ShowTaskFinished() {
  CurrentGauge->setValue(CurrentGauge->maximum());
  CurrentGauge->SetText("100 %");
  Preview->FillBlack();
}

void TForm_Convert::ShowPreviewFrame(const TBitmap24& frame) { Preview->DrawFrame(frame); }

// ---- handlers -----------------------------------------------------------------------------------------------

void TForm_Convert::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // The start steps belong to the first showing of a run; coming back from the notification area during the
  // run must not start it again.
  if (FActivated) return;
  FActivated = true;
  QPointer<TForm_Convert> self(this);
  QTimer::singleShot(0, this, [self] {
    if (self && self->isVisible()) self->FormActivate();
  });
}

void TForm_Convert::FormActivate() {
  DotPhase = 1;
  emit Activated();
  ClipLabel->setText(ShortenClipLabel(QString("Current Clip [1/%1]: ").arg(FTaskCount), FFirstOutput));
  ElapsedCounter = 0;
  RemainingEstimate = -1;
  ElapsedLabel->setText("00:00:00");
  RemainingLabel->setText("00:00:00");
  Preview->FillBlack();
  ActionButtonClick();  // the batch is idle here: it starts
  CancelButton->setEnabled(true);
  if (PreviewCheck->isChecked()) emit PreviewSwitched(true);
}

void TForm_Convert::ActionButtonClick() {
  switch (FState) {
    case rsIdle:
      emit StartRequested();
      break;
    case rsConverting:
    case rsJoining:
      emit PauseRequested();
      break;
    case rsPaused:
      emit ResumeRequested();
      break;
    case rsFinished:
      Clock->stop();
      close();
      break;
    case rsStopping:
      break;
  }
}

void TForm_Convert::Timer1Timer() {
  ElapsedCounter += Tick;
  ElapsedLabel->setText(DurationText(ElapsedCounter));
  const int v = TotalGauge->value();
  const int m = TotalGauge->maximum();
  if (m - v > 0)
    RemainingEstimate = v == 0 ? -1 : RoundHalfEven(static_cast<double>(m - v) / v * static_cast<double>(ElapsedCounter));
  RemainingLabel->setText(RemainingEstimate < 0 ? QString("??:??:??") : DurationText(RemainingEstimate));

  // Until the first real progress arrives the bars creep and say "Converting" with a few dots.
  const QString text = CurrentGauge->text();
  if (text.isEmpty() || text.contains('C')) {
    static const char* const dots[] = {".", "..", "...", ""};
    const QString busy = QString("Converting") + dots[(DotPhase - 1) % 4];
    CurrentGauge->SetText(busy);
    TotalGauge->SetText(busy);
    DotPhase = DotPhase % 4 + 1;
    CurrentGauge->setValue(CurrentGauge->value() >= 99 ? 1 : CurrentGauge->value() + 1);
  }
}

bool TForm_Convert::FormCloseQuery() {
  BackgroundButton->setEnabled(false);
  try {
    if (FProgramInTray) {
      Clock->stop();
      return true;
    }
    switch (FState) {
      case rsFinished:
        Clock->stop();
        return true;
      case rsIdle:      // never started
      case rsStopping:  // stopped already (the tray's "Exit"): nothing left to ask
        return true;
      case rsConverting:
      case rsPaused:
      case rsJoining:
        break;
    }
    FAsking = true;
    const auto answer = ShowMessage(this, TMessageKind::mkWarning, StopConvertingQuestion,
                                    QMessageBox::Ok | QMessageBox::Cancel);
    FAsking = false;
    if (answer != QMessageBox::Ok) {
      // The run goes on, and can still be sent to the background.
      BackgroundButton->setEnabled(FState != rsFinished);
      return false;
    }
    // The batch may have ended while the question was open: then there is nothing left to stop.
    if (FState != rsFinished) emit StopRequested();
    Clock->stop();
    return true;
  } catch (const std::exception& e) {
    FAsking = false;
    Logger().LogFormat(this, llError, "progress window: closing: %s", e.what());
    Clock->stop();
    return true;
  }
}

void TForm_Convert::closeEvent(QCloseEvent* event) {
  // A second request while the stop question is open (the batch ended meanwhile and wants the window closed)
  // is left to the answer of the question.
  if (FAsking || !FormCloseQuery()) {
    event->ignore();
    return;
  }
  event->accept();
  FormClose();
}

void TForm_Convert::reject() { close(); }

void TForm_Convert::FormClose() {
  FActivated = false;
  PreviewCheck->setEnabled(true);
  emit Closed();
}

void TForm_Convert::PREVIEW_CHECKClick() {
  const bool on = PreviewCheck->isChecked();
  Preview->setVisible(on);
  emit PreviewSwitched(on);
}

void TForm_Convert::Button2Click() { emit BackgroundRequested(); }
