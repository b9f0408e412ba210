/*
 * Plays a source file inside a fixed-size dialog and hands each new frame to the deriving dialog.
 * The constructor makes the controls and loads the libraries; the deriving dialog then lays the
 * controls out, opens the source and starts the preview. From there the timer drives everything: a
 * tick reads into FFrame, shows it in the source view and calls NewPreviewFrame, which can read
 * the same frame through Frame(). FBusy keeps ticks out while a read or work on the band is under
 * way.
 */
#include "dialogs/PictureEditDialog.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTimer>

#include "ffbind/MainThread.h"
#include "widgets/MessageBoxes.h"
#include "widgets/NamedObject.h"
#include "widgets/PictureView.h"

namespace {
constexpr int ViewWidth = 280;
constexpr int ViewHeight = 209;
constexpr int PreviewInterval = 50;  // ms
}  // namespace

TPictureEditDialog::TPictureEditDialog(const char* name, const char* title, const QSize& size,
                                       const std::string& libraryFolder, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
  setObjectName(name);
  setWindowTitle(title);
  setFixedSize(size);

  SourceView = Named(new TRubberBandView(ViewWidth, ViewHeight, this), "Image32");
  ResultView = Named(new TPictureView(ViewWidth, ViewHeight, this), "Image");
  PreviewCheck = Named(new QCheckBox("Preview", this), "PREVIEW_CHECK");
  PreviewCheck->setChecked(true);
  DefaultButton = Named(new QPushButton("Default", this), "bsSkinButton14");
  OkButton = Named(new QPushButton("OK", this), "Button_OK");
  CancelButton = Named(new QPushButton("Cancel", this), "button_cancel");
  // Enter in a field finishes the number; it does not close the dialog.
  for (QPushButton* b : {DefaultButton, OkButton, CancelButton}) {
    b->setAutoDefault(false);
    b->setMinimumWidth(80);
  }
  PreviewTimer = Named(new QTimer(this), "Timer1");
  PreviewTimer->setInterval(PreviewInterval);

  connect(PreviewTimer, &QTimer::timeout, this, &TPictureEditDialog::Timer1Timer);
  connect(PreviewCheck, &QCheckBox::clicked, this, &TPictureEditDialog::PREVIEW_CHECKClick);
  connect(CancelButton, &QPushButton::clicked, this, &TPictureEditDialog::reject);

  // A failed load only warns, and construction goes on. The message belongs to the parent, because
  // this dialog is not on screen yet.
  if (!FFrames.LoadLibraries(libraryFolder)) ShowMessage(parent, TMessageKind::mkWarning, RequiredFilesMessage);
}

TPictureEditDialog::~TPictureEditDialog() = default;

QHBoxLayout* TPictureEditDialog::ButtonRow() {
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(DefaultButton);
  buttons->addStretch(1);
  buttons->addWidget(OkButton);
  buttons->addWidget(CancelButton);
  return buttons;
}

bool TPictureEditDialog::OpenSource(const std::string& fileName) {
  if (!FFrames.Open(fileName, FFrame)) return false;
  SourceView->SetPicture(FFrame);
  ResultView->SetPicture(FFrame);
  // Taken after SetPicture, because the rectangle is asked of the view that has just been given
  // this frame.
  FGeometry = TDisplayGeometry::Of(SourceView->PictureRect(), FFrame.Width(), FFrame.Height());
  return true;
}

void TPictureEditDialog::StartPreview() {
  // The user's last choice: a source that stopped giving frames switched the preview off for itself only.
  PreviewCheck->setChecked(FPreviewWanted);
  if (PreviewCheck->isChecked()) PreviewTimer->start();
}

void TPictureEditDialog::PREVIEW_CHECKClick() {
  FPreviewWanted = PreviewCheck->isChecked();
  if (PreviewCheck->isChecked())
    PreviewTimer->start();
  else
    PreviewTimer->stop();
}

void TPictureEditDialog::Timer1Timer() {
  if (FBusy) return;
  FBusy = true;
  const TPreviewFrames::TAdvance step = FFrames.Advance(FFrame);
  // Lowered before NewPreviewFrame runs, so the hook does not find the dialog busy with the read
  // that called it.
  FBusy = false;
  if (step == TPreviewFrames::faNewFrame) {
    SourceView->SetPicture(FFrame);
    NewPreviewFrame();
  } else if (step == TPreviewFrames::faExhausted) {
    PreviewTimer->stop();
    // setChecked emits toggled but not clicked, so PREVIEW_CHECKClick does not run and
    // FPreviewWanted keeps the user's choice for the next StartPreview.
    PreviewCheck->setChecked(false);
    PreviewStopped();
  }
}

void TPictureEditDialog::done(int result) {
  // The clock stops before the source is closed, so no later tick reads from a closed source.
  PreviewTimer->stop();
  FFrames.Close();
  QDialog::done(result);
}
