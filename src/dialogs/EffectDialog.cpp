#include "dialogs/EffectDialog.h"

#include <cstring>

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "effects/FrameEffects.h"
#include "effects/OldFilmClipReader.h"
#include "ffbind/MainThread.h"
#include "model/ConversionRun.h"
#include "widgets/NamedObject.h"
#include "widgets/PictureView.h"

namespace {
// The names of each page's field and slider, in the order of EffectLevels().
constexpr const char* FieldNames[TForm_effect::LevelCount] = {"Edit1", "Edit3", "Edit4", "Edit2",
                                                              "Edit5", "edit6", "edit7", "edit8",
                                                              "edit9", "edit10", "edit11", "edit12"};
constexpr const char* SliderNames[TForm_effect::LevelCount] = {
    "bsSkinSlider1", "bsSkinSlider3", "bsSkinSlider4", "bsSkinSlider2",  "bsSkinSlider5",  "bsSkinSlider6",
    "bsSkinSlider7", "bsSkinSlider8", "bsSkinSlider9", "bsSkinSlider10", "bsSkinSlider11", "bsSkinSlider12"};

bool CoversFrame(const TIntRect& r, int width, int height) {
  return r.Left <= 0 && r.Top <= 0 && r.Right >= width && r.Bottom >= height;
}

bool Empty(const TIntRect& r) { return r.Left == r.Right || r.Top == r.Bottom; }

bool CoversNoPicture(const TIntRect& r) { return r.Right <= r.Left || r.Bottom <= r.Top; }
}  // namespace

TForm_effect::TForm_effect(const std::string& libraryFolder, QWidget* parent)
    : TPictureEditDialog("Form_effect", "Effect", QSize(615, 375), libraryFolder, parent) {
  RestoreBandButton = Named(new QPushButton("Restore", this), "bsSkinButton6");
  RestoreBandButton->setAutoDefault(false);
  Pages = Named(new QTabWidget(this), "bsSkinPageControl1");
  BuildPages();

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(16, 12, 16, 10);
  layout->setSpacing(6);
  auto* views = new QGridLayout;
  views->setVerticalSpacing(4);
  views->addWidget(SourceView, 0, 0);
  views->setColumnStretch(1, 1);
  views->addWidget(ResultView, 0, 2);
  auto* underSource = new QHBoxLayout;
  underSource->addWidget(RestoreBandButton);
  underSource->addStretch(1);
  views->addLayout(underSource, 1, 0);
  views->addWidget(PreviewCheck, 1, 2, Qt::AlignLeft);
  layout->addLayout(views);
  layout->addWidget(Pages, 1);
  layout->addLayout(ButtonRow());

  connect(SourceView, &TRubberBandView::BandResized, this, &TForm_effect::BandResized);
  connect(RestoreBandButton, &QPushButton::clicked, this, &TForm_effect::RestoreBandClick);
  connect(DefaultButton, &QPushButton::clicked, this, &TForm_effect::DefaultClick);
  connect(OkButton, &QPushButton::clicked, this, &TForm_effect::Button_OKClick);
}

TForm_effect::~TForm_effect() = default;

void TForm_effect::BuildPages() {
  // Twelve titles do not fit the dialog's width at the usual tab size.
  Pages->setStyleSheet("QTabBar::tab { padding: 3px 6px; }");
  Pages->setUsesScrollButtons(true);
  Pages->setElideMode(Qt::ElideNone);
  for (int i = 0; i < LevelCount; ++i) {
    const TEffectLevelInfo& info = EffectLevels()[static_cast<std::size_t>(i)];
    auto* page = new QWidget(Pages);
    page->setObjectName(QString("Page_") + info.Key);
    auto* grid = new QGridLayout(page);
    grid->setContentsMargins(12, 10, 12, 8);
    grid->setHorizontalSpacing(10);
    // The colon is the full-width one.
    grid->addWidget(new QLabel(QString(info.Caption) + QChar(0xFF1A), page), 0, 0);
    QSpinBox* field = Named(new QSpinBox(page), FieldNames[i]);
    field->setRange(-255, 255);
    field->setButtonSymbols(QAbstractSpinBox::NoButtons);
    field->setMinimumWidth(56);
    QSlider* slider = Named(new QSlider(Qt::Horizontal, page), SliderNames[i]);
    slider->setRange(info.Minimum, info.Maximum);
    slider->setPageStep(info.Maximum - info.Minimum > 30 ? 16 : 1);
    QPushButton* restore = Named(new QPushButton("Restore", page), (QString("Restore_") + info.Key).toUtf8().constData());
    restore->setAutoDefault(false);
    grid->addWidget(field, 0, 1);
    grid->addWidget(slider, 0, 2);
    grid->addWidget(restore, 0, 3);
    grid->setColumnStretch(2, 1);
    grid->setRowStretch(1, 1);
    Pages->addTab(page, info.Caption);
    LevelEdits[static_cast<std::size_t>(i)] = field;
    LevelSliders[static_cast<std::size_t>(i)] = slider;
    LevelRestoreButtons[static_cast<std::size_t>(i)] = restore;
    connect(slider, &QSlider::valueChanged, this, [this, i](int value) { SliderChanged(i, value); });
    connect(field, &QSpinBox::valueChanged, this, [this, i](int value) { FieldChanged(i, value); });
    connect(restore, &QPushButton::clicked, slider, [slider] { slider->setValue(0); });
  }
  Pages->setCurrentIndex(0);
}

int TForm_effect::LevelIndex(const char* key) {
  for (int i = 0; i < LevelCount; ++i)
    if (std::strcmp(EffectLevels()[static_cast<std::size_t>(i)].Key, key) == 0) return i;
  return -1;
}

TEffectSettings TForm_effect::Levels() const {
  TEffectSettings levels;
  for (int i = 0; i < LevelCount; ++i)
    levels.*EffectLevels()[static_cast<std::size_t>(i)].Level = LevelSliders[static_cast<std::size_t>(i)]->value();
  return levels;
}

int TForm_effect::Execute(TTree& task, TOldFilmClipReader* oldFilmClip) {
  FTask = &task;
  FOldFilm = oldFilmClip;
  int result = QDialog::Rejected;
  if (FormActivate()) result = exec();
  FTask = nullptr;
  FOldFilm = nullptr;
  return result;
}

bool TForm_effect::FormActivate() {
  FActivated = false;
  ProcessPendingMessages();
  if (!FTask || !OpenSource(FTask->SourceFile)) return false;
  FWholeFrameBefore = FTask->EffectWholeFrame;
  FViewBefore = FTask->EffectView;

  // The clip of the Old Film effect starts again from its beginning; the pipeline reads it while the dialog
  // is open.
  if (FOldFilm) FOldFilm->Rewind();
  FOldFilmBefore = FrameEffects().OldFilmSource();
  FrameEffects().SetOldFilmSource(FOldFilm);

  // (A rectangle the task got elsewhere, without a band, also starts from the whole view.)
  const bool noBand = Empty(FTask->EffectArea) || Empty(FTask->EffectView);
  SourceView->SetBand(noBand ? SourceView->WholeView() : BandOf(FTask->EffectView));
  FRect = FGeometry.EffectRect(SourceView->Band());

  // The sliders take the task's levels; each change shows in its field and in the preview.
  const TEffectSettings levels = EffectSettingsOf(*FTask);
  for (int i = 0; i < LevelCount; ++i)
    LevelSliders[static_cast<std::size_t>(i)]->setValue(levels.*EffectLevels()[static_cast<std::size_t>(i)].Level);
  // A field may still show a typed value its slider could not take.
  FGuard = true;
  for (std::size_t i = 0; i < LevelCount; ++i) LevelEdits[i]->setValue(LevelSliders[i]->value());
  FGuard = false;
  Pages->setCurrentIndex(0);

  // The result shows at once; with the preview on it then follows the frames.
  PreviewUpdate();
  StartPreview();
  FActivated = true;
  return true;
}

void TForm_effect::PreviewUpdate() {
  if (!FTask || FFrame.Empty()) return;
  FBusy = true;
  ProcessPendingMessages();
  const QRectF band = SourceView->Band();
  FTask->EffectView = RoundedBand(band);
  FRect = FGeometry.EffectRect(band);
  TEffectSettings settings = Levels();
  settings.EffectOn = true;
  settings.EffectArea = {FRect.Left, FRect.Top, FRect.Right, FRect.Bottom};
  // The pipeline changes only the rectangle: the rest of the result is the frame itself.
  FResult = FFrame;
  FrameEffects().Apply(FResult, settings);
  ResultView->SetPicture(FResult);
  ++FPreviewCount;
  if (FActivated) FTask->EffectWholeFrame = CoversFrame(FRect, FFrame.Width(), FFrame.Height());
  FBusy = false;
}

void TForm_effect::SliderChanged(int level, int value) {
  FGuard = true;
  LevelEdits[static_cast<std::size_t>(level)]->setValue(value);
  FGuard = false;
  // A new Old Film level makes new scratch lines, spread over the band's width in source pixels.
  if (level == LevelIndex("oldfilm")) {
    const TIntRect r = FGeometry.EffectRect(SourceView->Band());
    FrameEffects().RebuildScratchLines(value, r.Right - r.Left);
  }
  PreviewUpdate();
}

void TForm_effect::FieldChanged(int level, int value) {
  if (FGuard) return;
  QSlider* slider = LevelSliders[static_cast<std::size_t>(level)];
  slider->setValue(value);
  // Beyond the slider's range the field shows what the slider took.
  if (slider->value() != value) {
    FGuard = true;
    LevelEdits[static_cast<std::size_t>(level)]->setValue(slider->value());
    FGuard = false;
  }
}

void TForm_effect::BandResized() {
  if (!PreviewTimer->isActive()) PreviewUpdate();
}

void TForm_effect::RestoreBandClick() {
  SourceView->SetBand(SourceView->WholeView());
  PreviewUpdate();
}

void TForm_effect::DefaultClick() {
  for (QSlider* slider : LevelSliders) slider->setValue(0);
}

void TForm_effect::Button_OKClick() {
  if (!FTask) return;
  PreviewTimer->stop();
  // The rectangle of the band as it is now (the preview may not have caught up with the last move).
  FRect = FGeometry.EffectRect(SourceView->Band());
  if (CoversNoPicture(FRect)) {
    // A band in the black bars beside the picture: effects there would never show in the converted file, yet the
    // task would list them. The task keeps what it had, and no band that covers nothing is remembered.
    FTask->EffectView = FViewBefore;
    reject();
    return;
  }
  FTask->EffectView = RoundedBand(SourceView->Band());
  FTask->EffectWholeFrame = CoversFrame(FRect, FFrame.Width(), FFrame.Height());
  TEffectSettings settings = Levels();
  settings.EffectOn = FTask->EffectOn;
  settings.EffectWholeFrame = FTask->EffectWholeFrame;
  settings.EffectArea = {FRect.Left, FRect.Top, FRect.Right, FRect.Bottom};
  StoreEffectSettings(settings, *FTask);
  FTask->EffectScaleX = FGeometry.sx;
  FTask->EffectScaleY = FGeometry.sy;
  accept();
}

void TForm_effect::done(int result) {
  if (FTask && result != QDialog::Accepted) {
    // Cancel keeps the task's effects as they were: the band's place is remembered, but whether the effects
    // cover the whole frame belongs to the rectangle, which stays.
    FTask->EffectWholeFrame = FWholeFrameBefore;
  }
  if (FrameEffects().OldFilmSource() == FOldFilm) FrameEffects().SetOldFilmSource(FOldFilmBefore);
  FActivated = false;
  TPictureEditDialog::done(result);
}
