#include "dialogs/ConvertDialog.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "app/BitmapImage.h"
#include "app/MainWindow.h"
#include "app/NamedObject.h"
#include "app/MessageBoxes.h"
#include "app/TrayIcon.h"
#include "engine/FFEngine.h"
#include "ffbind/Bitmap24.h"
#include "ffbind/FFLogger.h"
#include "ffbind/MyUtils.h"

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

// ---- TGauge -------------------------------------------------------------------------------------------------

TGauge::TGauge(QWidget* parent) : QProgressBar(parent) {
  setRange(0, 100);
  setValue(0);
  setTextVisible(true);
  setAlignment(Qt::AlignCenter);
}

void TGauge::SetText(const QString& text) {
  if (FText == text) return;
  FText = text;
  update();
}

// ---- TPreviewImage ------------------------------------------------------------------------------------------

TPreviewImage::TPreviewImage(int width, int height, QWidget* parent)
    : QWidget(parent), FPicture(width, height, QImage::Format_RGB32) {
  setFixedSize(width, height);
  setAttribute(Qt::WA_OpaquePaintEvent);
  FPicture.fill(Qt::black);
}

void TPreviewImage::FillBlack() {
  FPicture.fill(Qt::black);
  update();
}

void TPreviewImage::DrawFrame(const TBitmap24& frame) {
  if (frame.Empty()) return;
  const double w = FPicture.width();
  const double h = FPicture.height();
  const double a = frame.Width() / w;
  const double b = frame.Height() / h;
  QRect target;
  if (a >= b) {
    const int margin = static_cast<int>(RoundHalfEven((h - frame.Height() / a) / 2));
    target = QRect(0, margin, FPicture.width(), FPicture.height() - 2 * margin);
  } else {
    const int margin = static_cast<int>(RoundHalfEven((w - frame.Width() / b) / 2));
    target = QRect(margin, 0, FPicture.width() - 2 * margin, FPicture.height());
  }
  FPicture.fill(Qt::black);
  QPainter painter(&FPicture);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(target, BitmapToImage(frame));
  painter.end();
  update();
}

void TPreviewImage::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.drawImage(0, 0, FPicture);
}

// ---- TForm_Convert ------------------------------------------------------------------------------------------

TForm_Convert::TForm_Convert(TForm1& main)
    : QDialog(&main, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), Main(main) {
  setObjectName("Form_Convert");
  setWindowTitle("Converting");
  setFixedSize(353, 474);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(16, 14, 16, 12);
  layout->setSpacing(5);
  Image_preview = Named(new TPreviewImage(278, 210, this), "Image_preview");
  // Hiding the preview leaves its place empty instead of moving the other controls.
  QSizePolicy keepPlace = Image_preview->sizePolicy();
  keepPlace.setRetainSizeWhenHidden(true);
  Image_preview->setSizePolicy(keepPlace);
  layout->addWidget(Image_preview, 0, Qt::AlignHCenter);
  PREVIEW_CHECK = Named(new QCheckBox("Show Preview", this), "PREVIEW_CHECK");
  layout->addWidget(PREVIEW_CHECK, 0, Qt::AlignHCenter);
  layout->addStretch(1);

  Label1 = Named(new QLabel("Current Clip [1/1]:", this), "Label1");
  Label1->setMinimumWidth(1);  // long names are shortened, never widen the window
  layout->addWidget(Label1);
  Label2 = Named(new QLabel("Current Progress:", this), "Label2");
  layout->addWidget(Label2);
  Gauge = Named(new TGauge(this), "Gauge");
  layout->addWidget(Gauge);
  Label3 = Named(new QLabel("Total Progress:", this), "Label3");
  layout->addWidget(Label3);
  Main_Gauge = Named(new TGauge(this), "Main_Gauge");
  layout->addWidget(Main_Gauge);

  auto* times = new QHBoxLayout;
  Label4 = Named(new QLabel("Elapsed time:", this), "Label4");
  Label5 = Named(new QLabel("00:00:00", this), "Label5");
  Label8 = Named(new QLabel("/", this), "Label8");
  Label6 = Named(new QLabel("Remaining time:", this), "Label6");
  Label7 = Named(new QLabel("00:00:00", this), "Label7");
  times->addWidget(Label4);
  times->addWidget(Label5);
  times->addStretch(1);
  times->addWidget(Label8);
  times->addStretch(1);
  times->addWidget(Label6);
  times->addWidget(Label7);
  layout->addLayout(times);
  layout->addStretch(1);

  auto* buttons = new QHBoxLayout;
  Button_SP = Named(new QPushButton(CaptionStart, this), "Button_SP");
  Button_cancel = Named(new QPushButton("Cancel", this), "Button_cancel");
  Button2 = Named(new QPushButton("Background", this), "Button2");
  Button2->setEnabled(false);
  for (QPushButton* b : {Button_SP, Button_cancel, Button2}) {
    b->setAutoDefault(false);
    b->setMinimumWidth(90);
    buttons->addWidget(b);
  }
  layout->addLayout(buttons);

  Timer1 = Named(new QTimer(this), "Timer1");
  Timer1->setInterval(1000);

  connect(Button_SP, &QPushButton::clicked, this, &TForm_Convert::Button_SPClick);
  connect(Button_cancel, &QPushButton::clicked, this, &TForm_Convert::close);
  connect(Button2, &QPushButton::clicked, this, &TForm_Convert::Button2Click);
  connect(Timer1, &QTimer::timeout, this, &TForm_Convert::Timer1Timer);
  connect(PREVIEW_CHECK, &QCheckBox::clicked, this, &TForm_Convert::PREVIEW_CHECKClick);

  // Preview is on from the start.
  Image_preview->FillBlack();
  PREVIEW_CHECK->setChecked(true);
  Main.FFEngine->SetPreviewBitmap(true);
  Image_preview->show();
}

TForm_Convert::~TForm_Convert() = default;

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
  Main.SetMainEnabled(false);
  const int count = Main.FFEngine->TaskCount();
  const QString output = count > 0 ? QString::fromStdString(Main.FFEngine->ReadOutputOptions(0, 0).FileName) : QString();
  Label1->setText(ShortenClipLabel(QString("Current Clip [1/%1]: ").arg(count), output));
  ElapsedCounter = 0;
  RemainingEstimate = -1;
  Label5->setText("00:00:00");
  Label7->setText("00:00:00");
  Image_preview->FillBlack();
  Button_SPClick();
  Button_cancel->setEnabled(true);
  if (PREVIEW_CHECK->isChecked()) Main.FFEngine->SetPreviewBitmap(true);
}

void TForm_Convert::Button_SPClick() {
  const QString caption = Button_SP->text();
  try {
    if (caption == CaptionStart) {
      Main.SetRunState(1);
      Main.FFEngine->StartTask(1);
      Button2->setEnabled(true);
      Timer1->start();
      Main.Tray->Pause1->setEnabled(true);
      Main.Tray->Pause1->setText(CaptionPause);
      Button_SP->setText(CaptionPause);
    } else if (caption == CaptionPause) {
      SetPaused(true);
    } else if (caption == CaptionResume) {
      SetPaused(false);
    } else if (caption == CaptionFinish) {
      Timer1->stop();
      close();
    }
  } catch (const std::exception& e) {
    Timer1->stop();
    Logger().LogFormat(this, llError, "progress window: %s: %s", caption.toUtf8().constData(), e.what());
  }
}

void TForm_Convert::SetPaused(bool paused) {
  if (paused) {
    Main.FFEngine->PauseTasks();
    Timer1->stop();
  } else {
    Main.FFEngine->ResumeTasks();
    Timer1->start();
  }
  Main.Tray->Pause1->setText(paused ? CaptionResume : CaptionPause);
  Button_SP->setText(paused ? CaptionResume : CaptionPause);
}

void TForm_Convert::Pause1Click() {
  try {
    const QString caption = Main.Tray->Pause1->text();
    if (caption == CaptionPause)
      SetPaused(true);
    else if (caption == CaptionResume)
      SetPaused(false);
  } catch (const std::exception& e) {
    Timer1->stop();
    Logger().LogFormat(this, llError, "progress window: pause: %s", e.what());
  }
}

void TForm_Convert::Timer1Timer() {
  ElapsedCounter += Tick;
  Label5->setText(DurationText(ElapsedCounter));
  const int v = Main_Gauge->value();
  const int m = Main_Gauge->maximum();
  if (m - v > 0)
    RemainingEstimate = v == 0 ? -1 : RoundHalfEven(static_cast<double>(m - v) / v * static_cast<double>(ElapsedCounter));
  Label7->setText(RemainingEstimate < 0 ? QString("??:??:??") : DurationText(RemainingEstimate));

  // Until the first real progress arrives the bars creep and say "Converting" with a few dots.
  const QString text = Gauge->text();
  if (text.isEmpty() || text.contains('C')) {
    static const char* const dots[] = {".", "..", "...", ""};
    const QString busy = QString("Converting") + dots[(DotPhase - 1) % 4];
    Gauge->SetText(busy);
    Main_Gauge->SetText(busy);
    DotPhase = DotPhase % 4 + 1;
    Gauge->setValue(Gauge->value() >= 99 ? 1 : Gauge->value() + 1);
  }
}

bool TForm_Convert::FormCloseQuery() {
  Button2->setEnabled(false);
  try {
    if (Main.IsInTray()) {
      Timer1->stop();
      return true;
    }
    const QString caption = Button_SP->text();
    if (caption == CaptionFinish) {
      Timer1->stop();
      return true;
    }
    if (caption == CaptionStart) return true;
    FAsking = true;
    const auto answer = ShowMessage(this, TMessageKind::mkWarning, StopConvertingQuestion,
                                    QMessageBox::Ok | QMessageBox::Cancel);
    FAsking = false;
    if (answer != QMessageBox::Ok) {
      // The run goes on, and can still be sent to the background.
      Button2->setEnabled(Button_SP->text() != CaptionFinish);
      return false;
    }
    if (Button_SP->text() != CaptionFinish) {
      Main.StopRequested = true;
      Main.StoppedByUser = true;
      Main.FFEngine->StopTasks(true);
    }
    Timer1->stop();
    return true;
  } catch (const std::exception& e) {
    FAsking = false;
    Logger().LogFormat(this, llError, "progress window: closing: %s", e.what());
    Timer1->stop();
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
  Main.SetRunState(0);
  Main.SetMainEnabled(true);
  // The converted members of merge groups were only the material of the joined files.
  for (const QString& file : Main.MergeTemp)
    if (file != " " && QFile::exists(file) && !QFile::remove(file))
      Logger().LogFormat(this, llInfo, "cannot delete %s", file.toUtf8().constData());
  Main.MergeTemp.clear();
  Main.Merge_ID_LIST.clear();
  Main.StopRequested = false;
  PREVIEW_CHECK->setEnabled(true);
  emit Closed();
}

void TForm_Convert::PREVIEW_CHECKClick() {
  const bool on = PREVIEW_CHECK->isChecked();
  Image_preview->setVisible(on);
  Main.FFEngine->SetPreviewBitmap(on);
}

void TForm_Convert::Button2Click() { Main.MinimizeToTray(); }
